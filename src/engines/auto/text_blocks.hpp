// Blocks of lines: lines of text chained into the paragraphs they stack
// into (step 1 of docs/auto.md).
#pragma once

#include "engines/auto/arena.hpp"
#include "engines/auto/runs.hpp"

namespace quorlex::auto_::detail {

// The boxes `b` (corners in order) as blocks, each read from its top line
// down, in the order of their top lines, boxes not chained as blocks of
// one; no runs at all when too few of the boxes lie in chains of lines,
// unless the boxes are `given_lines` (some box's role says it is a line:
// the page need not show that it is made of lines).
Runs text_blocks(const Boxes& b, const Settings& s, bool given_lines, Memory mem);

}  // namespace quorlex::auto_::detail
