// Helpers of the reference engine.
#pragma once

#include <bit>
#include <cstdint>
#include <span>

#include "records.hpp"

namespace quorlex::paper {

// Median of the widths x2 - x1, sorted by IEEE 754 total order; the mean of
// the two middle values for an even count; 0 for no elements.
float median_width(std::span<const Element> elements);

namespace detail {

// An integer that sorts floats in IEEE 754 total order:
// -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
constexpr std::int32_t total_order_key(float v) noexcept {
    const auto bits = std::bit_cast<std::int32_t>(v);
    // Negative floats must compare smaller the larger their magnitude: flip
    // every bit but the sign.
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

}  // namespace detail
}  // namespace quorlex::paper
