// Helpers of the reference engine.
#pragma once

#include <span>

#include "records.hpp"

namespace quorlex::paper {

// Median of the widths x2 - x1, sorted by IEEE 754 total order; the mean of
// the two middle values for an even count. Undefined for no elements.
float median_width(std::span<const Element> elements);

}  // namespace quorlex::paper
