// A paragraph's short last line joined to its block: the lines of a block
// chain only when they are of nearly one width, so the last line of a
// paragraph, shorter than the others, is read right after them as a block
// of its own (the block rule of docs/auto.md).
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "engines/auto/order.hpp"

namespace quorlex::auto_::detail {

// `starts` (where each block of `order` begins, as OrderedBlocks holds
// them) with each block of one box joined to the block read before it
// when the box is that block's short last line: it starts where the
// block's last box starts (left edges within `s.last_line_start` of that
// box's height), is no wider than it, of nearly its height and starts
// right under it, as a next line starts (`s.line_height_diff`,
// `s.line_gap`, `s.line_inside`). A block of one box also joins a block
// of one line of text read before it as the short second and last line
// of an entry set with a hanging indent: it stands right under the line
// as above, starts right of it by more than `s.last_line_start` and at
// most `s.hanging_indent` of the lower height, and ends no further right. A box
// that cannot be placed (a coordinate not finite) joins nothing. The order
// is not touched: blocks are consecutive runs of it.
void join_last_lines(std::span<const Box> boxes, std::span<const std::size_t> order,
                     std::vector<std::size_t>& starts, const Settings& s);

}  // namespace quorlex::auto_::detail
