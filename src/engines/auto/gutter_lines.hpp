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
// left edge of the column beyond it; `xs` lists the boxes overlapping each
// box horizontally. Whether any line was so taken back.
bool take_back_gutter_lines(Boxes& b, const XNeighbours& xs, const Settings& s);

}  // namespace quorlex::auto_::detail
