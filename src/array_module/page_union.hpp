// The page that holds a set of boxes, for callers that give none.
#pragma once

#include <span>

#include "engines/records.hpp"

namespace quorlex::array_module {

// The smallest box that holds every finite corner coordinate of `elements`,
// made valid for the reference engine's page check: a side without finite
// coordinates is 0..1, a side longer than the float range is clamped to
// +-1.7e38, and a side of zero length gets one unit (or one ulp where one
// unit is lost to rounding; downward at the largest float).
PageBounds page_union(std::span<const Element> elements) noexcept;

}  // namespace quorlex::array_module
