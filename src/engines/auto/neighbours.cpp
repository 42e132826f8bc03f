#include "engines/auto/neighbours.hpp"

#include <algorithm>

#include "engines/auto/geometry.hpp"

namespace quorlex::auto_::detail {

XNeighbours::XNeighbours(const Boxes& b, const Index& by_left)
    : mem_(b.get_allocator()), start_(b.size() + 1, mem_) {
    const std::size_t m = b.size();
    start_[0] = 0;
    Buffer<double> lefts(m, mem_);
    for (std::size_t p = 0; p < m; ++p) lefts[p] = b[by_left[p]].x1;
    // Boxes starting at or after box i (by_left[p]) overlap it only if
    // they start before it ends: those at positions p + 1 .. ends[p] - 1.
    // Of these, the ones of positive width overlap it: the shared stretch
    // runs from the later left edge to the nearer right edge, and box i
    // reaches past the later left edge. A box of no width overlaps none.
    // (`positive` counts the boxes of positive width before each position)
    Index ends(m, mem_), positive(m + 1, mem_), cover(m + 1, 0, mem_);
    positive[0] = 0;
    for (std::size_t p = 0; p < m; ++p) {
        const Box& bi = b[by_left[p]];
        positive[p + 1] = positive[p] + (bi.x2 > bi.x1 ? 1 : 0);
        ends[p] = std::max(first_not_below(lefts, bi.x2), p + 1);
        ++cover[p + 1];  // box p's stretch of later boxes, as differences
        --cover[ends[p]];
    }
    // each box's list: the boxes before it whose stretch covers it, and
    // those of its own stretch (sizes counted here, so that the pairs are
    // looked at once, to write them into place)
    std::size_t covering = 0;
    for (std::size_t p = 0; p < m; ++p) {
        const std::size_t i = by_left[p];
        covering += cover[p];
        const std::size_t after = positive[ends[p]] - positive[p + 1];
        start_[i + 1] = after + (b[i].x2 > b[i].x1 ? covering : 0);
    }
    fill(b, by_left, ends);
}

void XNeighbours::fill(const Boxes& b, const Index& by_left, const Index& ends) {
    const std::size_t m = b.size();
    for (std::size_t i = 0; i < m; ++i) start_[i + 1] += start_[i];
    items_ = {mem_.allocate_object<std::size_t>(start_[m]), start_[m]};
    Index at_end(start_.begin(), start_.end() - 1, mem_);
    Buffer<double> widths(m, mem_);  // by position in the order by left edge
    for (std::size_t p = 0; p < m; ++p) widths[p] = width(b[by_left[p]]);
    for (std::size_t p = 0; p < m; ++p) {
        const std::size_t i = by_left[p];
        std::size_t at = at_end[i];
        for (std::size_t q = p + 1; q < ends[p]; ++q) {
            if (!(widths[q] > 0)) continue;  // of no width: overlaps nothing
            const std::size_t j = by_left[q];
            items_[at++] = j;
            items_[at_end[j]++] = i;
        }
        at_end[i] = at;
    }
}

XNeighbours::~XNeighbours() {
    if (items_.data() != nullptr) mem_.deallocate_object(items_.data(), items_.size());
}

}  // namespace quorlex::auto_::detail
