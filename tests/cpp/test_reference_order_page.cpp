// The reference pipeline: page check, masking, re-insertion by cost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "capture_sink.hpp"
#include "engines/reference/insertion_cost.hpp"
#include "engines/reference/median_width.hpp"
#include "engines/reference/xy_cut.hpp"

namespace {

using quorlex::Element;
using quorlex::PageBounds;
using quorlex::SemanticLabel;
using quorlex::XYCutConfig;
using quorlex::log::Level;
using quorlex::reference::median_width;
using quorlex::reference::order_page;
using quorlex::reference::detail::InsertionCost;
using quorlex::testing::CapturedRecord;
using quorlex::testing::CaptureSink;
using Ids = std::vector<std::uint64_t>;
using Messages = std::vector<std::string>;

// Non-finite values used below in page bounds, element coordinates and configs.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Titles and Vision elements are masked out of the cut and re-inserted by cost in these tests;
// Regular and CrossLayout elements are re-inserted only when masked as wide boxes.
constexpr auto kRegular = SemanticLabel::Regular;
constexpr auto kCross = SemanticLabel::CrossLayout;
constexpr auto kTitle = SemanticLabel::HorizontalTitle;
constexpr auto kVision = SemanticLabel::Vision;

// The records of the re-insertion step.
std::vector<CapturedRecord> insertion_records(const CaptureSink& sink) {
    std::vector<CapturedRecord> out;
    for (const auto& r : sink.records) {
        // Keeps only the records whose source-line field matches the [INSERT] debug record or the
        // append warning, as the tests below assert. XY-cut and histogram records are dropped, so
        // the counts taken from this list see insertions only.
        if (r.line == 403 || r.line == 414) out.push_back(r);
    }
    return out;
}

TEST(OrderPage, NoElementsNoCheckNoRecord) {
    CaptureSink sink;
    // With no elements the result is empty before the page is looked at. The same all-zero bounds
    // warn once any element is present, as the next test shows.
    EXPECT_TRUE(order_page({}, PageBounds{0, 0, 0, 0}, std::nullopt).empty());
    EXPECT_TRUE(sink.records.empty());
}

TEST(OrderPage, InvalidPageDimensionsWarnAndReturnNothing) {
    struct Case {
        PageBounds page;
        const char* message;
    };
    // Width is x2 - x1 and height is y2 - y1, printed as computed: {10, 0, 0, 5} gives -10, inf -
    // inf gives NaN, and -0 stays -0. Every case has a dimension that is zero, negative, NaN or
    // infinite.
    const Case cases[] = {
        {{0, 0, 0, 0}, "Invalid page dimensions (0, 0)"},
        {{0, 0, 612, -0.0f}, "Invalid page dimensions (612, -0)"},
        {{0, 0, 0.5f, -1}, "Invalid page dimensions (0.5, -1)"},
        {{10, 0, 0, 5}, "Invalid page dimensions (-10, 5)"},
        {{0, 0, kNaN, 792}, "Invalid page dimensions (NaN, 792)"},
        {{0, 0, kInf, 792}, "Invalid page dimensions (inf, 792)"},
        {{0, 0, 612, -kInf}, "Invalid page dimensions (612, -inf)"},
        {{kInf, 0, kInf, 1}, "Invalid page dimensions (NaN, 1)"},
        // The width overflows to infinity.
        {{-3e38f, 0, 3e38f, 1}, "Invalid page dimensions (inf, 1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // A fresh sink for each case, so the single record counted below belongs to that case
        // alone.
        CaptureSink sink;
        EXPECT_TRUE(order_page({{1, 0, 0, 10, 10, kRegular}}, c.page, std::nullopt).empty());
        // The warning is the only record. The pipeline returns the empty order right after the
        // check, with no cut or insertion logged.
        ASSERT_EQ(sink.records.size(), 1u);
        const auto& r = sink.records[0];
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.level, Level::Warn);
        EXPECT_EQ(r.line, 63u);
        EXPECT_EQ(r.target, "quorlexy::paper");
        EXPECT_EQ(r.module_path, "quorlex::core");
        EXPECT_EQ(r.file, "src/paper/quorlex/src/core.cpp");
    }
}

TEST(OrderPage, SmallestPositivePageIsValid) {
    CaptureSink sink;
    // 1e-45f rounds to the smallest positive subnormal float, which is still accepted as a height.
    // A single Regular element is placed with no record at all.
    EXPECT_EQ(order_page({{1, 0, 0, 10, 10, kRegular}}, PageBounds{0, 0, 612, 1e-45f}, std::nullopt), Ids{1});
    EXPECT_TRUE(sink.records.empty());
}

TEST(OrderPage, VisionInsertedBetweenTheRowsItSeparates) {
    CaptureSink sink;
    // A and B are cut apart at y=150; V costs 1001900 before A and 1000090 before B.
    const std::vector<Element> elements{
        {1, 0, 0, 100, 100, kRegular}, {2, 0, 200, 100, 300, kRegular}, {3, 0, 110, 100, 190, kVision}};
    // Vision element 3 is masked before the cut, so its band 110..190 does not block the empty run
    // between A (ending at 100) and B (starting at 200), whose centre gives y=150. Re-insertion
    // then takes the lower cost, 1000090, and places it at position 1 before B.
    EXPECT_EQ(order_page(elements, PageBounds{0, 0, 200, 400}, std::nullopt), (Ids{1, 3, 2}));
    EXPECT_EQ(sink.messages(), (Messages{
                                   "[XYCut] Horizontal cut at y=150, splitting 2 elements",
                                   "  Top: 1 elements, Bottom: 1 elements",
                                   "[INSERT] Masked element 3 (Vision) -> position 1 (before element 2)",
                               }));
    // The last record is the insertion itself, logged at Debug under the same target and file as
    // the cut records.
    const auto& insert = sink.records.back();
    EXPECT_EQ(insert.line, 403u);
    EXPECT_EQ(insert.level, Level::Debug);
    EXPECT_EQ(insert.target, "quorlexy::paper");
    EXPECT_EQ(insert.file, "src/paper/quorlex/src/core.cpp");
}

TEST(OrderPage, TitleGoesBeforeTheTextBelowIt) {
    CaptureSink sink;
    const std::vector<Element> elements{{1, 0, 100, 100, 200, kRegular}, {2, 0, 0, 100, 50, kTitle}};
    // The title is masked, leaving element 1 alone in the cut. As the only candidate, element 1
    // takes the title before it at position 0, and a single element produces no cut record.
    EXPECT_EQ(order_page(elements, PageBounds{0, 0, 200, 300}, std::nullopt), (Ids{2, 1}));
    EXPECT_EQ(sink.messages(),
              Messages{"[INSERT] Masked element 2 (HorizontalTitle) -> position 0 (before element 1)"});
}

TEST(OrderPage, OnlyTitlesFirstIsAppendedLaterOnesGoBefore) {
    CaptureSink sink;
    const std::vector<Element> elements{
        {1, 0, 0, 100, 20, kTitle}, {2, 0, 50, 100, 70, kTitle}, {3, 0, 100, 100, 120, kTitle}};
    // Id 3 costs 1000070 before id 2 and 1000120 before id 1.
    EXPECT_EQ(order_page(elements, PageBounds{0, 0, 200, 300}, std::nullopt), (Ids{3, 2, 1}));
    // Every element is a title, so all are masked. They are re-inserted in input order: element 1
    // finds no candidate and is appended with a Warn record. Each later title is then placed
    // before the cheapest title already placed.
    const auto records = insertion_records(sink);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].message, "No valid insertion for element 1 (HorizontalTitle), appending");
    EXPECT_EQ(records[0].level, Level::Warn);
    EXPECT_EQ(records[0].line, 414u);
    EXPECT_EQ(records[1].message, "[INSERT] Masked element 2 (HorizontalTitle) -> position 0 (before element 1)");
    EXPECT_EQ(records[2].message, "[INSERT] Masked element 3 (HorizontalTitle) -> position 0 (before element 2)");
}

