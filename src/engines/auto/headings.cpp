#include "engines/auto/headings.hpp"

#include <algorithm>

#include "engines/auto/columns.hpp"
#include "engines/auto/geometry.hpp"
#include "engines/auto/neighbours.hpp"
#include "engines/auto/rows.hpp"
#include "engines/auto/runs.hpp"
#include "engines/auto/sort.hpp"

namespace quorlex::auto_::detail {
namespace {

// Step 8 over the boxes `b` (sorted by top edge then left edge) as a band
// of their own.
Index read_columns(const Boxes& b, const Settings& s, Memory mem) {
    const std::size_t m = b.size();
    if (m <= 1) return Index(m, 0, mem);
    const Index by_left = sorted_by(m, [&](std::size_t i) { return b[i].x1; }, mem);
    const XNeighbours xs(b, by_left);
    Index band(m, mem), group(m, 0, mem);
    for (std::size_t p = 0; p < m; ++p) band[p] = p;
    ColumnBuffers buffers(mem);
    return Index(columns(b, BandNeighbours{b, xs, band, group, band}, s, buffers), mem);
}

// The boxes heading `h` heads: the boxes below it within its width or
// that of the box right under it (a heading may be narrower than its
// column), give or take `heading_slack` of that width, down to the first
// box below it that shares the width and either heads as much as it does
// or reaches beyond it; none when any other box lies within their
// outline. Boxes already taken by other headings, and page headers,
// footers, numbers and separators, are left out: `text` lists the boxes
// that are none of these four by top edge (ties in order), `tops` their
// tops.
Index headed_by(const Boxes& b, std::span<const Role> roles, const Index& text, const Buffer<double>& tops,
                std::size_t h, const Flags& taken, const Settings& s, Memory mem) {
    const Box& H = b[h];
    const int rank = heading_rank(roles[h]);
    const double from = H.y2 - s.heading_inside * height(H);
    auto below = [&](std::size_t j) { return j != h && !taken[j] && b[j].y1 >= from; };
    // the boxes below the heading are those of `text` from `first` on:
    // each loop below stops at the first box by top edge it looks for
    const std::size_t first = first_not_below(tops, from);
    // the box right under the heading (the highest, the first of equals)
    // widens its reach to its column
    double x1 = H.x1, x2 = H.x2;
    std::size_t under = kNone;
    for (std::size_t k = first; k < text.size() && under == kNone; ++k)
        if (below(text[k]) && shared(H.x1, H.x2, b[text[k]].x1, b[text[k]].x2) > 0) under = text[k];
    if (under != kNone && heading_rank(roles[under]) == 0) {
        x1 = std::min(x1, b[under].x1);
        x2 = std::max(x2, b[under].x2);
    }
    const double slack = s.heading_slack * (x2 - x1);
    auto within = [&](const Box& x) { return x.x1 >= x1 - slack && x.x2 <= x2 + slack; };
    double stop = kInf;
    for (std::size_t k = first; k < text.size() && stop == kInf; ++k) {
        const std::size_t j = text[k];
        if (!below(j) || !(shared(x1, x2, b[j].x1, b[j].x2) > 0)) continue;
        const int other = heading_rank(roles[j]);
        if ((other != 0 && other <= rank) || !within(b[j])) stop = b[j].y1;
    }
    // (a box ending at or above `stop` starts there too: corners in order)
    Index scope(mem);
    Box outline = H;
    for (std::size_t k = first; k < text.size() && tops[k] <= stop; ++k) {
        const std::size_t j = text[k];
        if (!below(j) || !within(b[j]) || !(b[j].y2 <= stop)) continue;
        scope.push_back(j);
        outline = joined(outline, b[j]);
    }
    std::sort(scope.begin(), scope.end());
    if (scope.empty()) return scope;
    Flags in_scope(b.size(), 0, mem);
    for (std::size_t j : scope) in_scope[j] = 1;
    for (std::size_t j = 0; j < b.size(); ++j) {
        if (j == h || in_scope[j]) continue;
        if (shared(outline.x1, outline.x2, b[j].x1, b[j].x2) > 0 && shared(outline.y1, outline.y2, b[j].y1, b[j].y2) > 0)
            return Index(mem);
    }
    return scope;
}

// The headings of `b` with the boxes they head, titles before headings,
// each from the top: run k is a heading followed by its boxes.
Runs heading_units(const Boxes& b, std::span<const Role> roles, const Settings& s, Memory mem) {
    Runs units{Index(mem), Index({0}, mem)};
    Flags taken(b.size(), 0, mem);
    // the boxes a heading may head (a band of rules holds few) by top edge
    Index in_order(mem);
    for (std::size_t j = 0; j < b.size(); ++j)
        if (!outside_text(roles[j])) in_order.push_back(j);
    Index text(mem);
    Buffer<double> tops(mem);
    text.reserve(in_order.size());
    tops.reserve(in_order.size());
    for (std::size_t k : sorted_by(in_order.size(), [&](std::size_t q) { return b[in_order[q]].y1; }, mem)) {
        text.push_back(in_order[k]);
        tops.push_back(b[in_order[k]].y1);
    }
    for (int rank : {1, 2}) {
        for (std::size_t h = 0; h < b.size(); ++h) {
            if (taken[h] || heading_rank(roles[h]) != rank) continue;
            const Index scope = headed_by(b, roles, text, tops, h, taken, s, mem);
            if (scope.empty()) continue;
            taken[h] = 1;
            units.order.push_back(h);
            for (std::size_t j : scope) {
                taken[j] = 1;
                units.order.push_back(j);
            }
            units.starts.push_back(units.order.size());
        }
    }
    return units;
}

}  // namespace

bool any_heading(std::span<const Role> roles) {
    return std::any_of(roles.begin(), roles.end(), [](Role r) { return heading_rank(r) != 0; });
}

Index read_headed(const Boxes& b, std::span<const Role> roles, double page_height, const Settings& s, Memory mem) {
    const std::size_t m = b.size();
    if (m <= 1) return Index(m, 0, mem);
    // a table is read row by row, headings or not
    if (reads_as_rows(b, page_height, s)) return rows(b, s);
    const Runs units = any_heading(roles) ? heading_units(b, roles, s, mem) : Runs{Index(mem), Index({0}, mem)};
    if (units.count() == 0) return read_columns(b, s, mem);
    // each unit as its outline, the other boxes as they are; item k stands
    // for box k below m, for unit k - m above
    Index unit_of(m, kNone, mem);
    for (std::size_t u = 0; u < units.count(); ++u)
        for (std::size_t j : units[u]) unit_of[j] = u;
    Index items(mem);
    Boxes item_boxes(mem);
    for (std::size_t p = 0; p < m; ++p) {
        if (unit_of[p] == kNone) {
            items.push_back(p);
            item_boxes.push_back(b[p]);
        } else if (units[unit_of[p]][0] == p) {
            Box o = b[p];
            for (std::size_t j : units[unit_of[p]]) o = joined(o, b[j]);
            items.push_back(m + unit_of[p]);
            item_boxes.push_back(o);
        }
    }
    // the items by top edge, then left edge, as the band's boxes are
    const Index by_top = sorted_by(items.size(), [&](std::size_t k) { return item_boxes[k].x1; }, mem);
    Index sorted(mem);
    sorted.reserve(items.size());
    for (std::size_t k : sorted_by(items.size(), [&](std::size_t q) { return item_boxes[by_top[q]].y1; }, mem))
        sorted.push_back(by_top[k]);
    Boxes sorted_boxes(mem);
    for (std::size_t k : sorted) sorted_boxes.push_back(item_boxes[k]);
    Index out(mem);
    out.reserve(m);
    for (std::size_t q : read_columns(sorted_boxes, s, mem)) {
        const std::size_t item = items[sorted[q]];
        if (item < m) {
            out.push_back(item);
            continue;
        }
        // the heading, then the boxes it heads, read the same way (they
        // may hold headings of their own)
        const std::span<const std::size_t> unit = units[item - m];
        out.push_back(unit[0]);
        Boxes sub(mem);
        Buffer<Role> sub_roles(mem);
        for (std::size_t j : unit.subspan(1)) {
            sub.push_back(b[j]);
            sub_roles.push_back(roles[j]);
        }
        for (std::size_t p : read_headed(sub, sub_roles, page_height, s, mem)) out.push_back(unit[1 + p]);
    }
    return out;
}

}  // namespace quorlex::auto_::detail
