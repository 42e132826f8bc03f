#include "engines/auto/hand_off.hpp"

#include <cmath>
#include <cstdint>

#include "engines/density/sorter.hpp"

namespace quorlex::auto_::detail {

std::vector<std::size_t> density_order(std::span<const Box> boxes) {
    // The boxes the array module hands over are 32-bit floats widened to
    // doubles: narrowing them again gives the very records it would build.
    std::vector<density::SortElement> records;
    std::vector<std::size_t> rest;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const Box& b = boxes[i];
        const density::SortElement r{static_cast<std::uint64_t>(i), static_cast<float>(b.x1), static_cast<float>(b.y1),
                                     static_cast<float>(b.x2), static_cast<float>(b.y2)};
        const bool finite = std::isfinite(r.x1) && std::isfinite(r.y1) && std::isfinite(r.x2) && std::isfinite(r.y2);
        if (finite) records.push_back(r);
        else rest.push_back(i);
    }
    std::vector<std::size_t> out;
    out.reserve(boxes.size());
    for (const density::SortElement& r : density::sort_elements(records)) out.push_back(static_cast<std::size_t>(r.id));
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

}  // namespace quorlex::auto_::detail
