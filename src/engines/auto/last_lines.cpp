#include "engines/auto/last_lines.hpp"

#include <algorithm>
#include <cmath>

#include "engines/auto/geometry.hpp"

namespace quorlex::auto_::detail {
namespace {

// Whether `line` (corners in order) stands right under `last` (corners in
// order) as its next line would: of nearly its height, starting within the
// line gap under it or a little inside it.
bool right_under(const Box& last, const Box& line, const Settings& s) {
    const double h = height(last);
    const double gap = line.y1 - last.y2;
    return h > 0 && std::fabs(height(line) - h) <= s.line_height_diff * std::max(h, height(line)) &&
           -s.line_inside * h <= gap && gap <= s.line_gap * h;
}

// Whether `line` (corners in order) is the short last line of the block
// whose last box is `last` (corners in order).
bool is_last_line(const Box& last, const Box& line, const Settings& s) {
    return right_under(last, line, s) && std::fabs(line.x1 - last.x1) <= s.last_line_start * height(last) &&
           width(line) <= width(last);
}

// Whether `line` (corners in order) is the short second and last line of
// an entry set with a hanging indent whose first line `first` (corners in
// order) is a block of its own: `first` is a line of text, `line` starts
// right of it by more than a short last line may and at most
// `hanging_indent` of the lower of their heights (a line of larger type
// over smaller, a title over its author, is no entry), and ends no further
// right than it (docs/auto.md, blocks).
bool is_hanging_line(const Box& first, const Box& line, const Settings& s) {
    const double h = height(first), indent = line.x1 - first.x1;
    return is_line(first, s) && right_under(first, line, s) && indent > s.last_line_start * h &&
           indent <= s.hanging_indent * std::min(h, height(line)) && line.x2 <= first.x2;
}

}  // namespace

void join_last_lines(std::span<const Box> boxes, std::span<const std::size_t> order,
                     std::vector<std::size_t>& starts, const Settings& s) {
    if (starts.size() < 3) return;  // fewer than two blocks
    std::size_t kept = 1;           // starts[0] is 0 and stays
    for (std::size_t k = 1; k + 1 < starts.size(); ++k) {
        const std::size_t at = starts[k];
        // the block read before this one ends right before it, joined or not
        const Box& last = boxes[order[at - 1]];
        const Box& line = boxes[order[at]];
        const bool one_box = starts[k + 1] - at == 1;
        const bool after_one_box = at - starts[kept - 1] == 1;
        if (one_box && placeable(last) && placeable(line)) {
            const Box above = upright(last), under = upright(line);
            if (is_last_line(above, under, s) || (after_one_box && is_hanging_line(above, under, s))) continue;
        }
        starts[kept++] = at;
    }
    starts[kept++] = starts.back();
    starts.resize(kept);
}

}  // namespace quorlex::auto_::detail
