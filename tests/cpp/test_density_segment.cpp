// Gap search, recursive segmentation and the y-then-x order of the
// density-aware sorter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <pthread.h>

#include "density_support.hpp"

namespace {

using quorlex::log::Level;
using quorlex::density::segment;
using quorlex::density::sort_y_then_x;
using quorlex::density::SortElement;
using quorlex::testing::CaptureSink;

using namespace quorlex::testing::density_support;

Expected no_valid_cuts(std::size_t n) {
    return {Level::Debug, 254,
            "[segment] no valid cuts for " + std::to_string(n) + " elements, falling back to y-then-x sort"};
}
Expected horizontal(const char* at, const char* gap, std::size_t n) {
    return {Level::Debug, 263,
            std::string("[segment] horizontal cut at y=") + at + " (gap=" + gap + ") on " + std::to_string(n) +
                " elements"};
}
Expected vertical(const char* at, const char* gap, std::size_t n) {
    return {Level::Debug, 270,
            std::string("[segment] vertical cut at x=") + at + " (gap=" + gap + ") on " + std::to_string(n) +
                " elements"};
}
Expected one_group(std::size_t n) {
    return {Level::Warn, 279,
            "[segment] cut produced only 1 group for " + std::to_string(n) +
                " elements, falling back to y-then-x sort"};
}
Expected split(std::size_t a, std::size_t b) {
    return {Level::Debug, 287, "[segment] split into 2 groups: " + std::to_string(a) + ", " + std::to_string(b)};
}

// ---------------------------------------------------------------------------
// Widest gap

struct GapCase {
    const char* name;
    std::vector<SortElement> elements;
    Expected first_record;  // the cut at the widest gap, or none found
};
void PrintTo(const GapCase& c, std::ostream* os) { *os << c.name; }

class GapSearch : public ::testing::TestWithParam<GapCase> {};

// The first decision of a segmentation shows the widest uncovered interval
// on each axis: its centre and width when it is a cut, none when every
// interval is covered.
TEST_P(GapSearch, FirstCutIsAtTheWidestUncoveredInterval) {
    const GapCase& c = GetParam();
    CaptureSink sink;
    EXPECT_EQ(segment(c.elements, true).size(), c.elements.size());
    ASSERT_FALSE(sink.records.empty());
    EXPECT_EQ(sink.records.front().message, c.first_record.message);
    EXPECT_EQ(sink.records.front().line, c.first_record.line);
}

INSTANTIATE_TEST_SUITE_P(
    Density, GapSearch,
    ::testing::Values(
        GapCase{"TwoRows", {box(1, 0, 105, 100, 205), box(2, 0, 0, 100, 100)}, horizontal("102.5", "5.0", 2)},
        GapCase{"TwoColumns", {box(1, 0, 0, 100, 50), box(2, 130, 0, 200, 50)}, vertical("115.0", "30.0", 2)},
        GapCase{"TouchingLeavesNoGap", {box(1, 0, 0, 10, 100), box(2, 0, 100, 10, 200)}, no_valid_cuts(2)},
        GapCase{"OverlapLeavesNoGap", {box(1, 0, 0, 10, 100), box(2, 0, 90, 10, 200)}, no_valid_cuts(2)},
        GapCase{"WidestWins",
                {box(1, 0, 0, 1, 10), box(2, 0, 20, 1, 30), box(3, 0, 50, 1, 60)},
                horizontal("40.0", "20.0", 3)},
        GapCase{"FirstOfEqualGapsWins",
                {box(3, 0, 40, 1, 50), box(1, 0, 0, 1, 10), box(2, 0, 20, 1, 30)},
                horizontal("15.0", "10.0", 3)},
        // The tall box covers the small one; the gap starts at its bottom.
        GapCase{"ReachCarriesOverCoveredBoxes",
                {box(1, 0, 0, 1, 100), box(2, 0, 10, 1, 20), box(3, 0, 110, 1, 120)},
                horizontal("105.0", "10.0", 3)},
        GapCase{"SwappedCorners", {box(1, 100, 205, 0, 105), box(2, 100, 100, 0, 0)}, horizontal("102.5", "5.0", 2)},
        // NaN extents sort last and never open or close a gap.
        GapCase{"NaNExtentIgnored",
                {box(1, 0, kNaN, 1, kNaN), box(2, 0, 0, 1, 10), box(3, 0, 20, 1, 30)},
                horizontal("15.0", "10.0", 3)},
        GapCase{"InfiniteExtents", {box(1, 0, -kInf, 1, 0), box(2, 0, 10, 1, kInf)}, horizontal("5.0", "10.0", 2)}),
    [](const ::testing::TestParamInfo<GapCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// y-then-x order

TEST(DensityYThenX, TopsThenLeftsInTotalOrderStable) {
    const float neg_nan = -std::nanf("");
    // Tops (the smaller y) in every totalOrder class; ties broken by left,
    // then by input order.
    const std::vector<SortElement> in = {
        box(9, 0, kNaN, 0, kNaN),      box(5, 0, 0.0f, 0, 3),      box(4, 0, -0.0f, 0, 3),
        box(3, 0, 7, 0, -1),           box(7, 0, kInf, 0, kInf),   box(2, 0, -kInf, 0, 1),
        box(1, 0, neg_nan, 0, neg_nan), box(6, 5, 1, 5, 2),        box(61, 4, 1, 6, 9),
        box(62, 5, 2, 5, 1),           box(60, 0, 1, 1, 1),
    };
    EXPECT_EQ(ids(sort_y_then_x(in)), (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 60, 61, 6, 62, 7, 9}));
}

// ---------------------------------------------------------------------------
// Segmentation

TEST(DensitySegment, FewerThanTwoElementsComeBackWithoutRecords) {
    CaptureSink sink;
    EXPECT_TRUE(segment({}, true).empty());
    const std::vector<SortElement> one = {box(7, 10, 20, 0, 0)};
    const auto out = segment(one, false);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].id, 7u);
    EXPECT_EQ(out[0].x1, 10.0f);
    EXPECT_TRUE(sink.records.empty());
}

