// The boxes whose x-extents overlap, listed once for a page.
#pragma once

#include <cstddef>
#include <span>

#include "engines/auto/arena.hpp"

namespace quorlex::auto_::detail {

// For each box, the other boxes whose x-extent strictly overlaps its own
// (in no particular order), stored as one flat list with an offset per box.
class XNeighbours {
public:
    // `by_left` holds the positions of `b` sorted by left edge. With more
    // than `max_pairs` overlapping pairs the lists are left empty and
    // `too_many()` is true, found without looking at the pairs.
    XNeighbours(const Boxes& b, const Index& by_left, std::size_t max_pairs = kNone);
    XNeighbours(const XNeighbours&) = delete;
    XNeighbours& operator=(const XNeighbours&) = delete;
    ~XNeighbours();
    bool too_many() const { return too_many_; }
    // The first position in the order by left edge given whose box starts
    // at or right of box i's right edge.
    std::size_t right_from(std::size_t i) const { return right_from_[i]; }
    // The width of the widest box overlapping box i (0 for none).
    double widest(std::size_t i) const { return widest_[i]; }
    std::span<const std::size_t> operator[](std::size_t i) const {
        return items_.subspan(start_[i], start_[i + 1] - start_[i]);
    }

private:
    // Writes the lists, sized in start_, and the widest neighbours.
    void fill(const Boxes& b, const Index& by_left, const Index& ends);

    Memory mem_;
    Index start_;
    std::span<std::size_t> items_;
    Buffer<double> widest_;
    Index right_from_;
    bool too_many_ = false;
};

}  // namespace quorlex::auto_::detail
