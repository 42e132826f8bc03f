#include "engines/auto/gutter_lines.hpp"

#include <algorithm>

#include "engines/auto/geometry.hpp"

namespace quorlex::auto_::detail {
namespace {

// Whether two boxes share a column: they overlap horizontally by more than
// `s.column_overlap` of the narrower width.
bool one_column(const Box& p, const Box& q, const Settings& s) {
    return shared(p.x1, p.x2, q.x1, q.x2) > s.column_overlap * std::min(width(p), width(q));
}

// Where the column beyond the gutter begins, among the boxes `meeting`
// (positions in `b`) that meet a line on one side: the left edge of the
// leftmost box that shares no column with the leftmost of them; +inf where
// they all share one column.
double beyond_gutter(const Boxes& b, const Index& meeting, const Settings& s) {
    if (meeting.empty()) return kInf;
    std::size_t first = meeting[0];
    for (std::size_t j : meeting)
        if (b[j].x1 < b[first].x1) first = j;
    double edge = kInf;
    for (std::size_t j : meeting)
        if (b[j].x1 > b[first].x1 && !one_column(b[first], b[j], s)) edge = std::min(edge, b[j].x1);
    return edge;
}

}  // namespace

bool take_back_gutter_lines(Boxes& b, const XNeighbours& xs, double line_height, const Settings& s) {
    const std::size_t m = b.size();
    const Boxes given(b.begin(), b.end(), b.get_allocator());
    Index above(b.get_allocator()), below(b.get_allocator());
    bool any = false;
    for (std::size_t i = 0; i < m; ++i) {
        const Box& x = given[i];
        const double h = height(x);
        // two lines side by side are joined into one where either is
        // taller than usual; lines of one height stand apart
        if (!is_line(x, s) || !(h > (1 + s.gutter_line_taller) * line_height)) continue;
        // the boxes of its columns that end right above it, or start right
        // below it, as the line before or after it would
        auto meets = [&](double gap) { return gap >= -s.line_inside * h && gap <= s.line_gap * h; };
        above.clear();
        below.clear();
        for (std::size_t j : xs[i]) {
            const Box& y = given[j];
            if (!one_column(x, y, s)) continue;
            if (yc(y) < yc(x) && meets(x.y1 - y.y2)) above.push_back(j);
            if (yc(y) > yc(x) && meets(y.y1 - x.y2)) below.push_back(j);
        }
        // two columns meet it, above and below
        const double over = beyond_gutter(given, above, s), under = beyond_gutter(given, below, s);
        if (over == kInf || under == kInf) continue;
        const double edge = std::min(over, under);
        if (!(edge > x.x1)) continue;
        b[i].x2 = std::min(b[i].x2, edge);
        any = true;
    }
    return any;
}

}  // namespace quorlex::auto_::detail
