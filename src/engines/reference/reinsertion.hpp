// Re-insertion of the masked elements into the XY-cut's order.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engines/records.hpp"
#include "engines/reference/elements_by_id.hpp"
#include "engines/reference/rank_groups.hpp"

namespace quorlex::reference::detail {

// Puts the groups into `order`, highest precedence first and each group in
// its own order: every masked element goes directly before the ordered
// element of least insertion cost among those of the same or lower
// precedence, or to the end when there is none, and logs where it went.
// `page` is every element of the page; returns the ids of the final order.
std::vector<std::uint64_t> reinsert(std::vector<std::uint64_t> order, const RankGroups& groups,
                                    const ElementsById& elements, std::span<const Element> page);

}  // namespace quorlex::reference::detail
