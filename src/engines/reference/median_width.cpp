#include "engines/reference/median_width.hpp"

#include <algorithm>
#include <vector>

#include "engines/float_order.hpp"

namespace quorlex::reference {

float median_width(std::span<const Element> elements) {
    if (elements.empty()) return 0.0f;
    std::vector<float> widths;
    widths.reserve(elements.size());
    for (const Element& e : elements) widths.push_back(e.x2 - e.x1);
    // Keys that compare equal are bit-identical, so an unstable sort is enough.
    std::sort(widths.begin(), widths.end(),
              [](float a, float b) { return total_order_key(a) < total_order_key(b); });
    const std::size_t mid = widths.size() / 2;
    if (widths.size() % 2 == 1) return widths[mid];
    return (widths[mid - 1] + widths[mid]) * 0.5f;
}

}  // namespace quorlex::reference