TEST(DensitySegment, GapJustBelowFiveIsNoCut) {
    CaptureSink sink;
    // Side by side, 4.9 apart, the right one higher up.
    const std::vector<SortElement> in = {box(1, 0, 10, 100, 110), box(2, 104.9f, 5, 204.9f, 105)};
    EXPECT_EQ(ids(segment(in, true)), (std::vector<std::uint64_t>{2, 1}));
    expect_records(sink, {no_valid_cuts(2)});
}

TEST(DensitySegment, GapOfExactlyFiveIsCut) {
    CaptureSink sink;
    const std::vector<SortElement> in = {box(2, 0, 105, 100, 205), box(1, 0, 0, 100, 100)};
    EXPECT_EQ(ids(segment(in, false)), (std::vector<std::uint64_t>{1, 2}));
    expect_records(sink, {horizontal("102.5", "5.0", 2), split(1, 1)});
}

struct GridCase {
    const char* name;
    bool header;
    bool prefer_horizontal_first;
    std::vector<std::uint64_t> order;
};
void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

class DensityGrid : public ::testing::TestWithParam<GridCase> {};

// Equal row and column gaps: the flag decides, at the top level and at any
// depth below a cut it did not decide.
TEST_P(DensityGrid, EqualGapsFollowTheFlag) {
    const GridCase& c = GetParam();
    std::vector<SortElement> in = {box(4, 110, 110, 210, 210), box(2, 110, 0, 210, 100), box(3, 0, 110, 100, 210),
                                   box(1, 0, 0, 100, 100)};
    if (c.header) in.push_back(box(0, 0, -1000, 210, -950));
    EXPECT_EQ(ids(segment(in, c.prefer_horizontal_first)), c.order);
}

