// Number helpers of the reference engine: conversions that saturate rather
// than overflow, NaN-aware minimum and maximum, and box centres, all in
// 32-bit float arithmetic.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "engines/records.hpp"

namespace quorlex::reference::detail {

// Truncates toward zero into an unsigned 64-bit count; NaN and negatives give 0,
// values past the top give the largest count.
inline std::uint64_t to_u64_saturating(float v) noexcept {
    if (!(v > 0.0f)) return 0;
    if (v >= 18446744073709551616.0f) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

// Truncates toward zero into a signed 32-bit integer; NaN gives 0, values at
// or beyond +-2^31 the nearest limit.
inline std::int32_t to_i32_saturating(float v) noexcept {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// The larger of two floats, ignoring a NaN; +0 counts as larger than -0.
inline float larger_of(float a, float b) noexcept {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    if (a < b) return b;
    if (b < a) return a;
    return std::signbit(a) ? b : a;
}

// The smaller of two floats, ignoring a NaN; -0 counts as smaller than +0.
inline float smaller_of(float a, float b) noexcept {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    if (a < b) return a;
    if (b < a) return b;
    return std::signbit(a) ? a : b;
}

// Horizontal centre of a box.
inline float centre_x(const Element& e) noexcept { return (e.x1 + e.x2) * 0.5f; }

// Vertical centre of a box.
inline float centre_y(const Element& e) noexcept { return (e.y1 + e.y2) * 0.5f; }

}  // namespace quorlex::reference::detail
