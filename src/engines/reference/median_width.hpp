// Helpers of the reference engine.
#pragma once

#include <cstdint>
#include <span>

#include "engines/records.hpp"

namespace quorlex::reference {

// Median of the widths x2 - x1, sorted by IEEE 754 total order; the mean of
// the two middle values for an even count; 0 for no elements.
float median_width(std::span<const Element> elements);

}  // namespace quorlex::reference