TEST(OrderPage, NoAdmissibleCandidateAppends) {
    struct Case {
        const char* name;
        std::vector<Element> elements;
        Ids order;
        const char* warning;
    };
    const Case cases[] = {
        // A title never goes directly before a CrossLayout element.
        {"title_before_cross_layout_only",
         {{1, 0, 100, 100, 200, kCross}, {2, 0, 0, 100, 50, kTitle}},
         {1, 2},
         "No valid insertion for element 2 (HorizontalTitle), appending"},
        // NaN costs never win.
        {"nan_cost", {{1, 0, 0, 100, 100, kRegular}, {2, kNaN, kNaN, kNaN, kNaN, kVision}}, {1, 2},
         "No valid insertion for element 2 (Vision), appending"},
        // Vision only goes before Vision or Regular elements.
        {"vision_before_titles_only",
         {{1, 0, 0, 100, 20, kTitle}, {2, 0, 50, 100, 150, kVision}},
         {1, 2},
         "No valid insertion for element 2 (Vision), appending"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureSink sink;
        // The masked element that finds no admissible candidate ends up last, after every element
        // of the cut.
        EXPECT_EQ(order_page(c.elements, PageBounds{0, 0, 300, 300}, std::nullopt), c.order);
        const auto records = insertion_records(sink);
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().message, c.warning);
        EXPECT_EQ(records.back().level, Level::Warn);
    }
}

