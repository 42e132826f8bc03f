// The boxes whose top lies within a stretch of height and one of whose
// x-edges lies within a stretch of width, found without looking at every
// box in the stretch of height: a row across a wide table or a spread of
// many columns holds far more boxes than the few the searches of step 1
// want (the line under a line, the piece beside a piece).
#pragma once

#include <algorithm>
#include <cstddef>

#include "engines/auto/arena.hpp"

namespace quorlex::auto_::detail {

// The boxes by top edge, and over that order the runs of 1, 2, 4, ...
// boxes each sorted by one x-edge (a merge-sort tree): a window of tops is
// a stretch of the order by top edge, made up of at most two runs a
// level, in each of which the boxes of the window of x are a stretch
// found by halving.
class TopWindows {
public:
    // Over the boxes of `b` listed in `by_top` (all or some of them) by
    // top edge; `edge` gives the x-edge of a box that the windows of x are
    // read on.
    template <class Edge>
    TopWindows(const Boxes& b, const Index& by_top, Edge edge)
        : tops_(b.get_allocator()), levels_(b.get_allocator()) {
        const std::size_t m = by_top.size();
        tops_.reserve(m);
        for (std::size_t i : by_top) tops_.push_back(b[i].y1);
        Buffer<Entry> level(b.get_allocator());
        level.reserve(m);
        for (std::size_t i : by_top) level.push_back(Entry{edge(b[i]), i});
        levels_.push_back(std::move(level));
        if (m <= kScan) return;
        for (std::size_t run = 1; run < m; run *= 2) {
            const Buffer<Entry>& below = levels_.back();
            Buffer<Entry> merged(m, b.get_allocator());
            for (std::size_t a = 0; a < m; a += 2 * run) {
                const std::size_t mid = std::min(a + run, m), end = std::min(a + 2 * run, m);
                std::merge(below.begin() + static_cast<std::ptrdiff_t>(a), below.begin() + static_cast<std::ptrdiff_t>(mid),
                           below.begin() + static_cast<std::ptrdiff_t>(mid), below.begin() + static_cast<std::ptrdiff_t>(end),
                           merged.begin() + static_cast<std::ptrdiff_t>(a),
                           [](const Entry& p, const Entry& q) { return p.x < q.x; });
            }
            levels_.push_back(std::move(merged));
        }
    }

    // Calls f(j) for each box j whose top lies in [top_from, top_to] and
    // whose edge lies in [x_from, x_to], in no particular order.
    template <class F>
    void each_within(double top_from, double top_to, double x_from, double x_to, F f) const {
        std::size_t lo = static_cast<std::size_t>(std::lower_bound(tops_.begin(), tops_.end(), top_from) - tops_.begin());
        std::size_t hi = static_cast<std::size_t>(std::upper_bound(tops_.begin(), tops_.end(), top_to) - tops_.begin());
        if (hi <= lo + kScan) {
            // a few boxes: each looked at in turn costs less than a search
            // of the runs
            for (const Buffer<Entry>& boxes = levels_.front(); lo < hi; ++lo)
                if (boxes[lo].x >= x_from && boxes[lo].x <= x_to) f(boxes[lo].box);
            return;
        }
        // the stretch [lo, hi) of the order by top edge as runs of the
        // levels, from the smallest up (run j of level k holds positions
        // j * 2^k to (j + 1) * 2^k, the last one cut short)
        for (std::size_t k = 0; lo < hi; ++k, lo >>= 1, hi >>= 1) {
            if (lo & 1) visit(k, lo++, x_from, x_to, f);
            if (hi & 1) visit(k, --hi, x_from, x_to, f);
        }
    }

private:
    // Windows of at most this many tops are looked at box by box (and a
    // page of as few boxes needs no runs).
    static constexpr std::size_t kScan = 32;

    struct Entry {
        double x;
        std::size_t box;
    };

    template <class F>
    void visit(std::size_t k, std::size_t run, double x_from, double x_to, F& f) const {
        const Buffer<Entry>& level = levels_[k];
        const auto begin = level.begin() + static_cast<std::ptrdiff_t>(std::min(run << k, level.size()));
        const auto end = level.begin() + static_cast<std::ptrdiff_t>(std::min((run + 1) << k, level.size()));
        auto at = std::lower_bound(begin, end, x_from, [](const Entry& e, double x) { return e.x < x; });
        for (; at != end && at->x <= x_to; ++at) f(at->box);
    }

    Buffer<double> tops_;
    Buffer<Buffer<Entry>> levels_;
};

}  // namespace quorlex::auto_::detail
