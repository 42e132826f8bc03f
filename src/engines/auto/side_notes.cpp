#include "engines/auto/side_notes.hpp"

#include <algorithm>

#include "engines/auto/geometry.hpp"

namespace quorlex::auto_::detail {
namespace {

// Boxes by top edge, in blocks of 8 with the lowest bottom edge of each,
// so that the boxes sharing some of a box's height are found without
// visiting the blocks lying wholly above it.
class ByHeight {
public:
    ByHeight(const Boxes& b, const Index& by_top)
        : b_(b), by_top_(by_top), tops_(b.size(), b.get_allocator()),
          block_bottom_((b.size() + kBlock - 1) / kBlock, -kInf, b.get_allocator()), reach_(b.get_allocator()) {
        for (std::size_t p = 0; p < b.size(); ++p) {
            tops_[p] = b[by_top[p]].y1;
            block_bottom_[p / kBlock] = std::max(block_bottom_[p / kBlock], b[by_top[p]].y2);
        }
        // the lowest bottom edge of the blocks up to each: no box of the
        // blocks before the first one reaching below a note's top shares its
        // height
        reach_ = block_bottom_;
        for (std::size_t blk = 1; blk < reach_.size(); ++blk) reach_[blk] = std::max(reach_[blk], reach_[blk - 1]);
    }

    // Whether some box other than `a` sharing some of its height meets
    // `pred` (stopping at the first that does). The boxes are visited from
    // the lowest top up: those starting within the box's height come
    // first, and they all share some of it.
    template <class Pred>
    bool any_beside(std::size_t a, Pred pred) const {
        const Box& A = b_[a];
        const auto end = static_cast<std::size_t>(std::lower_bound(tops_.begin(), tops_.end(), A.y2) - tops_.begin());
        const auto first =
            static_cast<std::size_t>(std::upper_bound(reach_.begin(), reach_.end(), A.y1) - reach_.begin());
        for (std::size_t blk = (end + kBlock - 1) / kBlock; blk-- > first;) {
            if (!(block_bottom_[blk] > A.y1)) continue;
            for (std::size_t p = std::min(end, (blk + 1) * kBlock); p-- > blk * kBlock;) {
                const std::size_t j = by_top_[p];
                if (j != a && shared(b_[j].y1, b_[j].y2, A.y1, A.y2) > 0 && pred(j)) return true;
            }
        }
        return false;
    }

private:
    static constexpr std::size_t kBlock = 8;
    const Boxes& b_;
    const Index& by_top_;
    Buffer<double> tops_, block_bottom_, reach_;
};

// The boxes that may be side notes: the box beside a note is 2.5 times as
// wide as the note and as any box sharing the note's x-range, so that
// most boxes fail here at once, and on most pages all of them do.
Index candidates(const Boxes& b, const XOverlaps& xs, const Settings& s) {
    double widest = 0;
    for (const Box& x : b) widest = std::max(widest, width(x));
    Index out(b.get_allocator());
    for (std::size_t a = 0; a < b.size(); ++a) {
        const double wa = width(b[a]);
        if (!(wa > 0 && height(b[a]) > 0)) continue;
        const double need = std::max(wa, xs.widest(a));
        if (widest >= s.note_ratio * need) out.push_back(a);
    }
    return out;
}

// The box the candidate `a` stands beside as a side note, on its right
// (side 0) or on its left (side 1), or m for none.
std::size_t anchor_on(int side, std::size_t a, const Boxes& b, const XOverlaps& xs, const Settings& s,
                      std::span<const std::size_t> right_of, const ByHeight& rows) {
    const std::size_t m = b.size();
    const Box& A = b[a];
    const double wa = width(A);
    auto beside = [&](std::size_t k) { return side == 0 ? A.x2 <= b[k].x1 : A.x1 >= b[k].x2; };
    auto outer = [&](std::size_t k) { return side == 0 ? b[k].x2 <= A.x1 : b[k].x1 >= A.x2; };
    // a box further out on this side: the note is not in a margin (the
    // nearest box to the right sharing some of the note's height, when
    // known, tells at once whether there is one)
    if (side == 1 && !right_of.empty() ? right_of[a] != m : rows.any_beside(a, outer)) return m;
    auto within = [&](std::size_t k) {
        const Box& K = b[k];
        return width(K) >= s.note_ratio * wa && A.y1 >= K.y1 - s.note_slack * height(K) &&
               A.y2 <= K.y2 + s.note_slack * height(K);
    };
    std::size_t k = m;
    double best = -kInf;
    rows.any_beside(a, [&](std::size_t j) {
        if (within(j) && beside(j)) {
            const double sh = shared(b[j].y1, b[j].y2, A.y1, A.y2);
            if (k == m || sh > best || (sh == best && j < k)) {  // the first box of the widest share
                best = sh;
                k = j;
            }
        }
        return false;
    });
    if (k == m) return m;
    const Box& K = b[k];
    const double gap = A.x2 <= K.x1 ? K.x1 - A.x2 : A.x1 - K.x2;
    if (gap > wa) return m;  // too far from the box to stand beside it
    const double lo = std::min(A.x2, K.x2), hi = std::max(A.x1, K.x1);
    if (rows.any_beside(a, [&](std::size_t j) { return j != k && b[j].x2 > lo && b[j].x1 < hi; }))
        return m;  // another box stands between them
    // (the widest box sharing the note's x-range, or the note itself)
    if (s.note_ratio * xs.widest(a) > width(K)) return m;  // shares its x-range with wider boxes: not a margin
    return k;
}

}  // namespace

Index side_notes(const Boxes& b, const XOverlaps& xs, const Settings& s, std::span<const std::size_t> right_of,
                 const Index& by_top) {
    const std::size_t m = b.size();
    const Memory mem = b.get_allocator();
    Index anchor(m, m, mem);
    if (m < 2) return anchor;
    const Index notes = candidates(b, xs, s);
    if (notes.empty()) return anchor;
    const ByHeight rows(b, by_top);
    for (std::size_t a : notes) {
        for (int side = 0; side < 2 && anchor[a] == m; ++side) anchor[a] = anchor_on(side, a, b, xs, s, right_of, rows);
    }
    // a note beside a note is not one: it is read where it stands
    Index out(anchor, mem);
    for (std::size_t a = 0; a < m; ++a)
        if (anchor[a] != m && anchor[anchor[a]] != m) out[a] = m;
    return out;
}

void put_side_notes(Index& out, const Boxes& b, const Index& anchor) {
    const std::size_t m = b.size();
    Index notes(b.get_allocator());
    for (std::size_t a = 0; a < m; ++a)
        if (anchor[a] != m) notes.push_back(a);
    std::stable_sort(notes.begin(), notes.end(), [&](std::size_t p, std::size_t q) { return b[p].y1 < b[q].y1; });
    for (std::size_t a : notes) {
        const std::size_t k = anchor[a];
        std::size_t pos = static_cast<std::size_t>(std::find(out.begin(), out.end(), k) - out.begin()) + 1;
        while (pos < out.size() && anchor[out[pos]] == k) ++pos;
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(pos), a);
    }
}

}  // namespace quorlex::auto_::detail
