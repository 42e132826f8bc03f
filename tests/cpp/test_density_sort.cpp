// The density-aware sorter's pipeline: cross-layout detection, density,
// merge by top edge, and invariants over arbitrary input.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "density_support.hpp"

namespace {

using quorlex::log::Level;
using quorlex::density::find_cross_layout;
using quorlex::density::merge_cross_layout;
using quorlex::density::segment;
using quorlex::density::sort_elements;
using quorlex::density::SortElement;
using quorlex::density::detail::sort_partitioned;
using quorlex::testing::CaptureSink;

using namespace quorlex::testing::density_support;

// The message of the one record at `line`.
std::string message_at(const CaptureSink& sink, std::uint32_t line) {
    // Starts empty and comes back empty when no record carries `line`, so a missing record fails
    // as a mismatch against the expected message; a repeated line fails the check below, and the
    // later message is the one kept.
    std::string found;
    for (const auto& r : sink.records) {
        if (r.line != line) continue;
        EXPECT_TRUE(found.empty()) << "second record at line " << line;
        found = r.message;
    }
    return found;
}

// ---------------------------------------------------------------------------
// Pipeline

TEST(DensitySort, BannerBetweenTwoColumnRowsIsMergedByItsTop) {
    CaptureSink sink;
    // Box 3 spans x 0..250 and overlaps both columns (0..100 and 150..250). It is 250 wide against
    // a median width of 100, so it is taken out as cross-layout before the other four are
    // segmented.
    const std::vector<SortElement> in = {box(3, 0, 200, 250, 250),  // banner X across both columns
                                         box(5, 150, 300, 250, 400), box(1, 0, 0, 100, 100),
                                         box(2, 150, 0, 250, 100),   box(4, 0, 300, 100, 400)};
    EXPECT_EQ(ids(sort_elements(in)), (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
    // The density is the four 100x100 boxes, 40000, over their 250x400 bounds, 100000, giving
    // 0.400. That is not above 0.9, so rows are not preferred, yet the row gap of 200 (bottoms
    // 100, tops 300) beats the column gap of 50 and is cut first. The banner's top of 200 then
    // puts it between the rows.
    expect_records(sink, {
                             {Level::Debug, 87, "[sort] 5 elements (beta=2, density_threshold=0.9)"},
                             {Level::Debug, 110, "[sort] cross-layout: 1, remaining: 4"},
                             {Level::Debug, 126, "[sort] density_ratio=0.400, prefer_horizontal_first=false"},
                             {Level::Debug, 263, "[segment] horizontal cut at y=200.0 (gap=200.0) on 4 elements"},
                             {Level::Debug, 287, "[segment] split into 2 groups: 2, 2"},
                             {Level::Debug, 270, "[segment] vertical cut at x=125.0 (gap=50.0) on 2 elements"},
                             {Level::Debug, 287, "[segment] split into 2 groups: 1, 1"},
                             {Level::Debug, 270, "[segment] vertical cut at x=125.0 (gap=50.0) on 2 elements"},
                             {Level::Debug, 287, "[segment] split into 2 groups: 1, 1"},
                             {Level::Debug, 468, "[merge] merging 1 cross-layout elements into 4 main elements"},
                             {Level::Debug, 500, "[merge] result: 5 elements total"},
                         });
}

// With no elements or one element there is nothing to order, so the input comes back as is and
// nothing is logged, even for a NaN coordinate.
TEST(DensitySort, FewerThanTwoElementsComeBackWithoutRecords) {
    CaptureSink sink;
    EXPECT_TRUE(sort_elements({}).empty());
    const std::vector<SortElement> one = {box(42, kNaN, 1, 2, 3)};
    EXPECT_EQ(ids(sort_elements(one)), (std::vector<std::uint64_t>{42}));
    EXPECT_TRUE(sink.records.empty());
}

// The cross-layout pass reports 0 here, as find_cross_layout needs three elements. The density is
// 2 x 100x100 = 20000 over a 100x205 bound of 20500, giving 0.976, which is above 0.9, so rows are
// preferred.
TEST(DensitySort, TwoElementsSkipTheCrossLayoutTest) {
    CaptureSink sink;
    const std::vector<SortElement> in = {box(2, 0, 105, 100, 205), box(1, 0, 0, 100, 100)};
    EXPECT_EQ(ids(sort_elements(in)), (std::vector<std::uint64_t>{1, 2}));
    expect_records(sink, {
                             {Level::Debug, 87, "[sort] 2 elements (beta=2, density_threshold=0.9)"},
                             {Level::Debug, 110, "[sort] cross-layout: 0, remaining: 2"},
                             {Level::Debug, 126, "[sort] density_ratio=0.976, prefer_horizontal_first=true"},
                             {Level::Debug, 263, "[segment] horizontal cut at y=102.5 (gap=5.0) on 2 elements"},
                             {Level::Debug, 287, "[segment] split into 2 groups: 1, 1"},
                         });
}

// `spacing` is the equal gap between rows and between columns; `density` is the whole expected
// density record.
struct GridCase {
    const char* name;
    float spacing;
    const char* density;
    std::vector<std::uint64_t> order;
};
void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

class DensityGridDensity : public ::testing::TestWithParam<GridCase> {};

// Four 100x100 boxes with equal row and column gaps: the density alone picks
// rows first (dense) or columns first (sparse).
TEST_P(DensityGridDensity, DensityDecidesTheTie) {
    const GridCase& c = GetParam();
    // `far` is where the second row and column start. Dense: far 110, bounds 210x210 = 44100, so
    // 40000/44100 = 0.907. Sparse: far 140, bounds 240x240 = 57600, giving 0.694. Only the second
    // is below 0.9.
    const float far = 100.0f + c.spacing;
    const std::vector<SortElement> in = {box(4, far, far, far + 100, far + 100), box(3, 0, far, 100, far + 100),
                                         box(2, far, 0, far + 100, 100), box(1, 0, 0, 100, 100)};
    CaptureSink sink;
    EXPECT_EQ(ids(sort_elements(in)), c.order);
    EXPECT_EQ(message_at(sink, 126), c.density);
    EXPECT_EQ(message_at(sink, 110), "[sort] cross-layout: 0, remaining: 4");
}

INSTANTIATE_TEST_SUITE_P(
    Density, DensityGridDensity,
    ::testing::Values(GridCase{"Dense", 10.0f, "[sort] density_ratio=0.907, prefer_horizontal_first=true", {1, 2, 3, 4}},
                      GridCase{"Sparse", 40.0f, "[sort] density_ratio=0.694, prefer_horizontal_first=false",
                               {1, 3, 2, 4}}),
    [](const ::testing::TestParamInfo<GridCase>& info) { return std::string(info.param.name); });

// `cross` lists the indices treated as cross-layout; they go straight to sort_partitioned,
// bypassing detection, so only the other elements count toward the density.
struct DensityCase {
    const char* name;
    std::vector<SortElement> elements;
    std::vector<std::size_t> cross;
    const char* density;
};
void PrintTo(const DensityCase& c, std::ostream* os) { *os << c.name; }

class DensityRatio : public ::testing::TestWithParam<DensityCase> {};

TEST_P(DensityRatio, ReportsRatioAndFlag) {
    const DensityCase& c = GetParam();
    CaptureSink sink;
    // Every element must come back whatever the ratio; only the density record is compared.
    EXPECT_EQ(sort_partitioned(c.elements, c.cross).size(), c.elements.size());
    EXPECT_EQ(message_at(sink, 126), c.density);
}

// For the threshold cases, areas 10x5 + 8x5 = 90 over 10x10 = 100 give 0.9. Widening the second
// box to 8.2 gives 50 + 41 = 91, or 0.910. In OnlyMainElementsCount the 500x500 box is excluded by
// `cross`, leaving the same 0.900. In SingleMainElement only box 2 remains and the ratio reads
// 1.000.
INSTANTIATE_TEST_SUITE_P(
    Density, DensityRatio,
    ::testing::Values(
        // 90 of 100 covered: the ratio is the float 0.9 itself, which is not above it.
        DensityCase{"ExactlyTheThresholdIsNotAbove",
                    {box(1, 0, 0, 10, 5), box(2, 0, 5, 8, 10)},
                    {},
                    "[sort] density_ratio=0.900, prefer_horizontal_first=false"},
        DensityCase{"JustAboveTheThreshold",
                    {box(1, 0, 0, 10, 5), box(2, 0, 5, 8.2f, 10)},
                    {},
                    "[sort] density_ratio=0.910, prefer_horizontal_first=true"},
        DensityCase{"FlatRowHasNoArea",
                    {box(1, 0, 5, 10, 5), box(2, 20, 5, 30, 5)},
                    {},
                    "[sort] density_ratio=1.000, prefer_horizontal_first=true"},
        DensityCase{"ThinColumnHasNoArea",
                    {box(1, 5, 0, 5, 10), box(2, 5, 20, 5, 30)},
                    {},
                    "[sort] density_ratio=1.000, prefer_horizontal_first=true"},
        DensityCase{"OverlapsAreCappedAtOne",
                    {box(1, 0, 0, 10, 10), box(2, 0, 0, 10, 10)},
                    {},
                    "[sort] density_ratio=1.000, prefer_horizontal_first=true"},
        DensityCase{"NaNCoordinates",
                    {box(1, kNaN, kNaN, kNaN, kNaN), box(2, kNaN, kNaN, kNaN, kNaN)},
                    {},
                    "[sort] density_ratio=1.000, prefer_horizontal_first=true"},
        // A box without a width covers nothing; it neither adds NaN nor widens the union.
        DensityCase{"NaNWideBoxAddsNothing",
                    {box(1, 0, 0, 10, 5), box(3, kNaN, 0, kNaN, 1), box(2, 0, 5, 8, 10)},
                    {},
                    "[sort] density_ratio=0.900, prefer_horizontal_first=false"},
        DensityCase{"InfiniteArea",
                    {box(1, 0, 0, kInf, 10), box(2, 0, 20, 10, 30)},
                    {},
                    "[sort] density_ratio=1.000, prefer_horizontal_first=true"},
        DensityCase{"OnlyMainElementsCount",
                    {box(1, 0, 0, 500, 500), box(2, 0, 0, 10, 5), box(3, 0, 5, 8, 10)},
                    {0},
                    "[sort] density_ratio=0.900, prefer_horizontal_first=false"},
        DensityCase{"SingleMainElement",
                    {box(1, 0, 0, 500, 20), box(2, 0, 100, 50, 150), box(3, 0, 200, 500, 220)},
                    {0, 2},
                    "[sort] density_ratio=1.000, prefer_horizontal_first=true"}),
    [](const ::testing::TestParamInfo<DensityCase>& info) { return std::string(info.param.name); });

// The width gate makes this unreachable from `sort_elements` (a box at least
// twice the median width can never be the narrowest), so the tail of the
// pipeline is driven directly.
TEST(DensitySort, AllCrossLayoutFallsBackToYThenXWithAWarning) {
    // All three indices are cross-layout, so nothing remains to segment. The y-then-x fallback
    // orders tops 10, 10, 50 and breaks the tie between boxes 1 and 2 by left, 0 before 200.
    CaptureSink sink;
    const std::vector<SortElement> in = {box(3, 0, 50, 300, 60), box(2, 200, 10, 500, 20), box(1, 0, 10, 300, 20)};
    const std::vector<std::size_t> all = {0, 1, 2};
    EXPECT_EQ(ids(sort_partitioned(in, all)), (std::vector<std::uint64_t>{1, 2, 3}));
    expect_records(sink,
                   {{Level::Debug, 110, "[sort] cross-layout: 3, remaining: 0"},
                    {Level::Warn, 117, "[sort] all elements are cross-layout, falling back to y-then-x sort"}});
}

// ---------------------------------------------------------------------------
// Cross-layout detection

struct CrossCase {
    const char* name;
    std::vector<SortElement> elements;
    // `expected` holds indices into `elements`, in ascending order.
    std::vector<std::size_t> expected;
};
void PrintTo(const CrossCase& c, std::ostream* os) { *os << c.name; }

class CrossLayout : public ::testing::TestWithParam<CrossCase> {};

TEST_P(CrossLayout, FindsWideBoxesOverlappingTwoOthers) {
    EXPECT_EQ(find_cross_layout(GetParam().elements), GetParam().expected);
}

// A 300 wide candidate over a fully covered 100 wide box, and a third box
// whose overlap with the candidate varies.
std::vector<SortElement> candidate_with(SortElement third) {
    // Widths are 300, 100 and 100, so the median is 100 and the 300 wide candidate meets twice the
    // median. Box 2 lies wholly under it, so whether the candidate counts depends only on the
    // third box.
    return {box(1, 0, 0, 300, 10), box(2, 100, 50, 200, 60), third};
}

// The third box at 290..390 overlaps the candidate by 10, a tenth of its own width of 100, and
// counts. At 290.1 the overlap is 9.9 and does not. In the median gate, a candidate of 200 over a
// median of 100 passes, while 199 fails.
INSTANTIATE_TEST_SUITE_P(
    Density, CrossLayout,
    ::testing::Values(
        CrossCase{"ExactlyTenPercentCounts", candidate_with(box(3, 290, 20, 390, 30)), {0}},
        CrossCase{"JustUnderTenPercentDoesNot", candidate_with(box(3, 290.1f, 20, 390.1f, 30)), {}},
        CrossCase{"TouchingNeverCounts", candidate_with(box(3, 300, 20, 400, 30)), {}},
        CrossCase{"WidthZeroNeverCounts", candidate_with(box(3, 150, 20, 150, 30)), {}},
        CrossCase{"OneOverlappingNeighbourIsNotEnough", candidate_with(box(3, 500, 20, 600, 30)), {}},
        CrossCase{"NaNNeighbourNeverCounts", candidate_with(box(3, kNaN, kNaN, kNaN, kNaN)), {}},
        CrossCase{"VerticalDistancePlaysNoPart", candidate_with(box(3, 290, 9000, 390, 9100)), {0}},
        CrossCase{"SwappedCorners", {box(1, 300, 10, 0, 0), box(2, 200, 60, 100, 50), box(3, 390, 30, 290, 20)}, {0}},
        CrossCase{"TwiceTheMedianWidthPasses",
                  {box(1, 0, 0, 200, 10), box(2, 50, 20, 150, 30), box(3, 150, 40, 250, 50)},
                  {0}},
        CrossCase{"BelowTwiceTheMedianWidthFails",
                  {box(1, 0, 0, 199, 10), box(2, 50, 20, 150, 30), box(3, 150, 40, 250, 50)},
                  {}},
        // Widths 120, 130 and the candidate: the median is 130.
        CrossCase{"OddCountMedianPasses",
                  {box(1, 0, 0, 260, 10), box(2, 0, 20, 120, 30), box(3, 120, 20, 250, 30)},
                  {0}},
        CrossCase{"OddCountMedianFails",
                  {box(1, 0, 0, 250, 10), box(2, 0, 20, 120, 30), box(3, 120, 20, 250, 30)},
                  {}},
        // Widths 100, 100, 120 and the candidate: the median is the mean 110 of
        // the middle two, so 230 passes the gate and 210 does not.
        CrossCase{"EvenCountMedianPasses",
                  {box(1, 0, 0, 230, 10), box(2, 0, 20, 100, 30), box(3, 100, 20, 220, 30), box(4, 500, 0, 600, 9)},
                  {0}},
        CrossCase{"EvenCountMedianFails",
                  {box(1, 0, 0, 210, 10), box(2, 0, 20, 100, 30), box(3, 100, 20, 220, 30), box(4, 500, 0, 600, 9)},
                  {}},
        CrossCase{"SeveralInAscendingPositions",
                  {box(1, 0, 0, 100, 100), box(2, 150, 0, 250, 100), box(3, 0, 150, 250, 180), box(4, 0, 200, 100, 300),
                   box(5, 150, 200, 250, 300), box(6, 0, 350, 250, 380)},
                  {2, 5}},
        CrossCase{"NeedsThreeElements", {box(1, 0, 0, 300, 10), box(2, 0, 20, 100, 30)}, {}},
        CrossCase{"Empty", {}, {}}),
    [](const ::testing::TestParamInfo<CrossCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Merge

struct MergeCase {
    // `main` is taken as already in reading order and keeps it; `cross` boxes are placed among it
    // by their tops; `order` is the expected ids.
    const char* name;
    std::vector<SortElement> main;
    std::vector<SortElement> cross;
    std::vector<std::uint64_t> order;
};
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

// Main boxes of two columns; ids 1x left, 2x right, x0 row at top 50, x1 at top 400.
const SortElement kL1 = box(10, 0, 50, 100, 150);
const SortElement kR1 = box(20, 150, 50, 250, 150);
const SortElement kL2 = box(11, 0, 400, 100, 500);
const SortElement kR2 = box(21, 150, 400, 250, 500);

class MergeCrossLayout : public ::testing::TestWithParam<MergeCase> {};

// Each case must log one record for the merge's start and one for its total, with the counts of
// both sides.
TEST_P(MergeCrossLayout, PlacesCrossLayoutBoxesByTheirTop) {
    const MergeCase& c = GetParam();
    CaptureSink sink;
    EXPECT_EQ(ids(merge_cross_layout(c.main, c.cross)), c.order);
    const auto total = std::to_string(c.main.size() + c.cross.size());
    expect_records(sink, {{Level::Debug, 468,
                           "[merge] merging " + std::to_string(c.cross.size()) + " cross-layout elements into " +
                               std::to_string(c.main.size()) + " main elements"},
                          {Level::Debug, 500, "[merge] result: " + total + " elements total"}});
}

// In ColumnByColumn the cross box's top of 300 puts it before L2, the first main box with a lower
// top, so it lands between L1 and L2 and R1 follows. A tie on top places the cross box before the
// main box, and swapped corners give a top of 0.
INSTANTIATE_TEST_SUITE_P(
    Density, MergeCrossLayout,
    ::testing::Values(MergeCase{"RowByRow", {kL1, kR1, kL2, kR2}, {box(1, 0, 300, 250, 320)}, {10, 20, 1, 11, 21}},
                      MergeCase{"ColumnByColumn", {kL1, kL2, kR1, kR2}, {box(1, 0, 300, 250, 320)}, {10, 1, 11, 20, 21}},
                      MergeCase{"AboveEverything", {kL1, kR1}, {box(1, 0, 320, 250, 0)}, {1, 10, 20}},
                      MergeCase{"BelowEverything", {kL1, kR1}, {box(1, 0, 900, 250, 920)}, {10, 20, 1}},
                      MergeCase{"EqualTopGoesFirst", {kL1, kL2}, {box(1, 0, 400, 250, 420)}, {10, 1, 11}},
                      MergeCase{"EqualTopsByLeftThenInputOrder",
                                {kL1, kL2},
                                {box(1, 50, 300, 250, 320), box(2, 10, 300, 250, 320), box(3, 10, 300, 200, 310)},
                                {10, 2, 3, 1, 11}},
                      MergeCase{"NaNTopGoesLast", {kL1, kL2}, {box(1, 0, kNaN, 250, kNaN)}, {10, 11, 1}},
                      MergeCase{"SortedBeforeMerging",
                                {kL1, kL2},
                                {box(2, 0, 450, 250, 460), box(1, 0, 100, 250, 110)},
                                {10, 1, 11, 2}}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

// With no cross boxes, `main` comes back in its given order, 11 before 10. With `main` empty, the
// same boxes as cross boxes come back sorted by top, 10 before 11. Neither call logs.
TEST(MergeCrossLayout, EmptySideNeedsNoMergeAndLogsNothing) {
    CaptureSink sink;
    const std::vector<SortElement> main = {kL2, kL1};
    EXPECT_EQ(ids(merge_cross_layout(main, {})), (std::vector<std::uint64_t>{11, 10}));
    EXPECT_EQ(ids(merge_cross_layout({}, main)), (std::vector<std::uint64_t>{10, 11}));
    EXPECT_TRUE(sink.records.empty());
}

// ---------------------------------------------------------------------------
// Invariants over arbitrary input

// A record by its bits, so that NaN payloads and -0 compare exactly.
using Bits = std::array<std::uint64_t, 5>;

// Sorting the bit patterns compares the output against the input as a multiset, so order does not
// matter; bit_cast makes NaN equal to itself and keeps -0 apart from 0.
std::vector<Bits> bits_sorted(const std::vector<SortElement>& elements) {
    std::vector<Bits> out;
    for (const auto& e : elements) {
        out.push_back({e.id, std::bit_cast<std::uint32_t>(e.x1), std::bit_cast<std::uint32_t>(e.y1),
                       std::bit_cast<std::uint32_t>(e.x2), std::bit_cast<std::uint32_t>(e.y2)});
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Pages of up to 40 boxes, mostly on a coarse grid (so that gaps, ties and
// cross-layout boxes occur), with a share of NaN, infinite, huge and signed
// zero coordinates and repeated ids.
std::vector<SortElement> random_page(std::mt19937& rng) {
    // These specials are exercised alongside grid values: NaN of both signs, infinities, values
    // near the float maximum, signed zeros and the smallest subnormal.
    const float specials[] = {kNaN, -kNaN, kInf, -kInf, 0.0f, -0.0f, 3.4e38f, -3.4e38f, 1e-45f};
    std::uniform_int_distribution<std::size_t> size(0, 40);
    std::uniform_int_distribution<int> grid(0, 60);
    std::uniform_int_distribution<int> pick(0, 99);
    std::uniform_int_distribution<std::size_t> special(0, std::size(specials) - 1);
    const auto coord = [&] {
        // A coordinate is special with probability 8 in 100; otherwise it is a multiple of 10 from
        // 0 to 600.
        return pick(rng) < 8 ? specials[special(rng)] : static_cast<float>(grid(rng)) * 10.0f;
    };
    std::vector<SortElement> page(size(rng));
    // Ids are taken modulo 20, so pages of more than 20 boxes always repeat ids, and smaller pages
    // may too.
    for (auto& e : page) e = box(static_cast<std::uint64_t>(pick(rng) % 20), coord(), coord(), coord(), coord());
    return page;
}

TEST(DensityInvariants, EveryRecordComesBackExactlyOnce) {
    // A fixed seed makes each round's page reproducible, and SCOPED_TRACE names the failing round.
    std::mt19937 rng(20240611);
    CaptureSink sink;  // the records are formatted too, NaN and inf included
    for (int round = 0; round < 300; ++round) {
        const auto page = random_page(rng);
        const auto expected = bits_sorted(page);
        SCOPED_TRACE(round);
        // The full pipeline, segmentation with either flag, and the merge of the page's two halves
        // must each return every input record exactly once.
        ASSERT_EQ(bits_sorted(sort_elements(page)), expected);
        ASSERT_EQ(bits_sorted(segment(page, round % 2 == 0)), expected);
        const std::size_t half = page.size() / 2;
        const std::vector<SortElement> a(page.begin(), page.begin() + static_cast<std::ptrdiff_t>(half));
        const std::vector<SortElement> b(page.begin() + static_cast<std::ptrdiff_t>(half), page.end());
        ASSERT_EQ(bits_sorted(merge_cross_layout(a, b)), expected);
        // Clearing each round stops 300 rounds of records from piling up in the one sink.
        sink.records.clear();
    }
}

TEST(DensityInvariants, SwappedCornersGiveTheSameOrderAndRecords) {
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        const auto page = random_page(rng);
        auto swapped = page;
        // Boxes with index 0 mod 3 swap both axes, 1 mod 3 only y, and 2 mod 3 only x, so pages
        // mix every kind of swap.
        for (std::size_t i = 0; i < swapped.size(); ++i) {
            if (i % 3 != 1) std::swap(swapped[i].x1, swapped[i].x2);
            if (i % 3 != 2) std::swap(swapped[i].y1, swapped[i].y2);
        }
        SCOPED_TRACE(round);
        CaptureSink plain_sink;
        const auto plain = ids(sort_elements(page));
        // The first run's messages are copied before clearing, because the same sink then captures
        // the swapped run.
        const auto plain_records = plain_sink.messages();
        plain_sink.records.clear();
        const auto swapped_order = ids(sort_elements(swapped));
        // Both the order and every logged message must match, so swapped corners change neither
        // decisions nor the reported numbers.
        ASSERT_EQ(plain, swapped_order);
        ASSERT_EQ(plain_records, plain_sink.messages());
    }
}

}  // namespace
