#include "engines/auto/gutter_lines.hpp"

#include <algorithm>

#include "engines/auto/geometry.hpp"
#include "engines/auto/sort.hpp"

namespace quorlex::auto_::detail {
namespace {

// Whether two boxes share a column: they overlap horizontally by more than
// `s.column_overlap` of the narrower width.
bool one_column(const Box& p, const Box& q, const Settings& s) {
    return shared(p.x1, p.x2, q.x1, q.x2) > s.column_overlap * std::min(width(p), width(q));
}

// Where the column beyond the gutter begins, among the boxes `meeting`
// (positions in `b`) that meet a line on one side: the left edge of the
// leftmost box that shares no column with the leftmost of them (the first
// given at equal left edges); +inf where they all share one column.
double beyond_gutter(const Boxes& b, const Index& meeting, const Settings& s) {
    if (meeting.empty()) return kInf;
    std::size_t first = meeting[0];
    for (std::size_t j : meeting)
        if (b[j].x1 < b[first].x1 || (b[j].x1 == b[first].x1 && j < first)) first = j;
    double edge = kInf;
    for (std::size_t j : meeting)
        if (b[j].x1 > b[first].x1 && !one_column(b[first], b[j], s)) edge = std::min(edge, b[j].x1);
    return edge;
}

}  // namespace

std::size_t take_back_gutter_lines(Boxes& b, const Settings& s) {
    const std::size_t m = b.size();
    const Memory mem = b.get_allocator();
    Buffer<double> heights(mem);
    for (const Box& x : b)
        if (is_line(x, s)) heights.push_back(height(x));
    if (heights.empty()) return 0;
    const double usual = median(heights);
    // two lines joined at one height make a line taller than one but not
    // as tall as two stacked; a headline over the columns is taller still
    Index tall(mem);
    for (std::size_t i = 0; i < m; ++i)
        if (is_line(b[i], s) && height(b[i]) > (1 + s.gutter_line_taller) * usual && height(b[i]) < 2 * usual)
            tall.push_back(i);
    if (tall.empty()) return 0;
    // the boxes by top edge and by bottom edge: those meeting a line below
    // and above it are a stretch of each
    Index by_top = sorted_by(m, [&](std::size_t i) { return b[i].y1; }, mem);
    Index by_bottom = sorted_by(m, [&](std::size_t i) { return b[i].y2; }, mem);
    Buffer<double> tops(mem), bottoms(mem);
    tops.reserve(m);
    bottoms.reserve(m);
    for (std::size_t i : by_top) tops.push_back(b[i].y1);
    for (std::size_t i : by_bottom) bottoms.push_back(b[i].y2);
    const Boxes given(b.begin(), b.end(), mem);
    Index above(mem), below(mem);
    std::size_t taken = 0;
    for (std::size_t i : tall) {
        const Box& x = given[i];
        const double h = height(x);
        above.clear();
        below.clear();
        // the boxes of its columns ending within line_gap of its height
        // above its top or up to line_inside of it inside it, and those
        // starting so below its bottom (a short entry meets it as a line)
        // (the gaps only shrink with the bottoms above and grow with the
        // tops below: the boxes in reach are a stretch of each order)
        auto meets = [&](double gap) { return gap >= -s.line_inside * h && gap <= s.line_gap * h; };
        auto up = [&](std::size_t p) { return x.y1 - bottoms[p]; };
        auto down = [&](std::size_t p) { return tops[p] - x.y2; };
        for (std::size_t p = first_reaching(m, [&](std::size_t q) { return -up(q); }, -s.line_gap * h);
             p < m && up(p) >= -s.line_inside * h; ++p) {
            const std::size_t j = by_bottom[p];
            if (j != i && meets(up(p)) && yc(given[j]) < yc(x) && one_column(x, given[j], s)) above.push_back(j);
        }
        for (std::size_t p = first_reaching(m, down, -s.line_inside * h); p < m && down(p) <= s.line_gap * h; ++p) {
            const std::size_t j = by_top[p];
            if (j != i && meets(down(p)) && yc(given[j]) > yc(x) && one_column(x, given[j], s)) below.push_back(j);
        }
        const double over = beyond_gutter(given, above, s), under = beyond_gutter(given, below, s);
        if (over == kInf || under == kInf) continue;
        const double edge = std::min(over, under);
        if (!(edge > x.x1)) continue;
        b[i].x2 = std::min(b[i].x2, edge);
        ++taken;
    }
    return taken;
}

}  // namespace quorlex::auto_::detail
