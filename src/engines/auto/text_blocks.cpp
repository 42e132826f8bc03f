#include "engines/auto/text_blocks.hpp"

#include <algorithm>
#include <cmath>

#include "engines/auto/geometry.hpp"
#include "engines/auto/sort.hpp"

namespace quorlex::auto_::detail {
namespace {

// The lines of text of a page by top edge, dealt out to stretches of equal
// width across the lines' x-range, each line to every stretch it reaches:
// the lines that overlap a line horizontally are found in its stretches,
// not among all the lines of its height across the page (pages side by
// side put hundreds of lines at every height).
class LinesByStretch {
public:
    // `by_top` holds the positions of `b` sorted by top edge. With
    // `overlapping` false every line is in one stretch.
    LinesByStretch(const Boxes& b, const Flags& line, const Index& by_top, bool overlapping)
        : b_(b), line_(line), start_(b.get_allocator()), lines_(b.get_allocator()), first_(b.size(), b.get_allocator()),
          last_(b.size(), b.get_allocator()) {
        const Memory mem = b.get_allocator();
        Buffer<double> widths(mem);
        for (std::size_t i = 0; i < b.size(); ++i) {
            if (!line[i]) continue;
            const Box& x = b[i];
            left_ = std::min(left_, x.x1);
            right_ = std::max(right_, x.x2);
            widths.push_back(width(x));
        }
        // stretches about as wide as the usual line, fewer where wide
        // lines would reach across too many of them
        if (overlapping && right_ > left_) {
            const double usual = median(widths);
            if (usual > 0) {
                count_ = static_cast<std::size_t>(std::min(static_cast<double>(widths.size()), (right_ - left_) / usual));
                count_ = std::max<std::size_t>(count_, 1);
            }
            while (count_ > 1 && entries() > 4 * widths.size()) count_ /= 2;
        }
        start_.assign(count_ + 1, 0);
        for (std::size_t i = 0; i < b.size(); ++i) {
            if (!line[i]) continue;
            first_[i] = stretch(b[i].x1);
            last_[i] = stretch(b[i].x2);
            for (std::size_t k = first_[i]; k <= last_[i]; ++k) ++start_[k + 1];
        }
        for (std::size_t k = 0; k < count_; ++k) start_[k + 1] += start_[k];
        lines_.resize(start_[count_]);
        Index at(start_.begin(), start_.end() - 1, mem);
        for (std::size_t i : by_top)
            if (line[i])
                for (std::size_t k = first_[i]; k <= last_[i]; ++k) lines_[at[k]++] = {b[i].y1, i};
    }

    // Calls f(j, gap) once for each line j sharing a stretch with line i
    // whose top lies `least` to `most` below line i's bottom, with the gap
    // from that bottom down to the top (which only grows with the top).
    template <class F>
    void each_below(std::size_t i, double least, double most, F f) const {
        for (std::size_t k = first_[i]; k <= last_[i]; ++k) {
            const Entry* list = lines_.data() + start_[k];
            auto gap = [&](std::size_t p) { return list[p].top - b_[i].y2; };
            const std::size_t n = start_[k + 1] - start_[k];
            for (std::size_t p = first_reaching(n, gap, least); p < n && gap(p) <= most; ++p) {
                // a line reaching several stretches of line i is met in the
                // first of them only
                const std::size_t j = list[p].line;
                if (std::max(first_[i], first_[j]) == k) f(j, gap(p));
            }
        }
    }

private:
    // The stretch holding x: more with x, so that lines overlapping
    // horizontally share a stretch. (One stretch holds every line, also
    // when the lines span no width at all.)
    std::size_t stretch(double x) const {
        if (count_ == 1) return 0;
        const double at = (x - left_) / (right_ - left_) * static_cast<double>(count_);
        return at >= static_cast<double>(count_ - 1) ? count_ - 1 : static_cast<std::size_t>(std::max(at, 0.0));
    }
    // The entries the lines take in count_ stretches.
    std::size_t entries() const {
        std::size_t n = 0;
        for (std::size_t i = 0; i < b_.size(); ++i)
            if (line_[i]) n += stretch(b_[i].x2) - stretch(b_[i].x1) + 1;
        return n;
    }

    struct Entry {
        double top;
        std::size_t line;
    };

