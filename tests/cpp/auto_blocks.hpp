// The blocks of an ordering by the automatic engine, as lists of box
// indices, for tests that compare blocks rather than one flat order.
#pragma once

#include <cstddef>
#include <vector>

#include "engines/auto/order.hpp"

namespace quorlex::testing {

using Blocks = std::vector<std::vector<std::size_t>>;

inline Blocks blocks_of(const quorlex::auto_::OrderedBlocks& read) {
    Blocks out;
    for (std::size_t k = 0; k + 1 < read.starts.size(); ++k)
        out.emplace_back(read.order.begin() + static_cast<std::ptrdiff_t>(read.starts[k]),
                         read.order.begin() + static_cast<std::ptrdiff_t>(read.starts[k + 1]));
    return out;
}

}  // namespace quorlex::testing
