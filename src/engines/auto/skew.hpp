// The page's skew, read from edges that line up on an upright page, and
// the boxes turned upright against it (step 3 of docs/auto.md).
#pragma once

#include "engines/auto/arena.hpp"
#include "engines/auto/overlaps.hpp"

namespace quorlex::auto_::detail {

// The nearest boxes the skew step looks at, which serve the later steps
// too while they see the same boxes; empty for pages of fewer than 3 boxes.
struct Nearest {
    // For each box, the nearest box to its right sharing some of its
    // height (m for none).
    Index right_of;
    // For each box, the gap to the nearest box below it sharing its
    // x-range, as typical_gap reads it among all boxes (infinity for none).
    Buffer<double> gap_below;
};

// What the skew step finds.
struct Skew {
    // The drift of a column's edges per unit of height, 0 for an upright page.
    double slope = 0;
    Nearest nearest;
};

// The skew of the boxes `b` (corners in order), whose overlaps `xs` were
// found from `by_left`, the boxes by left edge (ties in input order). The
// boxes flagged in `skip` (none where it is empty) are read as if they
// were not on the page: the slope is that of the other boxes alone, found
// with the index of the whole page, and the nearest boxes found then are
// left empty (they are not those of the whole page).
Skew skew(const Boxes& b, const XOverlaps& xs, const Index& by_left, double page_height, const Settings& s,
          const Flags& skip);
// The skew of all the boxes `b`.
inline Skew skew(const Boxes& b, const XOverlaps& xs, const Index& by_left, double page_height, const Settings& s) {
    return skew(b, xs, by_left, page_height, s, Flags(b.get_allocator()));
}

// The boxes turned upright against a skew `slope` about their mean centre.
Boxes deskewed(const Boxes& b, double slope);

}  // namespace quorlex::auto_::detail
