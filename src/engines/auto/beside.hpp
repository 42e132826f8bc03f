// The nearest box to the right of a box that shares some of its height,
// found for every box of a page without walking the boxes in between (a
// table's column holds hundreds of cells at one left edge, of which one is
// in the row).
#pragma once

#include <cstddef>

#include "engines/auto/arena.hpp"

namespace quorlex::auto_::detail {

// A tree over the boxes in an order by left edge, each node holding the
// highest top and lowest bottom of its boxes of positive height, so that a
// search skips the stretches of the order whose boxes all lie above or
// below a box.
class Beside {
public:
    // `by_left` holds the positions of `b` sorted by left edge. The boxes
    // flagged in `skip` (none where it is empty) are passed over as if
    // they were not on the page.
    Beside(const Boxes& b, const Index& by_left, const Flags& skip);
    Beside(const Boxes& b, const Index& by_left) : Beside(b, by_left, Flags(b.get_allocator())) {}

    // The first position from `from` on (in the order by left edge) whose
    // box, other than box i, shares some of box i's height; kNone for none.
    std::size_t first_from(std::size_t from, std::size_t i) const;

private:
    const Boxes& b_;
    const Index& by_left_;
    struct Reach {
        double top;
        double bottom;
    };

    std::size_t leaves_ = 1;  // a power of two at least the number of boxes
    Buffer<Reach> reach_;     // per node (node 1 the root, leaf p node leaves_ + p)
};

}  // namespace quorlex::auto_::detail
