// Recursive XY-cut of the reference engine: cut records, direction choice,
// fallback sort, termination on cuts that do not shrink, deep nesting.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "capture_sink.hpp"
#include "engines/reference/xy_cut.hpp"

namespace {

using quorlex::Element;
using quorlex::SemanticLabel;
using quorlex::XYCutConfig;
using quorlex::reference::Region;
using quorlex::reference::sort_by_position;
using quorlex::reference::xy_cut;
using quorlex::testing::CaptureSink;
using Ids = std::vector<std::uint64_t>;
using Messages = std::vector<std::string>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr auto kRegular = SemanticLabel::Regular;
constexpr auto kCross = SemanticLabel::CrossLayout;

Ids sorted(Ids ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

Ids ids_of(const std::vector<Element>& elements) {
    Ids out;
    for (const auto& e : elements) out.push_back(e.id);
    return out;
}

// A 2 x 2 grid of 100-unit boxes with 100-unit gaps, ids in row-major order.
std::vector<Element> grid(SemanticLabel label) {
    return {{1, 0, 0, 100, 100, label},
            {2, 200, 0, 300, 100, label},
            {3, 0, 200, 100, 300, label},
            {4, 200, 200, 300, 300, label}};
}

TEST(XyCut, EmptyAndSingleElementWithoutRecords) {
    CaptureSink sink;
    EXPECT_TRUE(xy_cut({}, XYCutConfig{}, Region{0, 0, 100, 100}).empty());
    EXPECT_EQ(xy_cut({{7, 0, 0, 10, 10, kRegular}}, XYCutConfig{}, Region{0, 0, 100, 100}), Ids{7});
    EXPECT_TRUE(sink.records.empty());
}

TEST(XyCut, HorizontalCutBetweenTwoBoxes) {
    CaptureSink sink;
    // 200 bins of 2 units; the empty run of bins 50..99 is centred on bin 75
    // and the equally long trailing run 150..199 does not replace it.
    const std::vector<Element> elements{{1, 0, 0, 100, 100, kRegular}, {2, 0, 200, 100, 300, kRegular}};
    EXPECT_EQ(xy_cut(elements, XYCutConfig{}, Region{0, 0, 200, 400}), (Ids{1, 2}));
    ASSERT_EQ(sink.records.size(), 2u);
    EXPECT_EQ(sink.records[0].message, "[XYCut] Horizontal cut at y=150, splitting 2 elements");
    EXPECT_EQ(sink.records[0].line, 164u);
    EXPECT_EQ(sink.records[1].message, "  Top: 1 elements, Bottom: 1 elements");
    EXPECT_EQ(sink.records[1].line, 171u);
    for (const auto& r : sink.records) {
        EXPECT_EQ(r.level, quorlex::log::Level::Debug);
        EXPECT_EQ(r.target, "quorlexy::paper");
        EXPECT_EQ(r.module_path, "quorlex::core");
        EXPECT_EQ(r.file, "src/paper/quorlex/src/core.cpp");
    }
}

TEST(XyCut, RowsFirstForTextColumnsFirstForCrossLayout) {
    CaptureSink sink;
    EXPECT_EQ(xy_cut(grid(kRegular), XYCutConfig{}, Region{0, 0, 300, 300}), (Ids{1, 2, 3, 4}));
    ASSERT_FALSE(sink.records.empty());
    EXPECT_EQ(sink.records[0].message, "[XYCut] Horizontal cut at y=150, splitting 4 elements");

    sink.records.clear();
    EXPECT_EQ(xy_cut(grid(kCross), XYCutConfig{}, Region{0, 0, 300, 300}), (Ids{1, 3, 2, 4}));
    ASSERT_GE(sink.records.size(), 2u);
    EXPECT_EQ(sink.records[0].message, "[XYCut] Vertical cut at x=150, splitting 4 elements (multi-column)");
    EXPECT_EQ(sink.records[0].line, 142u);
    EXPECT_EQ(sink.records[1].message, "  Left: 2 elements, Right: 2 elements");
    EXPECT_EQ(sink.records[1].line, 149u);
}

TEST(XyCut, DirectionFromAspectRatioSums) {
    // Two boxes side by side: no row cut exists, so the column cut is taken
    // either first (multi-column record) or after the row search failed.
    struct Case {
        const char* name;
        Element first;
        Element second;
        bool vertical_first;
    };
    const Case cases[] = {
        {"all_regular", {1, 0, 0, 100, 100, kRegular}, {2, 200, 0, 300, 100, kRegular}, false},
        {"all_cross_layout", {1, 0, 0, 100, 100, kCross}, {2, 200, 0, 300, 100, kCross}, true},
        // cross_sum / other_sum = 0.9 exactly is not enough; 0.91 is.
        {"ratio_exactly_0_9", {1, 0, 0, 90, 100, kCross}, {2, 200, 0, 300, 100, kRegular}, false},
        {"ratio_above_0_9", {1, 0, 0, 91, 100, kCross}, {2, 200, 0, 300, 100, kRegular}, true},
        // A zero-height box takes no part, leaving other_sum 0.
        {"other_zero_height", {1, 0, 0, 10, 100, kCross}, {2, 200, 50, 300, 50, kRegular}, true},
        // A NaN height makes other_sum NaN: neither test holds.
        {"other_nan_height", {1, 0, 0, 100, 100, kCross}, {2, 200, 0, 300, kNaN, kRegular}, false},
        {"negative_sums", {1, 0, 0, 100, 100, kCross}, {2, 200, 100, 300, 0, kRegular}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureSink sink;
        EXPECT_EQ(xy_cut({c.first, c.second}, XYCutConfig{}, Region{0, 0, 300, 100}), (Ids{1, 2}));
        ASSERT_EQ(sink.records.size(), 2u);
        const std::string& cut = sink.records[0].message;
        EXPECT_EQ(cut.rfind("[XYCut] Vertical cut at x=", 0), 0u) << cut;
        EXPECT_EQ(cut.ends_with("splitting 2 elements (multi-column)"), c.vertical_first) << cut;
        EXPECT_EQ(sink.records[0].line, c.vertical_first ? 142u : 185u);
        EXPECT_EQ(sink.records[1].message, "  Left: 1 elements, Right: 1 elements");
        EXPECT_EQ(sink.records[1].line, c.vertical_first ? 149u : 192u);
    }
}

TEST(XyCut, NoCutSearchesColumnsTwiceThenSortsByPosition) {
    CaptureSink sink;
    // Sixteen stacked CrossLayout boxes filling the region: nothing to cut.
    std::vector<Element> elements;
    for (std::uint64_t id = 16; id >= 1; --id) elements.push_back({id, 0, 0, 100, 100, kCross});
    EXPECT_EQ(xy_cut(elements, XYCutConfig{}, Region{0, 0, 100, 100}), ids_of(elements));
    EXPECT_EQ(sink.messages(), (Messages{
                                   "[Histogram] Vertical: 50 bins, min_gap=7, x_range=0-100",
                                   "[Histogram] Vertical: 50 bins, min_gap=7, x_range=0-100",
                                   "[XYCut] No cuts found, sorting 16 elements by position",
                               }));
    EXPECT_EQ(sink.records.back().line, 205u);
}

TEST(XyCut, FallbackSortReadsRowBandsLeftToRight) {
    // Overlapping boxes leave no empty run; centres y 15 and 18 share a band.
    const std::vector<Element> elements{
        {1, 50, 10, 150, 26, kRegular}, {2, 0, 0, 100, 30, kRegular}, {3, 0, 20, 150, 40, kRegular}};
    EXPECT_EQ(xy_cut(elements, XYCutConfig{}, Region{0, 0, 150, 40}), (Ids{2, 1, 3}));
}

TEST(XyCut, CentreOnTheCutGoesToTheSecondSide) {
    CaptureSink sink;
    // The zero-height box 3 covers no bin, so the cut still falls at y=150,
    // exactly on its centre.
    const std::vector<Element> elements{
        {1, 0, 0, 100, 100, kRegular}, {2, 0, 200, 100, 300, kRegular}, {3, 0, 150, 100, 150, kRegular}};
    EXPECT_EQ(xy_cut(elements, XYCutConfig{}, Region{0, 0, 200, 400}), (Ids{1, 3, 2}));
    ASSERT_GE(sink.records.size(), 2u);
    EXPECT_EQ(sink.records[0].message, "[XYCut] Horizontal cut at y=150, splitting 3 elements");
    EXPECT_EQ(sink.records[1].message, "  Top: 1 elements, Bottom: 2 elements");
}

TEST(XyCut, MarginCutWithAnEmptySideNarrowsTheRegion) {
    CaptureSink sink;
    // Both boxes lie in the top fifth: the bottom margin is the longest run
    // and is cut until the gap between the boxes wins. The first cut lands
    // just above 240 (0.6f x 400), so the box at 60 then starts one bin
    // early: in the region up to 120 the gap (19 bins) loses to the margin
    // (20 bins), and only the region up to 100 is cut between the boxes.
    const std::vector<Element> elements{{1, 0, 0, 100, 20, kRegular}, {2, 0, 60, 100, 80, kRegular}};
    EXPECT_EQ(xy_cut(elements, XYCutConfig{}, Region{0, 0, 100, 400}), (Ids{1, 2}));
    EXPECT_EQ(sink.messages(), (Messages{
                                   "[XYCut] Horizontal cut at y=240, splitting 2 elements",
                                   "  Top: 2 elements, Bottom: 0 elements",
                                   "[XYCut] Horizontal cut at y=160, splitting 2 elements",
                                   "  Top: 2 elements, Bottom: 0 elements",
                                   "[XYCut] Horizontal cut at y=120, splitting 2 elements",
                                   "  Top: 2 elements, Bottom: 0 elements",
                                   "[XYCut] Horizontal cut at y=100, splitting 2 elements",
                                   "  Top: 2 elements, Bottom: 0 elements",
                                   "[XYCut] Horizontal cut at y=38, splitting 2 elements",
                                   "  Top: 1 elements, Bottom: 1 elements",
                               }));
}

// Cuts that would leave one side with every element and an unchanged region.
struct StuckCase {
    const char* name;
    XYCutConfig config;
    Region region;
    std::vector<Element> elements;
    const char* stuck_cut;  // the column cut that must not be taken
};

void PrintTo(const StuckCase& c, std::ostream* os) { *os << c.name; }

class XyCutStuck : public ::testing::TestWithParam<StuckCase> {};

TEST_P(XyCutStuck, FallsBackToTheOtherDirection) {
    const StuckCase& c = GetParam();
    CaptureSink sink;
    EXPECT_EQ(xy_cut(c.elements, c.config, c.region), (Ids{1, 2}));
    const Messages messages = sink.messages();
    for (const auto& m : messages) EXPECT_EQ(m.find(c.stuck_cut), std::string::npos) << m;
    // The rows are still separated by a row cut.
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages.end()[-1], "  Top: 1 elements, Bottom: 1 elements");
}

INSTANTIATE_TEST_SUITE_P(
    XyCut, XyCutStuck,
    ::testing::Values(
        // min_gap 1 and one empty bin at the low end: best_centre 0, the cut is x_min.
        StuckCase{"low_edge_bin_zero",
                  XYCutConfig{1.0f, 1.0f, 10.0f},
                  Region{0, 0, 100, 30},
                  {{1, 1, 0, 100, 10, kCross}, {2, 1, 20, 100, 30, kCross}},
                  "Vertical cut at x=0,"},
        // Bin 64 of 256 maps to 2^31 + 128, which rounds back down to 2^31.
        StuckCase{"low_edge_rounding",
                  XYCutConfig{},
                  Region{2147483648.0f, 0, 2147484160.0f, 800},
                  {{1, 2147483904.0f, 0, 2147484160.0f, 50, kCross},
                   {2, 2147483904.0f, 100, 2147484160.0f, 150, kCross}},
                  "Vertical cut at x=2147483648"},
        // Bin 192 of 256 maps to 2^31 + 384, which rounds up to x_max.
        StuckCase{"high_edge_rounding",
                  XYCutConfig{},
                  Region{2147483648.0f, 0, 2147484160.0f, 800},
                  {{1, 2147483648.0f, 0, 2147483904.0f, 50, kCross},
                   {2, 2147483648.0f, 100, 2147483904.0f, 150, kCross}},
                  "Vertical cut at x=2147484160"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XyCut, StuckCutWithNoOtherCutSortsByPosition) {
    CaptureSink sink;
    // Side by side inside the high-edge column: no row cut exists either.
    const std::vector<Element> elements{{2, 2147483648.0f, 0, 2147483904.0f, 800, kCross},
                                        {1, 2147483648.0f, 0, 2147483904.0f, 800, kCross}};
    EXPECT_EQ(xy_cut(elements, XYCutConfig{}, Region{2147483648.0f, 0, 2147484160.0f, 800}), (Ids{2, 1}));
    EXPECT_EQ(sink.messages(), Messages{"[XYCut] No cuts found, sorting 2 elements by position"});
}

// Runs `body` on a thread with a 256 KiB stack, as a Python thread may have.
template <class F>
void run_on_small_stack(F body) {
    struct Call {
        static void* run(void* arg) {
            (*static_cast<F*>(arg))();
            return nullptr;
        }
    };
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, &Call::run, &body), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attr);
}

TEST(XyCut, StaircaseTenThousandDeepOnASmallStack) {
    // Boxes 2 units high every 20 units: every gap is the same 8-bin run, so
    // each cut takes the earliest one and peels off the top box.
    constexpr std::uint64_t n = 10000;
    std::vector<Element> elements;
    for (std::uint64_t i = 0; i < n; ++i) {
        const float y = 20.0f * static_cast<float>(i);
        elements.push_back({i, 0, y + 1.0f, 100, y + 3.0f, kRegular});
    }
    const Region page{0, 0, 100, 20.0f * static_cast<float>(n - 1) + 4.0f};
    CaptureSink sink;
    Ids order;
    run_on_small_stack([&] { order = xy_cut(elements, XYCutConfig{}, page); });
    EXPECT_EQ(order, ids_of(elements));
    ASSERT_EQ(sink.records.size(), 2 * (n - 1));
    for (std::uint64_t level = 0; level + 1 < n; ++level) {
        const std::string expected = "  Top: 1 elements, Bottom: " + std::to_string(n - 1 - level) + " elements";
        ASSERT_EQ(sink.records[2 * level + 1].message, expected) << "level " << level;
    }
}

TEST(XyCut, HugeRegionsAndResolutions) {
    struct Case {
        const char* name;
        Region region;
        XYCutConfig config;
        Ids expected;
    };
    const Case cases[] = {
        {"page_3e38", {0, 0, 3e38f, 3e38f}, XYCutConfig{}, {1, 2, 3, 4}},
        {"negative_3e38", {-3e38f, -3e38f, 3e38f, 3e38f}, XYCutConfig{}, {1, 2, 3, 4}},
        {"scale_1e9", {0, 0, 612, 792}, XYCutConfig{15.0f, 1e9f, 10.0f}, {1, 2, 3, 4}},
        {"scale_1e9_threshold_0", {0, 0, 612, 792}, XYCutConfig{0.0f, 1e9f, 10.0f}, {1, 2, 3, 4}},
        {"page_3e38_scale_1e9", {0, 0, 3e38f, 3e38f}, XYCutConfig{15.0f, 1e9f, 10.0f}, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(xy_cut(grid(kRegular), c.config, c.region), c.expected);
    }
}

TEST(XyCut, EveryIdOnceOnArbitraryInput) {
    std::mt19937 rng(7);
    const auto pick = [&rng](std::initializer_list<float> values) {
        return *(values.begin() + rng() % values.size());
    };
    const auto uniform = [&rng](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    for (int iteration = 0; iteration < 300; ++iteration) {
        SCOPED_TRACE(iteration);
        const XYCutConfig config{pick({15.0f, 0.0f, -4.0f, 1.0f, kNaN, 1e9f}), pick({0.5f, 0.0f, -1.0f, 1.0f, 3.0f, kInf}),
                                 pick({10.0f, 0.0f, -10.0f, kNaN})};
        const float extent = pick({100.0f, 1000.0f, 3e38f, 2147483648.0f});
        const Region region{pick({0.0f, -extent, extent, kNaN}), pick({0.0f, -extent, kNaN}), extent,
                            pick({extent, 0.0f, kInf})};
        std::vector<Element> elements;
        const auto n = rng() % 30;
        for (std::uint64_t i = 0; i < n; ++i) {
            const auto coordinate = [&] {
                switch (rng() % 12) {
                    case 0: return kNaN;
                    case 1: return kInf;
                    case 2: return -kInf;
                    default: return uniform(-0.1f * extent, 1.1f * extent);
                }
            };
            // Ids repeat on purpose.
            elements.push_back({i % 7, coordinate(), coordinate(), coordinate(), coordinate(),
                                static_cast<SemanticLabel>(rng() % 5)});
        }
        EXPECT_EQ(sorted(xy_cut(elements, config, region)), sorted(ids_of(elements)));
    }
}

// Zero-size boxes at the given centres.
Element at(std::uint64_t id, float cx, float cy) { return {id, cx, cy, cx, cy, kRegular}; }

TEST(SortByPosition, RowBandsThenCentreXInTotalOrder) {
    struct Case {
        const char* name;
        float tolerance;
        std::vector<Element> input;
        Ids expected;
    };
    const float nan_negative = -kNaN;
    const Case cases[] = {
        // 104 and 109 share band 10 and go by x; 111 is band 11.
        {"bands", 10.0f, {at(1, 50, 111), at(2, 30, 109), at(3, 40, 104)}, {2, 3, 1}},
        {"equal_keys_keep_input_order", 10.0f, {at(5, 1, 1), at(4, 1, 1), at(6, 1, 1)}, {5, 4, 6}},
        {"negative_zero_before_zero", 10.0f, {at(1, 0.0f, 5), at(2, -0.0f, 5)}, {2, 1}},
        {"nan_and_infinite_x",
         10.0f,
         {at(1, kNaN, 5), at(2, kInf, 5), at(3, 0, 5), at(4, -kInf, 5), at(5, nan_negative, 5)},
         {5, 4, 3, 2, 1}},
        // Truncation toward zero: -5 and 5 share band 0 with the NaN centre.
        {"nan_y_in_band_zero", 10.0f, {at(1, 3, 5), at(2, 2, kNaN), at(3, 1, -5), at(4, 0, -15)}, {4, 3, 2, 1}},
        // Bands saturate at the 32-bit limits, so x decides among huge centres.
        {"saturated_bands", 10.0f, {at(1, 2, 3e30f), at(2, 1, 1e30f), at(3, 0, kInf), at(4, 9, -1e30f)}, {4, 3, 2, 1}},
        {"zero_tolerance", 0.0f, {at(1, 0, 5), at(2, 1, 0), at(3, 2, -5), at(4, 3, 0)}, {3, 2, 4, 1}},
        {"negative_tolerance", -10.0f, {at(1, 0, 15), at(2, 0, 25)}, {2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Element> elements = c.input;
        sort_by_position(elements, c.tolerance);
        EXPECT_EQ(ids_of(elements), c.expected);
    }
}

}  // namespace
