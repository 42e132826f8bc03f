// Lines run across a gutter: where two lines of neighbouring columns stand
// at one height, a line taller than the others (a raised or lowered
// letter, a large symbol) can overlap both and come as one line spanning
// the gutter. On a page of lines (step 1 of docs/auto.md) it is read in
// the column where it starts, so that it chains with its column's lines and
// does not cut the columns as a box spanning them would.
#pragma once

#include <cstddef>

#include "engines/auto/arena.hpp"
#include "engines/auto/order.hpp"

namespace quorlex::auto_::detail {

// Takes the right edge of each line of `b` run across a gutter back to
// the left edge of the column beyond it: a line of text taller than the
// median line of the page by more than `s.gutter_line_taller` of it (and
// less than twice as tall: no headline), that
// two boxes of columns side by side meet right above it and two right
// below it (as a next line meets the line before it: `s.line_gap`,
// `s.line_inside`). Boxes of one column share more than
// `s.column_overlap` of the narrower width. The number of lines so taken
// back.
std::size_t take_back_gutter_lines(Boxes& b, const Settings& s);

}  // namespace quorlex::auto_::detail
