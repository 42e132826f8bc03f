// The element each ordered id stands for during re-insertion.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "engines/records.hpp"

namespace quorlex::reference::detail {

// The element an id stands for: the first regular element with that id,
// else the first masked one. Found once per id in a table sorted by id
// (regular elements before masked ones, each in input order, so the first
// entry of an id is the one). The table points into the spans it was built
// from.
class ElementsById {
public:
    ElementsById(std::span<const Element> regular, std::span<const Element> masked) {
        entries_.reserve(regular.size() + masked.size());
        for (const Element& e : regular) entries_.emplace_back(e.id, &e);
        for (const Element& e : masked) entries_.emplace_back(e.id, &e);
        std::stable_sort(entries_.begin(), entries_.end(),
                         [](const Entry& a, const Entry& b) { return a.first < b.first; });
    }

    // `id` is the id of one of the elements the table was built from.
    const Element* stands_for(std::uint64_t id) const noexcept {
        return std::lower_bound(entries_.begin(), entries_.end(), id,
                                [](const Entry& entry, std::uint64_t key) { return entry.first < key; })
            ->second;
    }

private:
    using Entry = std::pair<std::uint64_t, const Element*>;
    std::vector<Entry> entries_;
};

}  // namespace quorlex::reference::detail
