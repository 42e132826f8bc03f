// The boxes whose top lies within a stretch of height and one of whose
// x-edges lies within a stretch of width, found without looking at every
// box in the stretch of height: a row across a wide table or a spread of
// many columns holds far more boxes than the few the searches of step 1
// want (the line under a line, the piece beside a piece).
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "engines/auto/arena.hpp"

namespace quorlex::auto_::detail {

// The first of the `n` values from `v` for which before(value) fails, where
// it holds for a stretch from the first on, found by halving without a
// branch on the outcome: the searches are many and their outcomes cannot
// be guessed.
template <class T, class Before>
std::size_t first_failing(const T* v, std::size_t n, Before before) {
    if (n == 0) return 0;
    const T* base = v;
    while (n > 1) {
        const std::size_t half = n / 2;
        base = before(base[half]) ? base + half : base;
        n -= half;
    }
    return static_cast<std::size_t>(base - v) + (before(*base) ? 1 : 0);
}

// The boxes by top edge, and over that order the runs of 32, 64, 128, ...
// boxes each sorted by one x-edge (a merge-sort tree): a window of tops is
// a stretch of the order by top edge, made up of at most two runs a level
// and fewer than 32 boxes at either end, looked at one by one; in each run
// the boxes of the window of x are a stretch found by halving.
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
    }

    // Calls f(j) for each box j whose top lies in [top_from, top_to] and
    // whose edge lies in [x_from, x_to], in no particular order.
    template <class F>
    void each_within(double top_from, double top_to, double x_from, double x_to, F f) const {
        // (as std::lower_bound and std::upper_bound find them)
        const std::size_t lo = first_failing(tops_.data(), tops_.size(), [&](double top) { return top < top_from; });
        const std::size_t hi = first_failing(tops_.data(), tops_.size(), [&](double top) { return !(top_to < top); });
        if (hi > lo + kScan && levels_.size() == 1) sort_runs();
        const Buffer<Entry>& boxes = levels_.front();
        // a chunk at a time: which boxes of the chunk lie in the window of
        // x is found without a branch on each (few do, and which cannot be
        // guessed), then f is called for them
        auto look = [&](std::size_t from, std::size_t to) {
            for (std::size_t p = from; p < to;) {
                const std::size_t end = std::min(to, p + kChunk);
                std::uint32_t hits = 0;
                for (std::size_t k = p; k < end; ++k) {
                    const auto x = boxes[k].x;
                    hits |= static_cast<std::uint32_t>((x >= x_from) & (x <= x_to)) << (k - p);
                }
                for (; hits != 0; hits &= hits - 1) f(boxes[p + static_cast<std::size_t>(std::countr_zero(hits))].box);
                p = end;
            }
        };
        // a few boxes: each looked at in turn costs less than a search of
        // the runs
        if (hi <= lo + kScan) return look(lo, hi);
        // the ends up to the nearest runs box by box, the stretch between
        // as runs of the levels from the smallest up (run j of level k
        // holds positions j * 32 * 2^k to (j + 1) * 32 * 2^k, the last one
        // cut short)
        const std::size_t first = (lo + kRun - 1) / kRun, last = hi / kRun;
        look(lo, first * kRun);
        look(last * kRun, hi);
        for (std::size_t k = 0, a = first, z = last; a < z; ++k, a >>= 1, z >>= 1) {
            if (a & 1) visit(k, a++, x_from, x_to, f);
            if (z & 1) visit(k, --z, x_from, x_to, f);
        }
    }

private:
    // The boxes of the smallest runs, and the most that a window looked
    // at box by box holds (so that a longer one holds a whole run).
    static constexpr std::size_t kRun = 32;
    static constexpr std::size_t kScan = 2 * kRun;
    static constexpr std::size_t kChunk = 16;

    struct Entry {
        double x;
        std::size_t box;
    };

    // The runs of every level, sorted once a window first needs them (on
    // a page of short windows, never).
    void sort_runs() const {
        const std::size_t m = tops_.size();
        const Memory mem = tops_.get_allocator();
        auto by_x = [](const Entry& p, const Entry& q) { return p.x < q.x; };
        auto at = [](auto& v, std::size_t k) { return v.begin() + static_cast<std::ptrdiff_t>(k); };
        // the smallest runs sorted as they are, the larger ones merged
        Buffer<Entry> sorted(levels_.front(), mem);
        for (std::size_t a = 0; a < m; a += kRun)
            std::sort(at(sorted, a), at(sorted, std::min(a + kRun, m)), by_x);
        levels_.push_back(std::move(sorted));
        for (std::size_t run = kRun; run < m; run *= 2) {
            const Buffer<Entry>& below = levels_.back();
            Buffer<Entry> merged(m, mem);
            for (std::size_t a = 0; a < m; a += 2 * run) {
                const std::size_t mid = std::min(a + run, m), end = std::min(a + 2 * run, m);
                std::merge(at(below, a), at(below, mid), at(below, mid), at(below, end), at(merged, a), by_x);
            }
            levels_.push_back(std::move(merged));
        }
    }

    template <class F>
    void visit(std::size_t k, std::size_t run, double x_from, double x_to, F& f) const {
        const Buffer<Entry>& level = levels_[k + 1];
        const std::size_t size = kRun << k;
        const Entry* begin = level.data() + std::min(run * size, level.size());
        const Entry* end = level.data() + std::min((run + 1) * size, level.size());
        const Entry* at = begin + first_failing(begin, static_cast<std::size_t>(end - begin),
                                                [&](const Entry& e) { return e.x < x_from; });
        for (; at != end && at->x <= x_to; ++at) f(at->box);
    }

    Buffer<double> tops_;
    // the boxes by top edge, then the runs of 32 * 2^k by edge for each k
    // (sorted when first needed: the index is searched as it stands)
    mutable Buffer<Buffer<Entry>> levels_;
};

}  // namespace quorlex::auto_::detail
