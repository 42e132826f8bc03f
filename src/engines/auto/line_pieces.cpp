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

// A line is parted into at most this many pieces: the rows tried among
// the boxes side by side are no longer, and among more than twice as many
// boxes side by side (a row of a table's cells) none is tried.
constexpr std::size_t kMostPieces = 8;

}  // namespace

Runs line_pieces(const Boxes& b, const Settings& s, Memory mem) {
    const std::size_t m = b.size();
    // the boxes by top edge, each run of nearly one top (within
    // `row_edge_tolerance` of the first one's height; boxes of other
    // heights, of other columns, among them) then by left edge: rows are
    // runs of these, each box in one row with the one before it
    Index by_top = sorted_by(m, [&](std::size_t i) { return b[i].y1; }, mem);
    Buffer<Row> rows(mem);
    Index by_row(mem);
    by_row.reserve(m);
    for (std::size_t p = 0; p < m;) {
        std::size_t q = p + 1;
        const Box& first = b[by_top[p]];
        while (q < m && b[by_top[q]].y1 - first.y1 <= s.row_edge_tolerance * height(first)) ++q;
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
            // every run of two boxes or more within it may be the row (the
            // pieces of a line can stand a gutter away from a line of the
            // next column); not within a run of many boxes, a table's row
            for (std::size_t i = a; i + 1 < z && z - a <= 2 * kMostPieces; ++i)
                for (std::size_t j = i + 2; j <= std::min(z, i + kMostPieces); ++j) {
                    const Box& left = b[cluster[i]];
                    const std::size_t at = by_row.size() + (i - a);
                    rows.push_back(Row{at, at + (j - i), {left.x1, left.y1, b[cluster[j - 1]].x2, left.y2}});
                }
            by_row.insert(by_row.end(), cluster.begin() + static_cast<std::ptrdiff_t>(a),
                          cluster.begin() + static_cast<std::ptrdiff_t>(z));
            a = z;
        }
        p = q;
    }
    // a row is one line only where some line of the page has its span: the
    // others (runs of a table's cells, lines of columns side by side) are
    // set aside at once, looked up among the boxes by left edge, then right
    // edge (the lines of a column share their left edge; among them the
    // right edges are found by halving)
    Index by_left = sorted_by(m, [&](std::size_t i) { return b[i].x2; }, mem);
    std::stable_sort(by_left.begin(), by_left.end(), [&](std::size_t i, std::size_t j) { return b[i].x1 < b[j].x1; });
    Buffer<double> lefts(m, mem), rights(m, mem);
    for (std::size_t p = 0; p < m; ++p) lefts[p] = b[by_left[p]].x1, rights[p] = b[by_left[p]].x2;
    std::erase_if(rows, [&](const Row& r) {
        const double h = height(r.span), reach = s.last_line_start * h, end = s.piece_span_end * h;
        for (std::size_t p = first_not_below(lefts, r.span.x1 - reach); p < m && lefts[p] <= r.span.x1 + reach;) {
            const auto group_end = static_cast<std::size_t>(
                std::upper_bound(lefts.begin() + static_cast<std::ptrdiff_t>(p), lefts.end(), lefts[p]) - lefts.begin());
            const auto from = std::lower_bound(rights.begin() + static_cast<std::ptrdiff_t>(p),
                                               rights.begin() + static_cast<std::ptrdiff_t>(group_end), r.span.x2 - end);
            for (auto q = static_cast<std::size_t>(from - rights.begin()); q < group_end && rights[q] <= r.span.x2 + end; ++q)
                if (same_span(r.span, b[by_left[q]], s)) return false;
            p = group_end;
        }
        return true;
    });
    Runs units{Index(mem), Index({0}, mem)};
    if (rows.empty()) return units;  // no unit of more than one box: none listed
    // the line of the row's span right above (below) it, or a row of that
    // span right above (below) it that is one line in turn: rows are by
    // top edge, so each looks up to those before it and down to those after
    // a line or row right above another starts less than three of its
    // heights higher (the next line's gap and its own height at most): the
    // boxes and rows by top edge are looked at from there on
    Buffer<double> tops(m, mem);
    for (std::size_t p = 0; p < m; ++p) tops[p] = b[by_top[p]].y1;
    auto line_at = [&](const Row& r, bool above) {
        const double h = height(r.span);
        for (std::size_t p = first_not_below(tops, r.span.y1 - 3 * h); p < m && tops[p] <= r.span.y1 + 3 * h; ++p) {
            const std::size_t i = by_top[p];
            if (same_span(r.span, b[i], s) &&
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
        const std::size_t from = rows[k].from, to = rows[k].to;
        // a box joins one line only (the first row found to be one)
        if (std::any_of(by_row.begin() + static_cast<std::ptrdiff_t>(from), by_row.begin() + static_cast<std::ptrdiff_t>(to),
                        [&](std::size_t i) { return begins[i] != kNone || joined[i]; }))
            continue;
        begins[by_row[from]] = k;
        for (std::size_t p = from + 1; p < to; ++p) joined[by_row[p]] = 1;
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
