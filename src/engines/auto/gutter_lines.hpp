// Lines run across a gutter: where two lines of neighbouring columns stand
// at one height, a line taller than its neighbours (a raised or lowered
// letter, a large symbol) can overlap both and come as one line spanning
// the gutter. Step 8 of docs/auto.md reads such a line in the column where
// it starts, so that it does not cut the columns as a box spanning them
// would.
#pragma once

#include "engines/auto/arena.hpp"
#include "engines/auto/neighbours.hpp"
#include "engines/auto/order.hpp"

namespace quorlex::auto_::detail {

// Takes the right edge of each line of `b` run across a gutter back to the
// left edge of the column beyond it: a line taller than `line_height` (the
// usual height of a line of the page) by more than `s.gutter_line_taller`
// of it that two columns meet right above it and right below it. `xs`
// lists the boxes overlapping each box horizontally. Whether any line was
// so taken back.
bool take_back_gutter_lines(Boxes& b, const XNeighbours& xs, double line_height, const Settings& s);

}  // namespace quorlex::auto_::detail
