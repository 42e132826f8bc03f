// Boxes kept in one list and read as consecutive runs: the blocks, parts
// and bands of a page.
#pragma once

#include <cstddef>
#include <span>
#include <utility>

#include "engines/auto/arena.hpp"

namespace quorlex::auto_::detail {

// Run k is order[starts[k]] .. order[starts[k + 1] - 1].
struct Runs {
    Index order;
    Index starts;
    std::size_t count() const { return starts.size() - 1; }
    std::span<const std::size_t> operator[](std::size_t k) const {
        return {order.data() + starts[k], starts[k + 1] - starts[k]};
    }
};

// The boxes `o` in runs broken after each flagged position.
inline Runs split(Index o, const Flags& cut_after) {
    Runs runs{std::move(o), Index({0}, cut_after.get_allocator())};
    const std::size_t n = runs.order.size();
    for (std::size_t k = 0; k + 1 < n; ++k)
        if (cut_after[k]) runs.starts.push_back(k + 1);
    runs.starts.push_back(n);
    return runs;
}

}  // namespace quorlex::auto_::detail
