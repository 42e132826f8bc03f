// Side notes: narrow boxes in a margin of their own beside a wider box,
// read right after it (step 4 of docs/auto.md).
#pragma once

#include <cstddef>
#include <span>

#include "engines/auto/arena.hpp"
#include "engines/auto/overlaps.hpp"

namespace quorlex::auto_::detail {

// For each box, the box it stands beside as a side note, or m for none.
// `by_top` holds the boxes sorted by top edge (ties in any order);
// `right_of`, if not empty, the nearest box to the right of each sharing
// some of its height (m for none), as the skew step finds it.
Index side_notes(const Boxes& b, const XOverlaps& xs, const Settings& s, std::span<const std::size_t> right_of,
                 const Index& by_top);

// `out` with each side note put right after its box (and after notes put
// there before it), the notes taken from the top down.
void put_side_notes(Index& out, const Boxes& b, const Index& anchor);

}  // namespace quorlex::auto_::detail
