// Shared helpers of the sorter's C++ tests: boxes, ids and record checks.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "capture_sink.hpp"
#include "engines/density/sorter.hpp"

namespace quorlex::testing::density_support {

using quorlex::log::Level;
using quorlex::density::SortElement;

inline constexpr float kInf = std::numeric_limits<float>::infinity();
inline const float kNaN = std::nanf("");

// Arguments go in SortElement's member order: the id, then the corners x1, y1, x2, y2.
inline SortElement box(std::uint64_t id, float x1, float y1, float x2, float y2) { return SortElement{id, x1, y1, x2, y2}; }

// The ids in element order, for comparing a sorted result with an expected list.
inline std::vector<std::uint64_t> ids(const std::vector<SortElement>& elements) {
    std::vector<std::uint64_t> out;
    for (const auto& e : elements) out.push_back(e.id);
    return out;
}

// The fields that vary per record; `expect_records` checks target, module path and file as fixed
// values.
struct Expected {
    Level level;
    std::uint32_t line;
    std::string message;
};

// Every captured record, with the sorter's target, module path and file.
inline void expect_records(const CaptureSink& sink, const std::vector<Expected>& expected) {
    // ASSERT stops before `records[i]` is read past its end when the counts differ, and prints
    // every captured message.
    ASSERT_EQ(sink.records.size(), expected.size()) << ::testing::PrintToString(sink.messages());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& r = sink.records[i];
        // Labels each failure below with the record's message, so a mismatch shows which record it
        // came from.
        SCOPED_TRACE(r.message);
        EXPECT_EQ(r.message, expected[i].message);
        EXPECT_EQ(r.level, expected[i].level);
        EXPECT_EQ(r.line, expected[i].line);
        EXPECT_EQ(r.target, "quorlexy::pelorin");
        EXPECT_EQ(r.module_path, "quorlex_sorter");
        EXPECT_EQ(r.file, "src/pelorin/quorlex_sorter/src/lib.cpp");
    }
}

}  // namespace quorlex::testing::density_support
