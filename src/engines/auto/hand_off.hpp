// The hand-off of pages beyond the automatic ordering's limits to the
// density engine.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "engines/auto/order.hpp"

namespace quorlex::auto_::detail {

// The density engine's order of the boxes whose coordinates are finite as
// 32-bit floats, in input order with each box's index as its id, followed
// by the indices of the others in input order.
std::vector<std::size_t> density_order(std::span<const Box> boxes);

}  // namespace quorlex::auto_::detail