    const Boxes& b_;
    const Flags& line_;
    double left_ = kInf, right_ = -kInf;
    std::size_t count_ = 1;
    Index start_;
    Buffer<Entry> lines_;  // the lines of stretch k by top: lines_[start_[k]] .. lines_[start_[k + 1] - 1]
    Index first_, last_;   // the stretches each line reaches
};

// The lines of text of the page: boxes of positive height at least
// `line_aspect` times as wide as tall, or as wide as their pitch where they
// stand in a stack of handwritten lines overlapping each other. A hand's
// ascenders and descenders reach into the lines above and below, so that
// its line boxes are thick for their length; the distance from a line's
// top to the top of the line stacked on it is the height the line takes
// on the page. A box is stacked on another when it may follow it as its
// next line (nearly its height, most of the wider width shared) and starts
// inside it, but no more than `line_inside` of its height in; the pitch
// of a box is the least such distance to the box stacked on it, or from
// the box it is stacked on where it is no taller than that one (a taller
// box under a stack is no line of it), and counts only in a run of three
// boxes so stacked: two boxes that merely touch are no hand
// (docs/auto.md, step 1).
Flags text_lines(const Boxes& b, const Settings& s, const Index& by_top, Memory mem) {
    const std::size_t m = b.size();
    // each box's nearest box stacked on it (by the distance between their
    // tops), and the nearest box it is stacked on
    Index below(m, kNone, mem), above(m, kNone, mem);
    Buffer<double> below_pitch(m, kInf, mem), above_pitch(m, kInf, mem);
    const auto top = [&](std::size_t p) { return b[by_top[p]].y1; };
    for (std::size_t i = 0; i < m; ++i) {
        const Box& L = b[i];
        const double h = height(L);
        if (!(h > 0)) continue;
        for (std::size_t p = first_reaching(m, top, L.y1 + (1 - s.line_inside) * h); p < m && top(p) < L.y2; ++p) {
            const std::size_t j = by_top[p];
            const double hj = height(b[j]);
            if (j == i || !(std::fabs(h - hj) <= s.line_height_diff * std::max(h, hj)) || !share_most_width(L, b[j], s))
                continue;
            keep_nearest(b[j].y1 - L.y1, j, below_pitch[i], below[i]);
            keep_nearest(b[j].y1 - L.y1, i, above_pitch[j], above[j]);
        }
    }
    Flags line(m, 0, mem);
    for (std::size_t i = 0; i < m; ++i) {
        const double h = height(b[i]);
        if (!(h > 0)) continue;
        const bool in_run = (below[i] != kNone && above[i] != kNone) ||
                            (below[i] != kNone && below[below[i]] != kNone) ||
                            (above[i] != kNone && above[above[i]] != kNone);
        const double from_above = above[i] != kNone && h <= height(b[above[i]]) ? above_pitch[i] : kInf;
        const double pitch = in_run ? std::min(below_pitch[i], from_above) : kInf;
        line[i] = width(b[i]) >= s.line_aspect * std::min(h, pitch) ? 1 : 0;
    }
    return line;
}

// Lines stepping back out of an indent (code, an outline, a nested list):
// a line of text, or the last line of a chain however short, without a
// next line takes for its next line the nearest box of nearly its height
// that starts at line spacing under it (not inside it: type, not a hand)
// with its left edge more than `last_line_start` (a box starting where
// the line starts is left to the other rules) and at most `step_out` line
// heights left of its own, that no line chains into and that has no box
// beside it to its right before the line's right edge (a
// number or label beside a line of its own), when it is also the nearest
// such line above the box (equal gaps: the first given). Such a box need
// not overlap the line at all (a closing brace under an indented line);
// one that shares most of its width was judged by the rules above.
// Repeated while it links lines: a short line so linked may step out in
// turn (docs/auto.md, step 1).
void step_out_lines(const Boxes& b, const Flags& line, const Settings& s, const Index& by_top, Index& next,
                    Memory mem) {
    const std::size_t m = b.size();
    Flags has_prev(m, 0, mem);
    for (std::size_t i = 0; i < m; ++i)
        if (next[i] != kNone) has_prev[next[i]] = 1;
    const auto top = [&](std::size_t p) { return b[by_top[p]].y1; };
    Index below(m, mem), above(m, mem);
    Buffer<double> below_gap(m, mem), above_gap(m, mem);
    for (bool linked = true; linked;) {
        std::fill(below.begin(), below.end(), kNone);
        std::fill(above.begin(), above.end(), kNone);
        std::fill(below_gap.begin(), below_gap.end(), kInf);
        std::fill(above_gap.begin(), above_gap.end(), kInf);
        for (std::size_t i = 0; i < m; ++i) {
            if (next[i] != kNone || !(line[i] || has_prev[i])) continue;
            const Box& L = b[i];
            const double h = height(L);
            const auto gap = [&](std::size_t p) { return top(p) - L.y2; };
            for (std::size_t p = first_reaching(m, gap, 0.0); p < m && gap(p) <= s.line_gap * h; ++p) {
                const std::size_t j = by_top[p];
                const Box& J = b[j];
                const double hj = height(J), g = J.y1 - L.y2;
                if (j == i || has_prev[j] || !(hj > 0) || !(std::fabs(h - hj) <= s.line_height_diff * std::max(h, hj)) ||
                    !(L.x1 - J.x1 > s.last_line_start * h) || !(L.x1 - J.x1 <= s.step_out * h) || share_most_width(L, J, s))
                    continue;
                // a box beside it: one starting right of its left edge,
                // before the line's right edge, sharing more than half its
                // height
                bool beside = false;
                for (std::size_t q = first_reaching(m, top, J.y1 - hj); !beside && q < m && top(q) < J.y2; ++q) {
                    const Box& K = b[by_top[q]];
                    beside = by_top[q] != j && K.x1 > J.x1 && K.x1 < L.x2 && shared(J.y1, J.y2, K.y1, K.y2) > 0.5 * hj;
                }
                if (beside) continue;
                keep_nearest(g, j, below_gap[i], below[i]);
                keep_nearest(g, i, above_gap[j], above[j]);
            }
        }
        linked = false;
        for (std::size_t i = 0; i < m; ++i) {
            if (below[i] == kNone || above[below[i]] != i) continue;
            next[i] = below[i];
            has_prev[below[i]] = 1;
            linked = true;
        }
    }
}

// For each line of text, its next line (kNone for none), kept only where
// the line is also the nearest such line above the next one (equal gaps:
// the box given first).
Index next_lines(const Boxes& b, const Flags& line, const Index& by_top, const Settings& s, Memory mem) {
    const std::size_t m = b.size();
    // a next line shares more than a share of the wider width, none when
    // that share is below zero: then every line is looked at
    const LinesByStretch lines(b, line, by_top, s.line_width_share >= 0);
    Index next(m, kNone, mem), prev(m, kNone, mem);
    Buffer<double> next_gap(m, kInf, mem), prev_gap(m, kInf, mem);
    for (std::size_t i = 0; i < m; ++i) {
        if (!line[i]) continue;
        const double h = height(b[i]);
        auto may_follow = [&](std::size_t j) {
            const double hj = height(b[j]);
            return j != i && share_most_width(b[i], b[j], s) &&
                   std::fabs(h - hj) <= s.line_height_diff * std::max(h, hj);
        };
        // a line that starts lower down but further inside it than a next
        // line may stands between it and every line below: it has none
        bool between = false;
        lines.each_below(i, -h, -s.line_inside * h, [&](std::size_t j, double g) {
            between = between || (g < -s.line_inside * h && b[j].y1 > b[i].y1 && may_follow(j));
        });
        if (between) continue;
        // the nearest (then first given) of the candidates is kept, in
        // whatever order they come
        lines.each_below(i, -s.line_inside * h, s.line_gap * h, [&](std::size_t j, double g) {
            if (!may_follow(j)) return;
            keep_nearest(g, j, next_gap[i], next[i]);
            keep_nearest(g, i, prev_gap[j], prev[j]);
        });
    }
    for (std::size_t i = 0; i < m; ++i)
        if (next[i] != kNone && prev[next[i]] != i) next[i] = kNone;
    // a line does not skip a box standing between it and its next line
    // (a short line among lines that overlap their neighbours): a box of
    // nearly its height, most of its width within both, that starts and ends
    // lower than the line and higher than the next one (docs/auto.md, step
    // 1). Lines are found in the line's stretches, other boxes among those
    // by top edge.
    Index others(mem);
    for (std::size_t i : by_top)
        if (!line[i]) others.push_back(i);
    for (std::size_t i = 0; i < m; ++i) {
        if (next[i] == kNone) continue;
        const Box &L = b[i], &N = b[next[i]];
        auto between = [&](std::size_t j) {
            const Box& J = b[j];
            const double h = height(L), hj = height(J);
            return j != i && j != next[i] && J.y1 > L.y1 && J.y1 < N.y1 && J.y2 > L.y2 && J.y2 < N.y2 &&
                   std::fabs(h - hj) <= s.line_height_diff * std::max(h, hj) &&
                   shared(L.x1, L.x2, J.x1, J.x2) > s.line_width_share * width(J) &&
                   shared(N.x1, N.x2, J.x1, J.x2) > s.line_width_share * width(J);
        };
        bool blocked = false;
        lines.each_below(i, -height(L), N.y1 - L.y2, [&](std::size_t j, double) { blocked = blocked || between(j); });
        const auto top = [&](std::size_t p) { return b[others[p]].y1 - L.y1; };
        for (std::size_t p = first_reaching(others.size(), top, 0.0); !blocked && p < others.size() && b[others[p]].y1 < N.y1; ++p)
            blocked = between(others[p]);
        if (blocked) next[i] = kNone;
    }
    step_out_lines(b, line, s, by_top, next, mem);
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

Runs text_blocks(const Boxes& b, const Settings& s, bool given_lines, Memory mem) {
    const std::size_t m = b.size();
    Runs runs{Index(mem), Index({0}, mem)};
    // only lines chain: too few of them (not 65% of the boxes, nor more
    // than half) settle it at once, unless the boxes are given as lines
    const std::size_t needed = fewest_reaching(m, s.block_share);
    const Index by_top = sorted_by(m, [&](std::size_t i) { return b[i].y1; }, mem);
    const Flags line = text_lines(b, s, by_top, mem);
    std::size_t lines = 0;
    for (std::uint8_t x : line) lines += x;
    if (!given_lines && lines < needed && 2 * lines <= m) return runs;
    const Index next = next_lines(b, line, by_top, s, mem);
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
    if (!given_lines && in_chains < needed && 2 * longest_chain(next, has_prev) <= m) return runs;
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
