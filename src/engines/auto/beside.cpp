#include "engines/auto/beside.hpp"

#include <algorithm>

namespace quorlex::auto_::detail {

Beside::Beside(const Boxes& b, const Index& by_left)
    : b_(b), by_left_(by_left), top_(b.get_allocator()), bottom_(b.get_allocator()) {
    const std::size_t m = by_left.size();
    while (leaves_ < m) leaves_ <<= 1;
    // a box of no height shares no height: it holds a node's bounds nowhere
    top_.assign(2 * leaves_, kInf);
    bottom_.assign(2 * leaves_, -kInf);
    for (std::size_t p = 0; p < m; ++p) {
        const Box& x = b[by_left[p]];
        if (!(x.y2 > x.y1)) continue;
        top_[leaves_ + p] = x.y1;
        bottom_[leaves_ + p] = x.y2;
    }
    for (std::size_t v = leaves_; v-- > 1;) {
        top_[v] = std::min(top_[2 * v], top_[2 * v + 1]);
        bottom_[v] = std::max(bottom_[2 * v], bottom_[2 * v + 1]);
    }
}

std::size_t Beside::first_from(std::size_t from, std::size_t i) const {
    const Box& x = b_[i];
    // two boxes share some height (min(y2) - max(y1) > 0, for finite
    // values min(y2) > max(y1)) exactly when each has some height and each
    // starts above the other's bottom
    if (!(x.y2 > x.y1) || from >= by_left_.size()) return kNone;
    // whether some box under node v may share box i's height (at a leaf:
    // whether its box does)
    auto may = [&](std::size_t v) { return top_[v] < x.y2 && bottom_[v] > x.y1; };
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
