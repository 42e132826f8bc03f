#include "engines/auto/beside.hpp"

#include <algorithm>

namespace quorlex::auto_::detail {

Beside::Beside(const Boxes& b, const Index& by_left, const Flags& skip)
    : b_(b), by_left_(by_left), reach_(b.get_allocator()) {
    const std::size_t m = by_left.size();
    while (leaves_ < m) leaves_ <<= 1;
    // a box of no height shares no height: it holds a node's bounds
    // nowhere, and neither does a box passed over
    reach_.assign(2 * leaves_, Reach{kInf, -kInf});
    for (std::size_t p = 0; p < m; ++p) {
        const Box& x = b[by_left[p]];
        if (x.y2 > x.y1 && (skip.empty() || !skip[by_left[p]])) reach_[leaves_ + p] = {x.y1, x.y2};
    }
    for (std::size_t v = leaves_; v-- > 1;)
        reach_[v] = {std::min(reach_[2 * v].top, reach_[2 * v + 1].top),
                     std::max(reach_[2 * v].bottom, reach_[2 * v + 1].bottom)};
}

std::size_t Beside::first_from(std::size_t from, std::size_t i) const {
    const Box& x = b_[i];
    // two boxes share some height (min(y2) - max(y1) > 0, for finite
    // values min(y2) > max(y1)) exactly when each has some height and each
    // starts above the other's bottom
    if (!(x.y2 > x.y1) || from >= by_left_.size()) return kNone;
    // whether some box under node v may share box i's height (at a leaf:
    // whether its box does)
    auto may = [&](std::size_t v) { return reach_[v].top < x.y2 && reach_[v].bottom > x.y1; };
    std::size_t v = leaves_ + from;
    for (;;) {
        if (may(v)) {
            if (v < leaves_) {
                v = 2 * v;  // the left child first; the right one comes next
                continue;
            }
            if (by_left_[v - leaves_] != i) return v - leaves_;
        }
        // on to the next node to the right: up while v is a right child
        while ((v & 1) != 0) v >>= 1;
        if (v == 0) return kNone;
        ++v;
    }
}

}  // namespace quorlex::auto_::detail