TEST(OrderPage, MaskedElementsInsertedByRankGroup) {
    CaptureSink sink;
    // The Vision element comes first in the input, but titles are placed
    // before Vision elements; the title itself is not a candidate for it.
    const std::vector<Element> elements{{1, 0, 0, 100, 100, kRegular},
                                        {3, 0, 200, 100, 250, kVision},
                                        {4, 0, 120, 100, 140, kTitle},
                                        {2, 0, 300, 100, 400, kRegular}};
    // Input order would put the Vision element first, yet the title is inserted first, between 1
    // and 2. The Vision element then lands at position 2, right after the title and still before
    // element 2.
    EXPECT_EQ(order_page(elements, PageBounds{0, 0, 400, 400}, std::nullopt), (Ids{1, 4, 3, 2}));
    const auto records = insertion_records(sink);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, "[INSERT] Masked element 4 (HorizontalTitle) -> position 1 (before element 2)");
    EXPECT_EQ(records[1].message, "[INSERT] Masked element 3 (Vision) -> position 2 (before element 2)");
}

TEST(OrderPage, EqualCostsGoToTheEarlierPosition) {
    // Two identical Regular boxes give equal costs; they keep input order.
    for (const Ids& regular : {Ids{1, 2}, Ids{2, 1}}) {
        CaptureSink sink;
        const std::vector<Element> elements{{regular[0], 0, 0, 100, 100, kRegular},
                                            {regular[1], 0, 0, 100, 100, kRegular},
                                            {3, 0, 200, 100, 250, kVision}};
        // Element 3 costs the same before either Regular box. The tie goes to the earlier
        // position, so it lands at 0 before whichever id came first, and the two boxes keep their
        // input order.
        EXPECT_EQ(order_page(elements, PageBounds{0, 0, 300, 300}, std::nullopt), (Ids{3, regular[0], regular[1]}));
        const auto records = insertion_records(sink);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].message, "[INSERT] Masked element 3 (Vision) -> position 0 (before element " +
                                          std::to_string(regular[0]) + ")");
    }
}

TEST(OrderPage, WideBoxSpanningTwoOthersIsMasked) {
    // Widths 100, 100, 100 and the wide box: median 100, threshold exactly 130.
    struct Case {
        const char* name;
        Element wide;
        Element neighbour;
        const char* insertion;  // nullptr: the wide box stays in the cut
    };
    const Element a{1, 0, 0, 100, 100, kRegular};
    const Element c{3, 0, 300, 100, 400, kRegular};
    // With a 300-wide box the widths are 100, 100, 300, 100, and the median stays 100. The
    // width_exactly_130 case shows the threshold is strict: a width of 130 is not above 130, so
    // that box is not masked.
    const Case cases[] = {
        {"spans_two", {4, 0, 50, 300, 150, kRegular}, {2, 150, 0, 250, 100, kRegular},
         "[INSERT] Masked element 4 (Regular) -> position 0 (before element 1)"},
        {"cross_layout_spans_two", {4, 0, 50, 300, 150, kCross}, {2, 150, 0, 250, 100, kRegular},
         "[INSERT] Masked element 4 (CrossLayout) -> position 0 (before element 1)"},
        {"overlaps_one", {4, 0, 50, 300, 150, kRegular}, {2, 150, 200, 250, 280, kRegular}, nullptr},
        {"width_exactly_130", {4, 0, 50, 130, 150, kRegular}, {2, 120, 0, 220, 100, kRegular}, nullptr},
        // The neighbour shares the wide box's id, so only one overlap counts.
        {"equal_ids_do_not_overlap", {2, 0, 50, 300, 150, kRegular}, {2, 150, 0, 250, 100, kRegular}, nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        CaptureSink sink;
        const auto order = order_page({a, k.neighbour, k.wide, c}, PageBounds{0, 0, 400, 400}, std::nullopt);
        // All four ids come back whether or not the wide box was masked.
        ASSERT_EQ(order.size(), 4u);
        const auto records = insertion_records(sink);
        if (k.insertion == nullptr) {
            EXPECT_TRUE(records.empty());
        } else {
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].message, k.insertion);
        }
    }
}

