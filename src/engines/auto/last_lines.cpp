#include "engines/auto/last_lines.hpp"

#include <algorithm>
#include <cmath>

#include "engines/auto/geometry.hpp"

namespace quorlex::auto_::detail {
namespace {

// Whether `line` (corners in order) is the short last line of the block
// whose last box is `last` (corners in order).
bool is_last_line(const Box& last, const Box& line, const Settings& s) {
    const double h = height(last);
    const double gap = line.y1 - last.y2;
    return h > 0 && std::fabs(line.x1 - last.x1) <= s.last_line_start * h && width(line) <= width(last) &&
           std::fabs(height(line) - h) <= s.line_height_diff * std::max(h, height(line)) &&
           -s.line_inside * h <= gap && gap <= s.line_gap * h;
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
        if (one_box && placeable(last) && placeable(line) && is_last_line(upright(last), upright(line), s)) continue;
        starts[kept++] = at;
    }
    starts[kept++] = starts.back();
    starts.resize(kept);
}

}  // namespace quorlex::auto_::detail
