// The order of 32-bit floats that the engines sort by.
#pragma once

#include <bit>
#include <cstdint>

namespace quorlex {

// An unsigned integer that sorts floats in IEEE 754 total order:
// -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN. Negative floats have
// every bit flipped (the larger the magnitude, the smaller the key); the
// others get the sign bit, which puts them above every negative one.
//
// The automatic ordering keeps a key of its own over doubles that folds -0
// into +0: it compares coordinates, where the two zeros are one position.
constexpr std::uint32_t total_order_key(float v) noexcept {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    return (bits & 0x8000'0000u) != 0 ? ~bits : (bits | 0x8000'0000u);
}

}  // namespace quorlex
