// Tables set inside one column of a page given as lines, read row by row
// and each cell whole (step 7 of docs/auto.md, "Tables inside a column").
#pragma once

#include <cstddef>
#include <span>

#include "engines/auto/arena.hpp"
#include "engines/auto/roles.hpp"
#include "engines/auto/runs.hpp"

namespace quorlex::auto_::detail {

// The tables among the boxes `b` of a band, each a run of positions in `b`
// in the order they are read: row by row, each row's cells left to right,
// each cell's lines top down. `lines` holds the number of lines of each
// box's block (zero for a box that is no line of text, never a cell);
// `roles` the role of each box. A table stands within the width of a
// block of two lines or more of the band (its column), holds two rows of
// two cells or more, its cells single lines of the role `line` lined up
// by their tops, and nothing else lies among them. No runs: no table.
Runs column_tables(const Boxes& b, std::span<const std::size_t> lines, std::span<const Role> roles,
                   double page_height, const Settings& s, Memory mem);

}  // namespace quorlex::auto_::detail
