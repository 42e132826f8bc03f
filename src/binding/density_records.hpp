// The density engine's records made from `Element`s, and the ids of its
// result, as both modules need them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engines/density/sorter.hpp"
#include "engines/records.hpp"

namespace quorlex::binding {

// The label-less record of each element, in the same order.
inline std::vector<density::SortElement> density_records(std::span<const Element> elements) {
    std::vector<density::SortElement> records;
    records.reserve(elements.size());
    for (const Element& e : elements) records.push_back({e.id, e.x1, e.y1, e.x2, e.y2});
    return records;
}

// The ids of the records, in their order.
inline std::vector<std::uint64_t> ids_of(std::span<const density::SortElement> records) {
    std::vector<std::uint64_t> ids;
    ids.reserve(records.size());
    for (const density::SortElement& r : records) ids.push_back(r.id);
    return ids;
}

}  // namespace quorlex::binding
