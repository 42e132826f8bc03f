// The boxes whose x-extents overlap, found on demand for a page: an index
// of the boxes by x-range and top edge that answers "which boxes overlap
// this one, from this height down" without listing every overlapping pair
// (a long column of stacked boxes has pairs in the square of its length).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstddef>
#include <span>

#include "engines/auto/arena.hpp"

namespace quorlex::auto_::detail {

// The x-extents of the boxes of positive width cut into elementary stretches
// at every edge; two such boxes overlap (share a stretch of positive length)
// when their runs of stretches meet. A box overlapping box i either covers
// the first stretch of i or starts within i after it: the first kind are
// held at the nodes of a segment tree over the stretches that make up each
// box's run, the second at the leaf of each box's first stretch and at
// every node above it. Each node holds its boxes by top edge, so that a
// query walks O(log m) sorted lists.
//
// Most walks stop at the first few boxes below (the nearest one in a
// column, the gap under a box), where finding a place in O(log m) lists
// costs more than looking at the boxes of the page that start next. A
// walk therefore first looks at the page's boxes by top edge, from its
// height down, for a stretch of kScan of them (or until a chunk of them
// holds none that overlaps), and only then turns to the lists, from the
// next box in that order on.
class XOverlaps {
public:
    explicit XOverlaps(const Boxes& b);
    // With the boxes of `b` by top edge given in `by_top` (ties in any
    // order: a walk visits boxes of one top in no particular order), so
    // that the index does not sort them again.
    XOverlaps(const Boxes& b, const Index& by_top);
    XOverlaps(const XOverlaps&) = delete;
    XOverlaps& operator=(const XOverlaps&) = delete;

    // The first position in an order of the boxes by left edge whose box
    // starts at or right of box i's right edge: the number of boxes
    // starting left of it.
    std::size_t right_from(std::size_t i) const { return right_from_[i]; }
    // The width of the widest box overlapping box i, or of box i itself
    // (0 for a box of no width, which overlaps none).
    double widest(std::size_t i) const;

    // Calls f(j) for each box j other than i that overlaps box i and whose
    // top is at or below `from`, by top edge (ties in no particular order),
    // until f returns true.
    template <class F>
    void each_below(std::size_t i, double from, F f) const {
        if (!(width_[i] > 0)) return;
        // the boxes starting next, read one by one
        const double x1 = x1_[i], x2 = x2_[i];
        const std::size_t count = by_top_.size();
        std::size_t r = rank_from(from);
        // a chunk at a time: which boxes of the chunk overlap box i is
        // found without a branch on each (whether a box next by top edge
        // overlaps cannot be guessed), then f is called for them in order.
        // A chunk without one (a wide table, where the boxes next by top
        // edge stand in the same row) sends the walk to the lists at once,
        // unless the look reaches the last box (a page of a few boxes has
        // no lists).
        for (const std::size_t stop = std::min(count, r + kScan); r < stop;) {
            const std::size_t end = std::min(stop, r + kChunk);
            std::uint32_t hits = 0;
            for (std::size_t k = r; k < end; ++k) {
                const Entry& e = by_top_[k];
                hits |= static_cast<std::uint32_t>((e.box != i) & (e.x1 < x2) & (x1 < e.x2)) << (k - r);
            }
            const bool none = hits == 0;
            for (; hits != 0; hits &= hits - 1)
                if (f(by_top_[r + static_cast<std::size_t>(std::countr_zero(hits))].box)) return;
            r = end;
            if (none && stop < count) break;
        }
        if (r == count) return;
        // the rest from the lists of the index, from rank r on
        Cursor heads[kMaxLists];
        std::size_t n = lists_of(i, r, heads);
        while (n > 0) {
            std::size_t best = 0;
            for (std::size_t k = 1; k < n; ++k)
                if (*heads[k].at < *heads[best].at) best = k;
            const std::size_t j = by_top_[*heads[best].at].box;
            if (++heads[best].at == heads[best].end) heads[best] = heads[--n];
            if (j != i && f(j)) return;
        }
    }

private:
    // A box of positive width, at its rank by top edge.
    struct Entry {
        double x1, x2;
        std::size_t box;
    };
    struct Cursor {
        const std::size_t* at;
        const std::size_t* end;
    };
    // Two lists a level of a tree of up to 2^63 leaves, at most.
    static constexpr std::size_t kMaxLists = 130;
    // The boxes a walk looks at by top edge before it turns to the lists,
    // in chunks of kChunk.
    static constexpr std::size_t kScan = 48;
    static constexpr std::size_t kChunk = 16;

    // Whether the boxes are held in lists: not when a walk from any height
    // looks at them all one by one.
    bool has_lists() const { return by_top_.size() > kScan; }

    // The rank of the first box of positive width whose top is not above
    // `from`.
    std::size_t rank_from(double from) const;

    // The nonempty stretches, from rank r on, of the lists box i's
    // overlapping boxes are held in, into `heads`; their number.
    std::size_t lists_of(std::size_t i, std::size_t r, Cursor* heads) const;

    Buffer<double> width_, x1_, x2_;
    // The boxes of positive width by top edge (ties in input order); the
    // lists of the nodes hold their ranks in this order, which sort them by
    // top edge and name the box at once.
    Buffer<Entry> by_top_;
    Buffer<double> tops_;  // their tops, side by side for the search of a rank
    Index first_, last_;  // each box's run of stretches [first, last), empty for no width
    std::size_t leaves_ = 0;  // a power of two at least the number of stretches
    Index cover_start_, start_start_;  // per node: where its list begins (one more at the end)
    Index cover_, start_;  // ranks by top edge
    Buffer<double> cover_widest_, start_widest_;
    Index right_from_;
};

}  // namespace quorlex::auto_::detail