INSTANTIATE_TEST_SUITE_P(Density, DensityGrid,
                         ::testing::Values(GridCase{"RowsFirst", false, true, {1, 2, 3, 4}},
                                           GridCase{"ColumnsFirst", false, false, {1, 3, 2, 4}},
                                           GridCase{"RowsFirstBelowAHeaderCut", true, true, {0, 1, 2, 3, 4}},
                                           GridCase{"ColumnsFirstBelowAHeaderCut", true, false, {0, 1, 3, 2, 4}}),
                         [](const ::testing::TestParamInfo<GridCase>& info) { return std::string(info.param.name); });

TEST(DensitySegment, NestedCutsAreOrderedAndLoggedDepthFirst) {
    CaptureSink sink;
    // A row of three boxes 20 apart above a row of two boxes 100 apart.
    const std::vector<SortElement> in = {box(5, 200, 200, 300, 300), box(3, 240, 0, 340, 100),
                                         box(4, 0, 200, 100, 300),   box(2, 120, 0, 220, 100),
                                         box(1, 0, 0, 100, 100)};
    EXPECT_EQ(ids(segment(in, true)), (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
    // The whole first row is finished before the second row is cut.
    expect_records(sink, {horizontal("150.0", "100.0", 5), split(3, 2), vertical("110.0", "20.0", 3), split(1, 2),
                          vertical("230.0", "20.0", 2), split(1, 1), vertical("150.0", "100.0", 2), split(1, 1)});
}

TEST(DensitySegment, GutterBridgedByANarrowMarkIsCutOverTheWideBoxes) {
    const SortElement a = box(1, 0, 0, 100, 700);
    const SortElement b = box(2, 115, 0, 215, 700);
    const SortElement m = box(3, 98, 300, 118, 320);
    std::vector<SortElement> in = {a, b, m};
    std::sort(in.begin(), in.end(), [](const auto& x, const auto& y) { return x.id < y.id; });
    do {
        SCOPED_TRACE(::testing::PrintToString(ids(in)));
        CaptureSink sink;
        EXPECT_EQ(ids(segment(in, true)), (std::vector<std::uint64_t>{1, 2, 3}));
        expect_records(sink, {vertical("107.5", "15.0", 3), split(1, 2), no_valid_cuts(2)});
    } while (std::next_permutation(in.begin(), in.end(), [](const auto& x, const auto& y) { return x.id < y.id; }));
}

TEST(DensitySegment, RetryNeedsAWideGapOfAtLeastFive) {
    CaptureSink sink;
    // The wide boxes are only 4 apart: the retry finds no valid gap either.
    const std::vector<SortElement> in = {box(1, 0, 0, 100, 700), box(2, 104, 0, 204, 700),
                                         box(3, 98, 300, 108, 320)};
    EXPECT_EQ(ids(segment(in, true)), (std::vector<std::uint64_t>{1, 2, 3}));
    expect_records(sink, {no_valid_cuts(3)});
}

TEST(DensitySegment, RetryCountsABoxOfExactlyATenthOfTheExtentAsWide) {
    CaptureSink sink;
    // Extent 215, threshold 21.5: the mark is wide, takes part and bridges the gutter.
    const std::vector<SortElement> in = {box(1, 0, 0, 100, 700), box(2, 115, 0, 215, 700),
                                         box(3, 97, 300, 118.5f, 320)};
    EXPECT_EQ(ids(segment(in, true)), (std::vector<std::uint64_t>{1, 2, 3}));
    expect_records(sink, {no_valid_cuts(3)});
}

TEST(DensitySegment, AllNaNCoordinatesFallBackToTotalOrder) {
    CaptureSink sink;
    const float neg_nan = -std::nanf("");
    const std::vector<SortElement> in = {box(3, kNaN, kNaN, kNaN, kNaN), box(1, neg_nan, neg_nan, neg_nan, neg_nan),
                                         box(4, kNaN, kNaN, kNaN, kNaN), box(2, kNaN, neg_nan, kNaN, neg_nan)};
    EXPECT_EQ(ids(segment(in, true)), (std::vector<std::uint64_t>{1, 2, 3, 4}));
    expect_records(sink, {no_valid_cuts(4)});
}

struct OneGroupCase {
    const char* name;
    std::vector<SortElement> elements;
    Expected cut;
    std::vector<std::uint64_t> order;
};
void PrintTo(const OneGroupCase& c, std::ostream* os) { *os << c.name; }

class DensityOneGroup : public ::testing::TestWithParam<OneGroupCase> {};

// A valid gap whose split leaves one side empty falls back with a warning
// instead of cutting again (or looping).
TEST_P(DensityOneGroup, FallsBackToYThenX) {
    const OneGroupCase& c = GetParam();
    CaptureSink sink;
    EXPECT_EQ(ids(segment(c.elements, true)), c.order);
    expect_records(sink, {c.cut, one_group(c.elements.size())});
}

INSTANTIATE_TEST_SUITE_P(
    Density, DensityOneGroup,
    ::testing::Values(
        // The NaN corner is ignored by the extent (0..0) but makes the centre NaN.
        OneGroupCase{"NaNCentre",
                     {box(2, 0, 10, 10, 20), box(1, 0, kNaN, 10, 0)},
                     horizontal("5.0", "10.0", 2),
                     {1, 2}},
        // Both the cut position and the centres overflow to infinity.
        OneGroupCase{"OverflowingCentres",
                     {box(2, 0, 0x1.8p127f, 10, 0x1.8p127f), box(1, 0, 0x1p127f, 10, 0x1p127f)},
                     horizontal("inf", "85070591730234615865843651857942052864.0", 2),
                     {1, 2}}),
    [](const ::testing::TestParamInfo<OneGroupCase>& info) { return std::string(info.param.name); });

// Runs `body` on a thread with a stack of `bytes`, as small as a Python
// thread's after threading.stack_size(256 * 1024).
template <class F>
void run_on_stack_of(std::size_t bytes, F body) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
    pthread_t thread;
    const auto thunk = [](void* p) -> void* {
        (*static_cast<F*>(p))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, thunk, &body), 0);
    EXPECT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attr);
}

