#include "engines/auto/split_lines.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engines/auto/geometry.hpp"
#include "engines/auto/roles.hpp"
#include "engines/auto/sort.hpp"
#include "engines/auto/top_windows.hpp"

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
// before it, where a holds p as a split stretch of its line: no half
// (`tallest`) taller than `split_height` of a's height, p's top and bottom
// within `row_edge_tolerance` of that height of a's, and p meeting a end to
// end within `line_gap` of it, as a next line starts under a line. NaN
// where a does not so hold p.
double split_gap(const Box& a, const Box& p, double tallest, bool after, const Settings& s) {
    const double h = height(a), tolerance = s.row_edge_tolerance * h;
    const double gap = after ? a.x1 - p.x2 : p.x1 - a.x2;
    if (!(tallest <= s.split_height * h && std::fabs(p.y1 - a.y1) <= tolerance && std::fabs(p.y2 - a.y2) <= tolerance &&
          std::fabs(gap) <= s.line_gap * h))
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
    // pieces with a rule down the page between them (sharing some of the
    // height of both, its centre between the end of the one and the start
    // of the other, give or take the tolerance of the shorter height) are
    // parted: no two pieces of one line
    Index rules(mem);
    for (std::size_t i = 0; i < m; ++i)
        if (!roles.empty() && roles[i] == Role::separator && height(b[i]) > width(b[i])) rules.push_back(i);
    auto parted = [&](const Box& p, const Box& q) {
        const double reach = s.row_edge_tolerance * std::min(height(p), height(q));
        const double from = std::min(p.x2, q.x1) - reach, to = std::max(p.x2, q.x1) + reach;
        return std::any_of(rules.begin(), rules.end(), [&](std::size_t r) {
            const Box& R = b[r];
            return shared(p.y1, p.y2, R.y1, R.y2) > 0 && shared(q.y1, q.y2, R.y1, R.y2) > 0 && xc(R) >= from &&
                   xc(R) <= to;
        });
    };
    const Index by_top = sorted_by(m, [&](std::size_t i) { return b[i].y1; }, mem);
    const auto top = [&](std::size_t p) { return b[by_top[p]].y1; };
    // the halves: each line's nearest next line (equal gaps: the first
    // given), kept where it is also that line's nearest line above; and
    // every line stacked right under another
    Index below(m, kNone, mem), above(m, kNone, mem);
    Buffer<double> below_gap(m, kInf, mem), above_gap(m, kInf, mem);
    Flags has_above(m, 0, mem), has_below(m, 0, mem);
    Buffer<std::pair<std::size_t, std::size_t>> stacks(mem);
    // (the boxes found in any order: the nearest are kept whatever order
    // they come in, and which pairs are left open below does not hang on
    // the order of the stacks)
    const TopWindows by_left_edge(b, by_top, [](const Box& x) { return x.x1; });
    for (std::size_t u = 0; u < m; ++u) {
        if (!piece[u]) continue;
        const Box& U = b[u];
        const double h = height(U), w = width(U);
        // (a window a height wider each way than the tops a next line may
        // have, so that rounding never hides one; a next line sharing more
        // than `line_width_share` of the wider width starts more than that
        // share of w left of u's right edge, and is narrower than
        // w / line_width_share, so starts less than that left of u's left
        // edge: the window of left edges stops half that share of w short
        // of the right edge and reaches twice as far out on the left,
        // against rounding; anywhere for a share below 0)
        const double x_from = s.line_width_share > 0 ? U.x1 - 2 * (w / s.line_width_share) : -kInf;
        const double x_to = s.line_width_share >= 0 ? U.x2 - 0.5 * s.line_width_share * w : kInf;
        by_left_edge.each_within(U.y2 - s.line_inside * h - h, U.y2 + s.line_gap * h + h, x_from, x_to,
                                 [&](std::size_t l) {
            if (l == u || !stacked_under(U, b[l], s)) return;
            has_below[u] = has_above[l] = 1;
            stacks.emplace_back(u, l);
            if (!piece[l]) return;
            const double g = b[l].y1 - U.y2;
            keep_nearest(g, l, below_gap[u], below[u]);
            keep_nearest(g, u, above_gap[l], above[l]);
        });
    }
    Flags halves(m, 0, mem);
    bool any = false;
    for (std::size_t u = 0; u < m; ++u)
        if (below[u] != kNone && above[below[u]] == u) halves[u] = halves[below[u]] = 1, any = true;
    if (!any) return units;
    // the pieces of the line before and after each such two lines: the
    // nearest box (then the first given) holding them as a split stretch,
    // no line of a paragraph (a line with a line stacked on it is a line of
    // its own). A piece's top lies within the tolerance of its height from
    // the pair's top, and the pair is at least 1 - 2 * tolerance of that
    // height tall: the pieces are looked for among the boxes by top edge
    // from there. Two lines held so are a pair, from the top down, each
    // line in one pair at most.
    const double t = s.row_edge_tolerance;
    // twice the reach, so that rounding never hides a piece
    const auto reach_of = [&](const Box& P) { return t < 0.5 ? 2 * t * height(P) / (1 - 2 * t) : kInf; };
    // a line stacked with others is still no line of a paragraph where it
    // and each of them hold two halves beside them: the lines of a vertical
    // book, whose commentary often starts and ends level in neighbouring
    // columns (docs/auto.md, step 1)
    Index stacked_pieces(mem);
    for (std::size_t a : by_top)
        if (piece[a] && (halves[a] || has_above[a] || has_below[a])) stacked_pieces.push_back(a);
    Flags holds(m, 0, mem);
    if (!stacked_pieces.empty()) {
        // (such a piece meets the two end to end within `line_gap` of its
        // height, which is at most the pair's over 1 - 2 * tolerance: its
        // start is looked for near the pair's end, its end near the pair's
        // start, twice as far out against rounding)
        const TopWindows by_start(b, stacked_pieces, [](const Box& x) { return x.x1; });
        const TopWindows by_end(b, stacked_pieces, [](const Box& x) { return x.x2; });
        for (std::size_t u = 0; u < m; ++u) {
            const std::size_t l = below[u];
            if (l == kNone || above[l] != u) continue;
            const Box P = joined(b[u], b[l]);
            const double tallest = std::max(height(b[u]), height(b[l]));
            if (tallest - std::min(height(b[u]), height(b[l])) > s.half_height_diff * tallest) continue;
            const double reach = reach_of(P);
            const double along = t < 0.5 ? 2 * s.line_gap * height(P) / (1 - 2 * t) : kInf;
            auto holding = [&](std::size_t a, bool after) {
                if (a != u && a != l && !std::isnan(split_gap(b[a], P, tallest, after, s))) holds[a] = 1;
            };
            by_start.each_within(P.y1 - reach, P.y1 + reach, P.x2 - along, P.x2 + along,
                                 [&](std::size_t a) { holding(a, true); });
            by_end.each_within(P.y1 - reach, P.y1 + reach, P.x1 - along, P.x1 + along,
                               [&](std::size_t a) { holding(a, false); });
        }
    }
    Flags stacked_on_plain(m, 0, mem);  // stacked with a line that holds no halves
    for (const auto& [x, y] : stacks) {
        if (!holds[y]) stacked_on_plain[x] = 1;
        if (!holds[x]) stacked_on_plain[y] = 1;
    }
    // the pieces that may hold a pair, by top edge (few: most lines are
    // stacked on others)
    Index loose(mem);
    for (std::size_t a : by_top)
        if (piece[a] && ((!halves[a] && !has_above[a] && !has_below[a]) || (holds[a] && !stacked_on_plain[a])))
            loose.push_back(a);
    if (loose.empty()) return units;
    const auto loose_top = [&](std::size_t p) { return b[loose[p]].y1; };
    Index pair_upper(mem), pair_lower(mem), before(mem), after(mem);
    Index pair_of(m, kNone, mem);
    for (std::size_t u : by_top) {
        const std::size_t l = below[u];
        if (l == kNone || above[l] != u || pair_of[u] != kNone || pair_of[l] != kNone) continue;
        const Box P = joined(b[u], b[l]);
        const double tallest = std::max(height(b[u]), height(b[l]));
        if (tallest - std::min(height(b[u]), height(b[l])) > s.half_height_diff * tallest) continue;
        const double reach = reach_of(P);
        double nearest[2] = {kInf, kInf};
        std::size_t found[2] = {kNone, kNone};
        for (std::size_t p = first_reaching(loose.size(), loose_top, P.y1 - reach);
             p < loose.size() && loose_top(p) <= P.y1 + reach; ++p) {
            const std::size_t a = loose[p];
            for (int side = 0; side < 2; ++side)
                keep_nearest(split_gap(b[a], P, tallest, side == 1, s), a, nearest[side], found[side]);
        }
        if (found[0] == kNone && found[1] == kNone) continue;
        pair_of[u] = pair_of[l] = pair_upper.size();
        pair_upper.push_back(u);
        pair_lower.push_back(l);
        before.push_back(found[0]);
        after.push_back(found[1]);
    }
    // a pair is two lines and no more: a line stacked right above its upper
    // half or right under its lower half is the lower (upper) half of a
    // pair in turn (the commentary of the column before), not a line of
    // the paragraph that the two lines would then belong to. Pairs so left
    // open are no pairs, and may leave others open in turn.
    if (pair_upper.empty()) return units;
    Flags dropped(pair_upper.size(), 0, mem);
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto& [x, y] : stacks) {
            const bool x_in = pair_of[x] != kNone, y_in = pair_of[y] != kNone;
            std::size_t open = kNone;
            if (y_in && pair_upper[pair_of[y]] == y && !x_in) open = pair_of[y];
            if (x_in && pair_lower[pair_of[x]] == x && !y_in) open = pair_of[x];
            if (open == kNone) continue;
            dropped[open] = 1;
            pair_of[pair_upper[open]] = pair_of[pair_lower[open]] = kNone;
            changed = true;
        }
    }
    // a piece holds one pair on each side (the first found)
    const std::size_t pairs = pair_upper.size();
    if (std::all_of(dropped.begin(), dropped.end(), [](std::uint8_t d) { return d != 0; })) return units;
    Flags in_pair(m, 0, mem);
    Index pair_after(m, kNone, mem), pair_before(m, kNone, mem);  // the pair a box stands before (after)
    for (std::size_t k = 0; k < pairs; ++k) {
        if (dropped[k]) {
            before[k] = after[k] = kNone;
            continue;
        }
        in_pair[pair_upper[k]] = in_pair[pair_lower[k]] = 1;
        const Box P = joined(b[pair_upper[k]], b[pair_lower[k]]);
        if (before[k] != kNone && pair_after[before[k]] == kNone && !parted(b[before[k]], P)) pair_after[before[k]] = k;
        else before[k] = kNone;
        if (after[k] != kNone && pair_before[after[k]] == kNone && !parted(P, b[after[k]])) pair_before[after[k]] = k;
        else after[k] = kNone;
    }
    // the pieces of a split line's other stretches, which a detector may
    // also part: a piece of nearly the height of the one before it, top and
    // bottom within the tolerance of the shorter height, meeting it end to
    // end as near; each the other's nearest (then the first given)
    const std::size_t nodes = m + pairs;  // boxes, then pairs
    Index next(nodes, kNone, mem), prev(nodes, kNone, mem);
    for (std::size_t k = 0; k < pairs; ++k) {
        if (before[k] != kNone) next[before[k]] = m + k, prev[m + k] = before[k];
        if (after[k] != kNone) next[m + k] = after[k], prev[after[k]] = m + k;
    }
    Index ahead(m, kNone, mem), behind(m, kNone, mem);
    Buffer<double> ahead_gap(m, kInf, mem), behind_gap(m, kInf, mem);
    for (std::size_t x = 0; x < m; ++x) {
        if (!piece[x] || in_pair[x]) continue;
        const Box& X = b[x];
        const double hx = height(X);
        // (a piece meeting x within the tolerance of the shorter height
        // starts within twice that of x's height of x's right edge, so
        // that rounding never hides one)
        by_left_edge.each_within(X.y1 - 2 * t * hx, X.y1 + 2 * t * hx, X.x2 - 2 * t * hx, X.x2 + 2 * t * hx,
                                 [&](std::size_t y) {
            if (y == x || !piece[y] || in_pair[y]) return;
            const Box& Y = b[y];
            const double shorter = std::min(hx, height(Y)), taller = std::max(hx, height(Y));
            const double g = std::fabs(Y.x1 - X.x2);
            if (!(xc(Y) > xc(X) && taller - shorter <= s.line_height_diff * taller && std::fabs(X.y1 - Y.y1) <= t * shorter &&
                  std::fabs(X.y2 - Y.y2) <= t * shorter && g <= t * shorter))
                return;
            keep_nearest(g, y, ahead_gap[x], ahead[x]);
            keep_nearest(g, x, behind_gap[y], behind[y]);
        });
    }
    for (std::size_t x = 0; x < m; ++x) {
        const std::size_t y = ahead[x];
        if (y != kNone && behind[y] == x && next[x] == kNone && prev[y] == kNone && !parted(b[x], b[y]))
            next[x] = y, prev[y] = x;
    }
    // the lines: chains of pieces and pairs holding a pair, each from a
    // node with nothing before it (a chain closed on itself, which
    // overlapping pieces could make, is left as single boxes), at least
    // `line_aspect` times as long as tall as their outline. A line is
    // read whole only where no other box goes on with it at either end
    // (sharing more than half of the taller height, meeting it end to end
    // within the tolerance): a line only partly found would be read as a
    // block beside its own last pieces. Such a box is less than twice as
    // tall as the end and starts less than the end's height above it.
    Flags in_line(m, 0, mem);
    auto goes_on = [&](const Box& end, bool after_it) {
        const double h = height(end);
        for (std::size_t p = first_reaching(m, top, end.y1 - 2 * h); p < m && top(p) < end.y2; ++p) {
            const std::size_t z = by_top[p];
            const Box& Z = b[z];
            if (in_line[z] || (!roles.empty() && roles[z] == Role::separator)) continue;
            const double g = after_it ? Z.x1 - end.x2 : end.x1 - Z.x2;
            if (shared(end.y1, end.y2, Z.y1, Z.y2) > 0.5 * std::max(h, height(Z)) && std::fabs(g) <= t * h) return true;
        }
        return false;
    };
    auto node_box = [&](std::size_t v) { return v < m ? b[v] : joined(b[pair_upper[v - m]], b[pair_lower[v - m]]); };
    Index unit_of(m, kNone, mem);
    Buffer<Index> lines(mem);
    for (std::size_t head = 0; head < nodes; ++head) {
        if (prev[head] != kNone || next[head] == kNone) continue;
        Index line(mem);
        bool split = false;
        std::size_t last = head;
        for (std::size_t v = head; v != kNone; last = v, v = next[v]) {
            if (v < m) {
                line.push_back(v);
            } else {
                split = true;
                line.push_back(pair_upper[v - m]);
                line.push_back(pair_lower[v - m]);
            }
        }
        // a line of text, as long as step 1's lines are (the bottoms of
        // columns of a tier, which may line up as pieces do, are no line)
        Box outline = b[line[0]];
        for (std::size_t i : line) outline = joined(outline, b[i]);
        if (!split || !is_line(outline, s)) continue;
        for (std::size_t i : line) in_line[i] = 1;
        const bool open = goes_on(node_box(head), false) || goes_on(node_box(last), true);
        for (std::size_t i : line) in_line[i] = 0;
        if (open) continue;
        for (std::size_t i : line) unit_of[i] = lines.size();
        lines.push_back(std::move(line));
    }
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
