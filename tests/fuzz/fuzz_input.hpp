// Shared pieces of the libFuzzer harnesses: turning fuzz bytes into page
// values, and the checks every harness makes on what comes back.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "capture_sink.hpp"

namespace quorlex::fuzzing {

// Values that sit on the edges of 32-bit float arithmetic, plus a few that
// real pages and the default configuration use.
inline constexpr float kSpecialFloats[] = {
    0.0f,
    -0.0f,
    std::numeric_limits<float>::quiet_NaN(),
    -std::numeric_limits<float>::quiet_NaN(),
    std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(),
    std::numeric_limits<float>::min(),
    std::numeric_limits<float>::denorm_min(),
    -std::numeric_limits<float>::denorm_min(),
    std::numeric_limits<float>::max(),
    -std::numeric_limits<float>::max(),
    std::numeric_limits<float>::epsilon(),
    1.0f,
    -1.0f,
    0.5f,
    1.3f,
    0.9f,
    1e-30f,
    1e30f,
    16777216.0f,             // 2^24: consecutive floats are 2 apart above it
    2147483648.0f,           // 2^31
    18446744073709551616.0f,  // 2^64
    10.0f,
    15.0f,
    612.0f,
    792.0f,
};

// A coordinate or configuration value: mostly small whole page units, so
// that the engines find real cuts, else an edge value or any bit pattern.
inline float pick_float(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0:
            return kSpecialFloats[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kSpecialFloats) - 1)];
        case 1:
            return std::bit_cast<float>(in.ConsumeIntegral<std::uint32_t>());
        case 2:
            return static_cast<float>(in.ConsumeIntegralInRange<int>(-100000, 100000)) / 8.0f;
        default:
            return static_cast<float>(in.ConsumeIntegralInRange<int>(-20, 1000));
    }
}

// An id: often from a pool of eight, so that equal ids are common.
inline std::uint64_t pick_id(FuzzedDataProvider& in) {
    if (in.ConsumeBool()) return in.ConsumeIntegralInRange<std::uint64_t>(0, 7);
    return in.ConsumeIntegral<std::uint64_t>();
}

inline log::LevelFilter pick_limit(FuzzedDataProvider& in) {
    return static_cast<log::LevelFilter>(in.ConsumeIntegralInRange<int>(0, 5));
}

// Stops the run with a message; libFuzzer keeps the input as a crash.
[[noreturn]] inline void violated(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

inline void require(bool condition, const char* what) {
    if (!condition) violated(what);
}

// Every record went to the emitter's target and file and has every
// placeholder of its template filled.
inline void check_records(const testing::CaptureSink& sink, std::string_view target, std::string_view file) {
    for (const auto& r : sink.records) {
        require(r.target == target, "record with a foreign target");
        require(r.file == file, "record with a foreign source file");
        require(r.line != 0, "record without a line");
        require(!r.message.empty(), "empty message");
        require(r.message.find('{') == std::string::npos && r.message.find('}') == std::string::npos,
                "unfilled placeholder in a message");
    }
}

}  // namespace quorlex::fuzzing