TEST(OrderPage, ConfigurationReachesCutAndSort) {
    const std::vector<Element> grid{{1, 0, 0, 100, 100, kRegular},
                                    {2, 200, 0, 300, 100, kRegular},
                                    {3, 0, 200, 100, 300, kRegular},
                                    {4, 200, 200, 300, 300, kRegular}};
    const PageBounds page{0, 0, 300, 300};
    // Passing no config and passing a default XYCutConfig give the same order, reading the grid
    // row by row.
    EXPECT_EQ(order_page(grid, page, std::nullopt), (Ids{1, 2, 3, 4}));
    EXPECT_EQ(order_page(grid, page, XYCutConfig{}), (Ids{1, 2, 3, 4}));
    // No cut qualifies and every centre shares one wide row band: by x only.
    EXPECT_EQ(order_page(grid, page, XYCutConfig{1000.0f, 0.5f, 1000.0f}), (Ids{1, 3, 2, 4}));
}

TEST(OrderPage, EveryIdOnceOnArbitraryInput) {
    std::mt19937 rng(11);
    const auto pick = [&rng](std::initializer_list<float> values) {
        return *(values.begin() + rng() % values.size());
    };
    const auto uniform = [&rng](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    // Each iteration draws page extents up to 3e38, configs with zero, negative, NaN or infinite
    // fields, and coordinates that may be NaN or infinite. The only claim checked is that the
    // output is a permutation of the input ids.
    for (int iteration = 0; iteration < 300; ++iteration) {
        SCOPED_TRACE(iteration);
        const float extent = pick({612.0f, 3e38f, 1e6f});
        const PageBounds page{0, 0, extent, extent};
        const std::optional<XYCutConfig> config =
            rng() % 4 == 0 ? std::nullopt
                           : std::optional<XYCutConfig>(XYCutConfig{pick({15.0f, 0.0f, -3.0f, kNaN}),
                                                                    pick({0.5f, 0.0f, -0.5f, 1e9f}),
                                                                    pick({10.0f, 0.0f, -10.0f, kInf})});
        std::vector<Element> elements;
        const auto n = 1 + rng() % 25;
        for (std::uint64_t i = 0; i < n; ++i) {
            const auto coordinate = [&] {
                switch (rng() % 15) {
                    case 0: return kNaN;
                    case 1: return kInf;
                    case 2: return -kInf;
                    default: return uniform(0.0f, extent);
                }
            };
            // Ids repeat through i % 9, so duplicates occur whenever more than nine elements are
            // drawn. Labels come from the first five enumerators.
            elements.push_back({i % 9, coordinate(), coordinate(), coordinate(), coordinate(),
                                static_cast<SemanticLabel>(rng() % 5)});
        }
        Ids expected;
        for (const auto& e : elements) expected.push_back(e.id);
        auto order = order_page(elements, page, config);
        std::sort(order.begin(), order.end());
        std::sort(expected.begin(), expected.end());
        // Comparing sorted lists checks the multiset: each id, duplicates included, comes back
        // exactly as often as it went in.
        EXPECT_EQ(order, expected);
    }
}

TEST(ReferenceInsertionCost, TermsByLabel) {
    struct Case {
        const char* name;
        Element masked;
        Element candidate;
        float cost;
    };
    // In both Vision cases the separation term is the same 1000000. The remaining 1900 versus 90
    // is what makes the position before B cheaper in the page test above.
    const Case cases[] = {
        // Separation 100 x 100^2, nothing else: the candidate is level, overlaps in x.
        {"vision_below_candidate", {3, 0, 110, 100, 190, kVision}, {1, 0, 0, 100, 100, kRegular}, 1001900.0f},
        {"vision_above_candidate", {3, 0, 110, 100, 190, kVision}, {2, 0, 200, 100, 300, kRegular}, 1000090.0f},
        {"wide_title", {2, 0, 0, 100, 50, kTitle}, {1, 0, 100, 100, 200, kRegular}, 1000010.0f},
        {"title_after_title", {3, 0, 100, 100, 120, kTitle}, {2, 0, 50, 100, 70, kTitle}, 1000070.0f},
        {"title_far_after_title", {3, 0, 100, 100, 120, kTitle}, {1, 0, 0, 100, 20, kTitle}, 1000120.0f},
        // Tall title: separation weight 0.2, vertical weight 1, left edge 100 / 100.
        {"tall_title", {1, 0, 0, 20, 100, SemanticLabel::VerticalTitle}, {2, 100, 0, 200, 100, kRegular},
         201001.0f},
        // Cross layout: distance dx + dy, vertical gap below the candidate.
        {"cross_layout", {1, 0, 200, 300, 250, kCross}, {2, 400, 0, 500, 100, kRegular}, 9060011.0f},
        // Overlapping boxes cost no separation; dist is 0; the vertical term is negative.
        {"cross_layout_overlapping", {1, 0, 0, 100, 100, kCross}, {2, 50, 50, 150, 150, kRegular}, -9.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument is the best cost so far. Infinity is never exceeded, so no case is
        // rejected early and each shows its full sum.
        EXPECT_EQ(InsertionCost(c.masked)(c.candidate, kInf), std::optional<float>(c.cost));
    }
}

TEST(ReferenceInsertionCost, EarlyRejectionAfterEachOfTheFirstThreeTerms) {
    // Separation 10000, distance 100, vertical -11, left edge 2: 10091.
    const Element cross{1, 0, 100, 10, 110, kCross};
    const Element right{2, 20, 100, 30, 110, kRegular};
    // Swapped corners make D = -10 and the distance term negative:
    // separation 10000, distance -1000, vertical 90, left edge -1: 9089.
    const Element swapped{1, 10, 10, 0, 0, kVision};
    const Element beyond{2, 100, 100, 110, 110, kRegular};
    // Separation 10000, distance 900, vertical 100, left edge -30: 10970.
    const Element vision{1, 0, 100, 10, 110, kVision};
    const Element below_left{2, -3000, 200, -2990, 210, kRegular};
    struct Case {
        const char* name;
        Element masked;
        Element candidate;
        float best_cost;
        std::optional<float> cost;
    };
    // The running sum is compared with the bound after each of the first three terms, and the
    // candidate is dropped once the sum is strictly greater; equality goes on. In
    // rejected_after_vertical the sum reaches 10000 + 900 + 100 = 11000 > 10990 and is dropped,
    // although the left-edge term of -30 would bring the full cost to 10970.
    const Case cases[] = {
        {"no_best_yet", cross, right, kInf, 10091.0f},
        {"rejected_after_separation", swapped, beyond, 9500.0f, std::nullopt},
        {"negative_distance_term", swapped, beyond, 10000.0f, 9089.0f},
        // The sum 10100 after the distance term exceeds 10095, although the
        // whole cost would not.
        {"rejected_after_distance", cross, right, 10095.0f, std::nullopt},
        {"equal_running_sum_goes_on", cross, right, 10100.0f, 10091.0f},
        {"rejected_after_vertical", vision, below_left, 10990.0f, std::nullopt},
        {"not_rejected", vision, below_left, 11000.0f, 10970.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rejection shows as nullopt, not as a cost above the bound.
        EXPECT_EQ(InsertionCost(c.masked)(c.candidate, c.best_cost), c.cost);
    }
}

TEST(MedianWidth, MiddleOfTotalOrder) {
    struct Case {
        const char* name;
        std::vector<float> widths;
        float median;
    };
    // Widths are ordered by IEEE total order. An odd count takes the middle value and an even
    // count the mean of the two middle ones: {1, 4, 2, 8} sorts to 1, 2, 4, 8 and gives (2 + 4) /
    // 2 = 3. Positive NaN sorts after +inf and negative NaN before -inf.
    const Case cases[] = {
        {"even", {100, 300, 100, 100}, 100.0f},
        {"odd", {3, 1, 2}, 2.0f},
        {"even_mean", {1, 4, 2, 8}, 3.0f},
        {"nan_sorts_last", {kNaN, 1, 2}, 2.0f},
        {"negative_nan_sorts_first", {-kNaN, 1, 2}, 1.0f},
        {"infinities", {kInf, -kInf, 1}, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Element> elements;
        // With x1 = 0, the width x2 - x1 is exactly the listed value.
        for (float w : c.widths) elements.push_back({1, 0, 0, w, 1, kRegular});
        EXPECT_EQ(median_width(elements), c.median);
    }
    // The mean of -0 and +0 under total order (-0 first) is +0.
    const std::vector<Element> zeros{{1, 0, 0, 0.0f, 1, kRegular}, {2, 0.0f, 0, -0.0f, 1, kRegular}};
    // The second box's width is -0 - 0 = -0. Summing -0 and +0 gives +0, and halving keeps it, so
    // the sign bit must be clear.
    EXPECT_FALSE(std::signbit(median_width(zeros)));
}

}  // namespace
