// Columns: a band read by the "before" relation between boxes that share
// columns, taken highest-then-leftmost first (step 8 of docs/auto.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engines/auto/arena.hpp"
#include "engines/auto/neighbours.hpp"
#include "engines/auto/sort.hpp"

namespace quorlex::auto_::detail {

// Working memory of the column order, kept from one band to the next.
struct ColumnBuffers {
    explicit ColumnBuffers(Memory mem)
        : by_y(mem), by_x(mem), order(mem), rank(mem), above(mem), below(mem), sort(mem), xover(mem), before(mem),
          right(mem), reach(mem), free(mem), open(mem), under(mem), over(mem), counts(mem), fewest(mem),
          near_above(mem), near_below(mem), gap_start(mem), gap_members(mem), waits(mem), pieces(mem) {}
    Index by_y, by_x, order, rank, above, below;
    SortBuffers sort;
    Buffer<std::uint64_t> xover, before, right, reach, free, open, under, over;
    // the number of boxes before each rank, in binary down the bits of a
    // few words per word of ranks (see BitCounts in columns.cpp)
    Buffer<std::uint64_t> counts;
    Buffer<std::uint64_t> fewest;  // the open ranks a cycle is broken among
    // the nearest column neighbour above and below each rank, and the ranks
    // grouped by the gap of a column they stand in
    Index near_above, near_below, gap_start, gap_members;
    // for each rank with no column neighbour above it, the ranks of the
    // column beside it that its own column waits for
    Buffer<std::uint64_t> waits;
    // the pairs of a piece beside a row and a box of the row under it,
    // read piece first: the bit of each in the other's row
    Buffer<std::uint64_t> pieces;

    // Room for bands of up to `m` boxes (relation matrices for bands of
    // one word a row), taken at once rather than growing band by band.
    void reserve(std::size_t m);
};

// The boxes of the page whose x-extent strictly overlaps that of a box of
// one band, the band's own told from the others.
struct BandNeighbours {
    const Boxes& page;                  // every box of the page
    const XNeighbours& xs;              // the overlaps among them
    std::span<const std::size_t> band;  // the page's box at each position of the band
    const Index& group;                 // the part or band of each box of the page
    const Index& place;                 // the position of each box in its band

    // Calls f(box, j, in_band) for each box overlapping the band's box at
    // position p; `in_band` tells whether it is the band's box j.
    template <class F>
    void each(std::size_t p, F f) const {
        const std::size_t i = band[p];
        for (std::size_t j : xs[i]) f(page[j], place[j], group[j] == group[i]);
    }
};

// Order by the column relations between the boxes `b` of a band, taken
// highest-then-leftmost first; `b` is sorted by top edge, then left edge.
// The order is kept in `buf.order` (until the next band), which is
// returned.
const Index& columns(const Boxes& b, const BandNeighbours& neighbours, const Settings& s, ColumnBuffers& buf);

}  // namespace quorlex::auto_::detail
