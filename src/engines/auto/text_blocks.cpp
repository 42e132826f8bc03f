#include "engines/auto/text_blocks.hpp"

#include <algorithm>
#include <cmath>

#include "engines/auto/geometry.hpp"
#include "engines/auto/sort.hpp"

namespace quorlex::auto_::detail {
namespace {

// For each line of text, its next line (kNone for none), kept only where
// the line is also the nearest such line above the next one (equal gaps:
// the box given first).
Index next_lines(const Boxes& b, const Settings& s, Memory mem) {
    const std::size_t m = b.size();
    const Index by_top = sorted_by(m, [&](std::size_t i) { return b[i].y1; }, mem);
    Index next(m, kNone, mem), prev(m, kNone, mem);
    Buffer<double> next_gap(m, kInf, mem), prev_gap(m, kInf, mem);
    for (std::size_t i = 0; i < m; ++i) {
        if (!is_line(b[i], s)) continue;
        const double h = height(b[i]);
        // the gap down to a box only grows with its top: the boxes in reach
        // are a stretch of `by_top`
        auto gap = [&](std::size_t p) { return b[by_top[p]].y1 - b[i].y2; };
        auto may_follow = [&](std::size_t j) {
            const double hj = height(b[j]);
            return j != i && is_line(b[j], s) && share_most_width(b[i], b[j], s) &&
                   std::fabs(h - hj) <= s.line_height_diff * std::max(h, hj);
        };
        // a line that starts lower down but further inside it than a next
        // line may stands between it and every line below: it has none
        const std::size_t reach = first_reaching(m, gap, -s.line_inside * h);
        bool between = false;
        for (std::size_t p = first_reaching(m, gap, -h); p < reach && !between; ++p)
            between = b[by_top[p]].y1 > b[i].y1 && may_follow(by_top[p]);
        if (between) continue;
        for (std::size_t p = reach; p < m && gap(p) <= s.line_gap * h; ++p) {
            const std::size_t j = by_top[p];
            if (!may_follow(j)) continue;
            const double g = gap(p);
            if (g < next_gap[i] || (g == next_gap[i] && j < next[i])) {
                next_gap[i] = g;
                next[i] = j;
            }
            if (g < prev_gap[j] || (g == prev_gap[j] && i < prev[j])) {
                prev_gap[j] = g;
                prev[j] = i;
            }
        }
    }
    for (std::size_t i = 0; i < m; ++i)
        if (next[i] != kNone && prev[next[i]] != i) next[i] = kNone;
    return next;
}

// Lines that chain into a loop, each loop as a block from its first line
// given, after the blocks of `runs`. A loop needs next lines that start
// above the top of the line before them, which settings with
// `line_inside` of 1 or more allow (the defaults do not): without this
// its lines, none of them first, would be lost.
void read_loops(const Index& next, Runs& runs) {
    Flags seen(next.size(), 0, next.get_allocator());
    for (std::size_t i : runs.order) seen[i] = 1;
    for (std::size_t i = 0; i < next.size(); ++i) {
        if (seen[i]) continue;
        for (std::size_t k = i; k != kNone && !seen[k]; k = next[k]) {
            seen[k] = 1;
            runs.order.push_back(k);
        }
        runs.starts.push_back(runs.order.size());
    }
}

// The most lines in one chain (chains that close on themselves, which
// have no first line, are not counted: the settings that allow them are
// not the defaults).
std::size_t longest_chain(const Index& next, const Flags& has_prev) {
    std::size_t longest = 0;
    for (std::size_t i = 0; i < next.size(); ++i) {
        if (has_prev[i]) continue;
        std::size_t length = 0;
        for (std::size_t k = i; k != kNone; k = next[k]) ++length;
        longest = std::max(longest, length);
    }
    return longest;
}

}  // namespace

Runs text_blocks(const Boxes& b, const Settings& s, Memory mem) {
    const std::size_t m = b.size();
    Runs runs{Index(mem), Index({0}, mem)};
    // only lines chain: too few of them (not 65% of the boxes, nor more
    // than half) settle it at once
    const std::size_t needed = fewest_reaching(m, s.block_share);
    std::size_t lines = 0;
    for (const Box& x : b) lines += is_line(x, s) ? 1 : 0;
    if (lines < needed && 2 * lines <= m) return runs;
    const Index next = next_lines(b, s, mem);
    Flags chained(m, 0, mem), has_prev(m, 0, mem);
    std::size_t in_chains = 0;
    for (std::size_t i = 0; i < m; ++i) {
        if (next[i] == kNone) continue;
        has_prev[next[i]] = 1;
        for (std::size_t k : {i, next[i]}) {
            in_chains += chained[k] ? 0 : 1;
            chained[k] = 1;
        }
    }
    if (in_chains < needed && 2 * longest_chain(next, has_prev) <= m) return runs;
    runs.order.reserve(m);
    runs.starts.reserve(m + 1);
    for (std::size_t i = 0; i < m; ++i) {
        if (has_prev[i]) continue;
        for (std::size_t k = i; k != kNone; k = next[k]) runs.order.push_back(k);
        runs.starts.push_back(runs.order.size());
    }
    if (runs.order.size() < m) read_loops(next, runs);
    return runs;
}

}  // namespace quorlex::auto_::detail
