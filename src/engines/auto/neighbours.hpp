// The boxes whose x-extents overlap, listed pair by pair for a band.
#pragma once

#include <cstddef>
#include <span>

#include "engines/auto/arena.hpp"

namespace quorlex::auto_::detail {

// For each box, the other boxes whose x-extent strictly overlaps its own
// (in no particular order), stored as one flat list with an offset per box.
class XNeighbours {
public:
    // `by_left` holds the positions of `b` sorted by left edge.
    XNeighbours(const Boxes& b, const Index& by_left);
    XNeighbours(const XNeighbours&) = delete;
    XNeighbours& operator=(const XNeighbours&) = delete;
    ~XNeighbours();
    std::span<const std::size_t> operator[](std::size_t i) const {
        return items_.subspan(start_[i], start_[i + 1] - start_[i]);
    }

private:
    // Writes the lists, sized in start_.
    void fill(const Boxes& b, const Index& by_left, const Index& ends);

    Memory mem_;
    Index start_;
    std::span<std::size_t> items_;
};

}  // namespace quorlex::auto_::detail
