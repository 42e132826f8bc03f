#include "engines/auto/split_lines.hpp"

#include <algorithm>
#include <cmath>

#include "engines/auto/geometry.hpp"
#include "engines/auto/roles.hpp"
#include "engines/auto/sort.hpp"

namespace quorlex::auto_::detail {
namespace {

// Whether the box is a line however short: at least `strip_line_aspect`
// times as wide as tall, or no taller than `strip_line_height` of the page.
bool line_however_short(const Box& x, double page_height, const Settings& s) {
    const double h = height(x);
    return h > 0 && (width(x) >= s.strip_line_aspect * h || h <= s.strip_line_height * page_height);
}

// Whether `l` follows `u` as a line and its next line do in step 1: nearly
// its height, most of the wider width shared, starting within `line_gap` of
// u's height under it or up to `line_inside` of it inside; with the gap from
// u's bottom to l's top.
bool stacked_under(const Box& u, const Box& l, const Settings& s) {
    const double hu = height(u), hl = height(l), gap = l.y1 - u.y2;
    return yc(l) > yc(u) && std::fabs(hu - hl) <= s.line_height_diff * std::max(hu, hl) && share_most_width(u, l, s) &&
           gap >= -s.line_inside * hu && gap <= s.line_gap * hu;
}

// How far box `a` (a piece of a line) stands from the stretch `p` (the
// outline of two halves) along the line, on the side `after` (a after p) or
// before it, where a holds p as a split stretch of its line: no half taller
// than `split_height` of a's height `tallest`, p's top and bottom within
// `row_edge_tolerance` of that height of a's, and p meeting a end to end as
// near. NaN where a does not so hold p.
double split_gap(const Box& a, const Box& p, double tallest, bool after, const Settings& s) {
    const double h = height(a), tolerance = s.row_edge_tolerance * h;
    const double gap = after ? a.x1 - p.x2 : p.x1 - a.x2;
    if (!(tallest <= s.split_height * h && std::fabs(p.y1 - a.y1) <= tolerance && std::fabs(p.y2 - a.y2) <= tolerance &&
          std::fabs(gap) <= tolerance))
        return std::nan("");
    return std::fabs(gap);
}

}  // namespace

Runs split_lines(const Boxes& b, std::span<const Role> roles, double page_height, const Settings& s, Memory mem) {
    const std::size_t m = b.size();
    Runs units{Index(mem), Index({0}, mem)};
    // rules are drawn between boxes, not written: no piece of a line
    Flags piece(m, 0, mem);
    for (std::size_t i = 0; i < m; ++i)
        piece[i] = (roles.empty() || roles[i] != Role::separator) && line_however_short(b[i], page_height, s);
    const Index by_top = sorted_by(m, [&](std::size_t i) { return b[i].y1; }, mem);
    const auto top = [&](std::size_t p) { return b[by_top[p]].y1; };
    // the halves: each line's nearest next line (equal gaps: the first
    // given), kept where it is also that line's nearest line above
    Index below(m, kNone, mem), above(m, kNone, mem);
    Buffer<double> below_gap(m, kInf, mem), above_gap(m, kInf, mem);
    for (std::size_t u = 0; u < m; ++u) {
        if (!piece[u]) continue;
        const Box& U = b[u];
        const double h = height(U);
        for (std::size_t p = first_reaching(m, top, U.y2 - s.line_inside * h); p < m && top(p) <= U.y2 + s.line_gap * h;
             ++p) {
            const std::size_t l = by_top[p];
            if (l == u || !piece[l] || !stacked_under(U, b[l], s)) continue;
            const double g = b[l].y1 - U.y2;
            if (g < below_gap[u] || (g == below_gap[u] && l < below[u])) below_gap[u] = g, below[u] = l;
            if (g < above_gap[l] || (g == above_gap[l] && u < above[l])) above_gap[l] = g, above[l] = u;
        }
    }
    // pairs from the top down, a box in one pair at most (the lower half
    // of one pair is no upper half of the next)
    Index pair_upper(mem), pair_lower(mem);
    Flags in_pair(m, 0, mem);
    for (std::size_t u : by_top) {
        const std::size_t l = below[u];
        if (l == kNone || above[l] != u || in_pair[u] || in_pair[l]) continue;
        in_pair[u] = in_pair[l] = 1;
        pair_upper.push_back(u);
        pair_lower.push_back(l);
    }
    const std::size_t pairs = pair_upper.size();
    if (pairs == 0) return units;
    // the pieces of the line before and after each pair: the nearest box
    // (then the first given) holding it as a split stretch. A piece's top
    // lies within the tolerance of its height from the pair's top, and the
    // pair is at least 1 - 2 * tolerance of that height tall: the pieces
    // are looked for among the boxes by top edge from there
    const double t = s.row_edge_tolerance;
    Index before(pairs, kNone, mem), after(pairs, kNone, mem);
    Index pair_after(m, kNone, mem), pair_before(m, kNone, mem);  // the pair a box stands before (after)
    for (std::size_t k = 0; k < pairs; ++k) {
        const Box &U = b[pair_upper[k]], &L = b[pair_lower[k]];
        const Box P = joined(U, L);
        const double tallest = std::max(height(U), height(L));
        // twice the reach, so that rounding never hides a piece
        const double reach = t < 0.5 ? 2 * t * height(P) / (1 - 2 * t) : kInf;
        double nearest[2] = {kInf, kInf};
        std::size_t found[2] = {kNone, kNone};
        for (std::size_t p = first_reaching(m, top, P.y1 - reach); p < m && top(p) <= P.y1 + reach; ++p) {
            const std::size_t a = by_top[p];
            if (!piece[a] || in_pair[a]) continue;
            for (int side = 0; side < 2; ++side) {
                const double g = split_gap(b[a], P, tallest, side == 1, s);
                if (g < nearest[side] || (g == nearest[side] && a < found[side])) nearest[side] = g, found[side] = a;
            }
        }
        // a piece holds one pair on each side (the first found)
        if (found[0] != kNone && pair_after[found[0]] == kNone) before[k] = found[0], pair_after[found[0]] = k;
        if (found[1] != kNone && pair_before[found[1]] == kNone) after[k] = found[1], pair_before[found[1]] = k;
    }
    // the lines: chains of pieces and pairs, from a piece with no pair
    // before it or a pair with no piece before it, each node seen once
    Index unit_of(m, kNone, mem);
    Buffer<Index> lines(mem);
    Flags seen(pairs, 0, mem);
    auto chain_from = [&](std::size_t box, std::size_t k) {
        Index line(mem);
        for (;;) {
            if (box != kNone) {
                line.push_back(box);
                k = pair_after[box];
                box = kNone;
            }
            if (k == kNone || seen[k]) break;
            seen[k] = 1;
            line.push_back(pair_upper[k]);
            line.push_back(pair_lower[k]);
            box = after[k];
            if (box == kNone) break;
        }
        const std::size_t id = lines.size();
        for (std::size_t i : line) unit_of[i] = id;
        lines.push_back(std::move(line));
    };
    for (std::size_t i = 0; i < m; ++i)
        if (pair_after[i] != kNone && pair_before[i] == kNone) chain_from(i, kNone);
    for (std::size_t k = 0; k < pairs; ++k)
        if (!seen[k] && before[k] == kNone && after[k] != kNone) chain_from(kNone, k);
    // (a chain closed on itself, which overlapping pieces could make, is
    // left as single boxes)
    if (lines.empty()) return units;
    Index first(lines.size(), kNone, mem);
    for (std::size_t i = 0; i < m; ++i)
        if (unit_of[i] != kNone && first[unit_of[i]] == kNone) first[unit_of[i]] = i;
    for (std::size_t i = 0; i < m; ++i) {
        if (unit_of[i] == kNone) {
            units.order.push_back(i);
        } else if (first[unit_of[i]] == i) {
            units.order.insert(units.order.end(), lines[unit_of[i]].begin(), lines[unit_of[i]].end());
        } else {
            continue;
        }
        units.starts.push_back(units.order.size());
    }
    return units;
}

}  // namespace quorlex::auto_::detail