TEST(DensitySegment, StaircasePeeledOneBoxPerLevel) {
    // Equal gaps along both axes; the first gap wins, so every level cuts off
    // the first box: 10,000 levels deep, on a small stack.
    run_on_stack_of(256 * 1024, [] {
        constexpr std::size_t n = 10'000;
        std::vector<SortElement> in;
        for (std::size_t i = 0; i < n; ++i) {
            const float p = static_cast<float>(i) * 20.0f;
            in.push_back(box(i, p, p, p + 10.0f, p + 10.0f));
        }
        CaptureSink sink;
        const auto out = segment(in, true);
        ASSERT_EQ(out.size(), n);
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(out[i].id, i);
        ASSERT_EQ(sink.records.size(), 2 * (n - 1));
        EXPECT_EQ(sink.records[0].message, horizontal("15.0", "10.0", n).message);
        EXPECT_EQ(sink.records[1].message, split(1, n - 1).message);
        EXPECT_EQ(sink.records[2 * (n - 1) - 2].message, horizontal("199975.0", "10.0", 2).message);
    });
}

TEST(DensitySegment, StaircasePeeledFromTheEnd) {
    // Growing gaps: every level cuts off the last box, so each level leaves
    // a one-box group pending behind a group that is cut again.
    constexpr std::size_t n = 4'000;
    std::vector<SortElement> in;
    float y = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        in.push_back(box(i, 0, y, 10, y + 1.0f));
        y += 1.0f + 5.0f + static_cast<float>(i);
    }
    std::reverse(in.begin(), in.end());
    CaptureSink sink;
    const auto out = segment(in, false);
    ASSERT_EQ(out.size(), n);
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(out[i].id, i);
    ASSERT_EQ(sink.records.size(), 2 * (n - 1));
    for (std::size_t k = n, r = 0; k >= 2; --k, r += 2) {
        ASSERT_TRUE(sink.records[r].message.ends_with(" on " + std::to_string(k) + " elements"))
            << sink.records[r].message;
        ASSERT_EQ(sink.records[r + 1].message, split(k - 1, 1).message);
    }
}

}  // namespace
