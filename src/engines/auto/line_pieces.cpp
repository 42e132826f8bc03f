#include "engines/auto/line_pieces.hpp"

#include <algorithm>
#include <cmath>

#include "engines/auto/geometry.hpp"
#include "engines/auto/sort.hpp"

namespace quorlex::auto_::detail {
namespace {

// A row of boxes side by side and its span (from its first box's left
// edge to its last box's right edge, top and bottom of its first box).
struct Row {
    std::size_t from, to;  // its boxes: by_row[from .. to)
    Box span;
};

// Whether box y stands in one row with box x: nearly its height, top and
// bottom within `row_edge_tolerance` of the shorter height.
bool same_row(const Box& x, const Box& y, const Settings& s) {
    const double shorter = std::min(height(x), height(y)), taller = std::max(height(x), height(y));
    return taller - shorter <= s.line_height_diff * taller && std::abs(x.y1 - y.y1) <= s.row_edge_tolerance * shorter &&
           std::abs(x.y2 - y.y2) <= s.row_edge_tolerance * shorter;
}

// Whether box (or span) y spans what span x spans: nearly one height, left
// edges within `last_line_start` of the shorter height, right edges within
// `piece_span_end` of it (a line of ragged text ends a letter short).
bool same_span(const Box& x, const Box& y, const Settings& s) {
    const double shorter = std::min(height(x), height(y)), taller = std::max(height(x), height(y));
    return taller - shorter <= s.line_height_diff * taller && std::abs(x.x1 - y.x1) <= s.last_line_start * shorter &&
           std::abs(x.x2 - y.x2) <= s.piece_span_end * shorter;
}

// Whether y starts right under x as the next line of a paragraph.
bool right_under(const Box& x, const Box& y, const Settings& s) {
    const double gap = y.y1 - x.y2, h = height(x);
    return yc(y) > yc(x) && gap <= s.line_gap * h && gap >= -s.line_inside * h;
}

}  // namespace

Runs line_pieces(const Boxes& b, const Settings& s, Memory mem) {
    const std::size_t m = b.size();
    // the boxes by top edge, each run of nearly one top then by left edge:
    // rows are runs of these, each box next to the one before it
    Index by_top = sorted_by(m, [&](std::size_t i) { return b[i].y1; }, mem);
    Buffer<Row> rows(mem);
    Index by_row(mem);
    by_row.reserve(m);
    for (std::size_t p = 0; p < m;) {
        std::size_t q = p + 1;
        while (q < m && same_row(b[by_top[p]], b[by_top[q]], s)) ++q;
        Index cluster(by_top.begin() + static_cast<std::ptrdiff_t>(p), by_top.begin() + static_cast<std::ptrdiff_t>(q),
                      mem);
        std::stable_sort(cluster.begin(), cluster.end(), [&](std::size_t i, std::size_t j) { return b[i].x1 < b[j].x1; });
        for (std::size_t a = 0; a < cluster.size();) {
            std::size_t z = a + 1;
            while (z < cluster.size()) {
                const Box& x = b[cluster[z - 1]];
                const Box& y = b[cluster[z]];
                const double gap = y.x1 - x.x2;
                if (!(gap > 0 && gap < s.piece_gap * std::max(height(x), height(y)) && same_row(x, y, s))) break;
                ++z;
            }
            if (z - a > 1) {
                const Box& first = b[cluster[a]];
                rows.push_back(Row{by_row.size(), by_row.size() + (z - a), {first.x1, first.y1, b[cluster[z - 1]].x2, first.y2}});
            }
            by_row.insert(by_row.end(), cluster.begin() + static_cast<std::ptrdiff_t>(a),
                          cluster.begin() + static_cast<std::ptrdiff_t>(z));
            a = z;
        }
        p = q;
    }
    Runs units{Index(mem), Index({0}, mem)};
    if (rows.empty()) return units;  // no unit of more than one box: none listed
    // the line of the row's span right above (below) it, or a row of that
    // span right above (below) it that is one line in turn: rows are by
    // top edge, so each looks up to those before it and down to those after
    Flags in_row(m, 0, mem);
    for (const Row& r : rows)
        for (std::size_t p = r.from; p < r.to; ++p) in_row[by_row[p]] = 1;
    // a line or row right above another starts less than three of its
    // heights higher (the next line's gap and its own height at most): the
    // boxes and rows by top edge are looked at from there on
    Buffer<double> tops(m, mem);
    for (std::size_t p = 0; p < m; ++p) tops[p] = b[by_top[p]].y1;
    auto line_at = [&](const Row& r, bool above) {
        const double h = height(r.span);
        for (std::size_t p = first_not_below(tops, r.span.y1 - 3 * h); p < m && tops[p] <= r.span.y1 + 3 * h; ++p) {
            const std::size_t i = by_top[p];
            if (!in_row[i] && same_span(r.span, b[i], s) &&
                (above ? right_under(b[i], r.span, s) : right_under(r.span, b[i], s)))
                return true;
        }
        return false;
    };
    const std::size_t n = rows.size();
    std::stable_sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) { return x.span.y1 < y.span.y1; });
    Flags up(n, 0, mem), down(n, 0, mem);
    for (std::size_t k = 0; k < n; ++k) {
        up[k] = line_at(rows[k], true);
        for (std::size_t j = k; j-- > 0 && !up[k] && rows[j].span.y1 >= rows[k].span.y1 - 3 * height(rows[k].span);)
            up[k] = up[j] && same_span(rows[j].span, rows[k].span, s) && right_under(rows[j].span, rows[k].span, s);
    }
    for (std::size_t k = n; k-- > 0;) {
        down[k] = line_at(rows[k], false);
        for (std::size_t j = k + 1; j < n && !down[k] && rows[j].span.y1 <= rows[k].span.y1 + 3 * height(rows[k].span); ++j)
            down[k] = down[j] && same_span(rows[j].span, rows[k].span, s) && right_under(rows[k].span, rows[j].span, s);
    }
    // the row each box begins, where the row is one line; its other boxes
    // are read with it
    Index begins(m, kNone, mem);
    Flags joined(m, 0, mem);
    for (std::size_t k = 0; k < n; ++k) {
        if (!(up[k] && down[k])) continue;
        begins[by_row[rows[k].from]] = k;
        for (std::size_t p = rows[k].from + 1; p < rows[k].to; ++p) joined[by_row[p]] = 1;
    }
    for (std::size_t i = 0; i < m; ++i) {
        if (joined[i]) continue;
        if (begins[i] == kNone) {
            units.order.push_back(i);
        } else {
            for (std::size_t p = rows[begins[i]].from; p < rows[begins[i]].to; ++p) units.order.push_back(by_row[p]);
        }
        units.starts.push_back(units.order.size());
    }
    return units;
}

}  // namespace quorlex::auto_::detail
