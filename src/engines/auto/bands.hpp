// Parts at the fold of a spread, and bands at wide gaps across a part and
// at its running head and foot (steps 5 and 6 of docs/auto.md).
#pragma once

#include <cstddef>
#include <span>

#include "engines/auto/arena.hpp"
#include "engines/auto/overlaps.hpp"
#include "engines/auto/roles.hpp"
#include "engines/auto/runs.hpp"

namespace quorlex::auto_::detail {

// Parts between vertical gaps far wider than the page's gutters, left to
// right, of the boxes `by_left` (sorted by left edge, ties in input order).
// Each part keeps that order. `right_of`, if not empty, holds for each box
// the nearest box to its right sharing its y-range (b.size() for none), as
// the skew step finds it for the same boxes.
Runs folds(const Boxes& b, Index by_left, const Settings& s, std::span<const std::size_t> right_of);

// Bands of the part `part` between gaps across it that close a tier (wide
// ones that a box right under or right above spans columns across, and any
// with a heading right under it spanning columns), and its running head and
// foot, top to bottom; each band by top edge, ties in the part's order,
// which `o` holds: the part's boxes by top edge, ties in the part's order.
// `roles` holds the role of each box of the page (empty for none). `group` tells the part's boxes from others; `gap_below`, if not
// empty, holds for each box the gap to the nearest box below it sharing
// its x-range (infinity for none), as the skew step finds it where every
// box sharing the x-range of a box of a part is in that part.
Runs bands(const Boxes& b, std::span<const Role> roles, std::span<const std::size_t> part, Index o,
           const XOverlaps& xs, const Index& group, double page_y1, double page_y2, const Settings& s,
           std::span<const double> gap_below);

}  // namespace quorlex::auto_::detail
