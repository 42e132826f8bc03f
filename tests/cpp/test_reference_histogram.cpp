// Projection histograms of the reference engine: which empty run becomes the
// cut, the histogram records, and huge bin counts.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "capture_sink.hpp"
#include "engines/reference/histogram.hpp"

namespace {

using quorlex::Element;
using quorlex::SemanticLabel;
using quorlex::XYCutConfig;
using quorlex::reference::detail::Axis;
using quorlex::reference::detail::BinSpan;
using quorlex::reference::detail::report_vertical;
using quorlex::reference::detail::search_gap;
using quorlex::testing::CaptureSink;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The column search as the XY-cut makes it: the histogram over x_min..x_max,
// then its records and cut position.
std::optional<float> find_vertical_gap(std::span<const Element> elements, const XYCutConfig& config, float x_min,
                                       float x_max) {
    std::vector<BinSpan> covered;
    return report_vertical(search_gap(elements, config, x_min, x_max, Axis::X, covered), elements.size(), x_min,
                           x_max);
}

// The row search as the XY-cut makes it; it never logs.
std::optional<float> find_horizontal_gap(std::span<const Element> elements, const XYCutConfig& config, float y_min,
                                         float y_max) {
    std::vector<BinSpan> covered;
    const auto search = search_gap(elements, config, y_min, y_max, Axis::Y, covered);
    return search.found ? std::optional<float>(search.position) : std::nullopt;
}

// Boxes on a histogram of one unit per bin: every '#' of the pattern is one
// box lying inside that bin (on both axes, so both searches see it).
std::vector<Element> boxes_in_bins(const std::string& pattern) {
    std::vector<Element> out;
    for (std::size_t b = 0; b < pattern.size(); ++b) {
        if (pattern[b] != '#') continue;
        const float lo = static_cast<float>(b) + 0.25f;
        const float hi = static_cast<float>(b) + 0.75f;
        out.push_back(Element{b, lo, lo, hi, hi, SemanticLabel::Regular});
    }
    return out;
}

struct RunCase {
    const char* name;
    const char* pattern;  // '.' empty bin, '#' covered bin
    float min_cut_threshold;
    std::optional<std::uint64_t> best_centre;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class HistogramRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(HistogramRuns, CutAtCentreOfLongestQualifyingRun) {
    const RunCase& c = GetParam();
    const std::string pattern = c.pattern;
    const auto elements = boxes_in_bins(pattern);
    const auto bins = static_cast<float>(pattern.size());
    // One bin per unit, so the bin index is the position before rounding.
    const XYCutConfig config{c.min_cut_threshold, 1.0f, 10.0f};
    const auto vertical = find_vertical_gap(elements, config, 0.0f, bins);
    const auto horizontal = find_horizontal_gap(elements, config, 0.0f, bins);
    if (!c.best_centre) {
        EXPECT_FALSE(vertical.has_value());
        EXPECT_FALSE(horizontal.has_value());
        return;
    }
    const float expected = (static_cast<float>(*c.best_centre) / bins) * bins;
    ASSERT_TRUE(vertical.has_value());
    ASSERT_TRUE(horizontal.has_value());
    EXPECT_EQ(*vertical, expected);
    EXPECT_EQ(*horizontal, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Histogram, HistogramRuns,
    ::testing::Values(
        // The run of three ends too short at the 5; the run of four from bin 4 qualifies.
        RunCase{"short_run_then_exact_min_gap", "...#....#", 4.0f, 6},
        // The first run (centre 2) is replaced by the longer trailing run.
        RunCase{"longer_trailing_run_replaces", ".....#.......", 4.0f, 9},
        RunCase{"equal_runs_earlier_wins", "#....#....#", 4.0f, 3},
        RunCase{"run_touching_low_end", "....##", 4.0f, 2},
        RunCase{"run_below_min_gap", "#...#...#", 4.0f, std::nullopt},
        RunCase{"no_empty_bin", "#####", 0.0f, std::nullopt},
        RunCase{"min_gap_zero_single_bin", "#.#", 0.0f, 1},
        RunCase{"min_gap_zero_no_run", "###", 0.0f, std::nullopt},
        // min_gap is truncated: 4.9 bins qualify a run of 4.
        RunCase{"min_gap_truncated", "#....#", 4.9f, 3},
        RunCase{"negative_threshold_like_zero", "#.##", -3.0f, 1},
        RunCase{"empty_histogram_whole_range", "..........", 4.0f, 5},
        RunCase{"single_bin_at_low_edge", ".###", 1.0f, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HistogramGap, NoBinsNoCut) {
    const std::vector<Element> elements{{1, 0, 0, 1, 1, SemanticLabel::Regular}};
    // 0.5 x 1.9 = 0.95 truncates to 0 bins.
    EXPECT_FALSE(find_vertical_gap(elements, XYCutConfig{}, 0.0f, 1.9f).has_value());
    EXPECT_FALSE(find_horizontal_gap(elements, XYCutConfig{}, 0.0f, 1.9f).has_value());
    // Reversed, NaN and zero-scale ranges have no bins either.
    EXPECT_FALSE(find_horizontal_gap(elements, XYCutConfig{}, 100.0f, 0.0f).has_value());
    EXPECT_FALSE(find_horizontal_gap(elements, XYCutConfig{}, kNaN, 100.0f).has_value());
    EXPECT_FALSE(find_horizontal_gap(elements, XYCutConfig{15.0f, 0.0f, 10.0f}, 0.0f, 100.0f).has_value());
    EXPECT_FALSE(find_horizontal_gap(elements, XYCutConfig{15.0f, kNaN, 10.0f}, 0.0f, 100.0f).has_value());
}

TEST(HistogramGap, ClippingAndNonFiniteCoordinates) {
    const XYCutConfig one_per_unit{4.0f, 1.0f, 10.0f};
    struct Case {
        const char* name;
        Element box;
        std::optional<float> cut;
    };
    const Case cases[] = {
        // Starts before the range: clipped to bin 0, the run 10..20 remains.
        {"reaches_below", {1, -50, -50, 10, 10, SemanticLabel::Regular}, 15.0f},
        // Ends past the range: clipped to the last bin, the run 0..10 remains.
        {"reaches_above", {1, 10, 10, 500, 500, SemanticLabel::Regular}, 5.0f},
        // A NaN low edge starts at bin 0; a NaN high edge reaches the last bin.
        {"nan_low_edge", {1, kNaN, kNaN, 10, 10, SemanticLabel::Regular}, 15.0f},
        {"nan_high_edge", {1, 10, 10, kNaN, kNaN, SemanticLabel::Regular}, 5.0f},
        {"infinite_edges", {1, -kInf, -kInf, kInf, kInf, SemanticLabel::Regular}, std::nullopt},
        // Swapped corners cover nothing: the whole range is one run.
        {"swapped_corners", {1, 15, 15, 5, 5, SemanticLabel::Regular}, 10.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Element> elements{c.box};
        EXPECT_EQ(find_vertical_gap(elements, one_per_unit, 0.0f, 20.0f), c.cut);
        EXPECT_EQ(find_horizontal_gap(elements, one_per_unit, 0.0f, 20.0f), c.cut);
    }
}

std::vector<Element> column_of_boxes(std::size_t n, float x1, float x2) {
    std::vector<Element> out;
    for (std::size_t i = 0; i < n; ++i) {
        const float y = 20.0f * static_cast<float>(i);
        out.push_back(Element{i + 1, x1, y, x2, y + 10.0f, SemanticLabel::Regular});
    }
    return out;
}

TEST(HistogramGap, VerticalSearchLogsFromSixteenElements) {
    CaptureSink sink;
    const auto sixteen = column_of_boxes(16, 0.0f, 50.0f);
    // 100 bins of 2 units; the boxes cover bins 0..24, the trailing run
    // 25..99 has its centre at bin 62.
    EXPECT_EQ(find_vertical_gap(sixteen, XYCutConfig{}, 0.0f, 200.0f), 124.0f);
    ASSERT_EQ(sink.records.size(), 2u);
    const std::pair<std::uint32_t, const char*> expected[] = {
        {253, "[Histogram] Vertical: 100 bins, min_gap=7, x_range=0-200"},
        {264, "[Histogram] Found gap at bin 62, x=124"},
    };
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& r = sink.records[i];
        EXPECT_EQ(r.message, expected[i].second);
        EXPECT_EQ(r.line, expected[i].first);
        EXPECT_EQ(r.level, quorlex::log::Level::Debug);
        EXPECT_EQ(r.target, "quorlexy::paper");
        EXPECT_EQ(r.module_path, "quorlex::core");
        EXPECT_EQ(r.file, "src/paper/quorlex/src/core.cpp");
    }

    // Without a gap only the histogram record appears.
    sink.records.clear();
    EXPECT_FALSE(find_vertical_gap(column_of_boxes(16, 0.0f, 200.0f), XYCutConfig{}, 0.0f, 200.0f).has_value());
    EXPECT_EQ(sink.messages(), std::vector<std::string>{"[Histogram] Vertical: 100 bins, min_gap=7, x_range=0-200"});
}

TEST(HistogramGap, FifteenElementsAndHorizontalSearchesNeverLog) {
    CaptureSink sink;
    EXPECT_EQ(find_vertical_gap(column_of_boxes(15, 0.0f, 50.0f), XYCutConfig{}, 0.0f, 200.0f), 124.0f);
    EXPECT_TRUE(find_horizontal_gap(column_of_boxes(40, 0.0f, 50.0f), XYCutConfig{}, 0.0f, 2000.0f).has_value());
    EXPECT_TRUE(sink.records.empty());
}

// A sink that declines Debug records and counts what it is still handed.
class DecliningSink final : public quorlex::log::Sink {
public:
    bool enabled(std::string_view, quorlex::log::Level level) const noexcept override {
        ++asked;
        return level != quorlex::log::Level::Debug;
    }
    void log(const quorlex::log::Record&) noexcept override { ++handed; }
    mutable int asked = 0;
    int handed = 0;
};

TEST(HistogramGap, DebugRecordsAreNotBuiltWhenTheSinkDeclines) {
    DecliningSink sink;
    const auto previous = quorlex::log::max_level();
    quorlex::log::set_max_level(quorlex::log::LevelFilter::Debug);
    quorlex::log::replace_sink_for_testing(&sink);
    const auto x = find_vertical_gap(column_of_boxes(16, 0.0f, 50.0f), XYCutConfig{}, 0.0f, 200.0f);
    quorlex::log::replace_sink_for_testing(nullptr);
    quorlex::log::set_max_level(previous);
    EXPECT_EQ(x, 124.0f);
    EXPECT_EQ(sink.asked, 2);
    EXPECT_EQ(sink.handed, 0);
}

TEST(HistogramGap, SaturatedBinCountOnHugeRange) {
    CaptureSink sink;
    // 2^127 x 0.5 bins saturate at 2^64 - 1; a box from 0 to 100 covers bin
    // 0 only, and the trailing run of 2^64 - 2 bins is centred on bin 2^63.
    const float top = 0x1p127f;
    const auto elements = column_of_boxes(16, 0.0f, 100.0f);
    EXPECT_EQ(find_vertical_gap(elements, XYCutConfig{}, 0.0f, top), 0x1p126f);
    EXPECT_EQ(sink.messages(), (std::vector<std::string>{
                                   "[Histogram] Vertical: 18446744073709551615 bins, min_gap=7, "
                                   "x_range=0-170141183460469231731687303715884105728",
                                   "[Histogram] Found gap at bin 9223372036854775808, "
                                   "x=85070591730234615865843651857942052864",
                               }));
    // A page of 3e38 units: half the range.
    const std::vector<Element> one{{1, 0, 0, 100, 100, SemanticLabel::Regular}};
    EXPECT_EQ(find_horizontal_gap(one, XYCutConfig{}, 0.0f, 3e38f), 3e38f * 0.5f);
    // Runs of about 2^62 bins on both sides of a box: the longer low-end run
    // is cut in its middle.
    const std::vector<Element> middle{{1, 1e38f, 1e38f, 2.5e38f, 2.5e38f, SemanticLabel::Regular}};
    const auto cut = find_horizontal_gap(middle, XYCutConfig{}, 0.0f, 3e38f);
    ASSERT_TRUE(cut.has_value());
    EXPECT_NEAR(*cut, 0.5e38f, 1e31f);
}

TEST(HistogramGap, FineResolutionScale) {
    CaptureSink sink;
    // 612e9 bins on a 612-unit range: the empty band 100..300 is cut near 200.
    std::vector<Element> elements = column_of_boxes(8, 0.0f, 100.0f);
    const auto right = column_of_boxes(8, 300.0f, 612.0f);
    elements.insert(elements.end(), right.begin(), right.end());
    const XYCutConfig fine{15.0f, 1e9f, 10.0f};
    const auto x = find_vertical_gap(elements, fine, 0.0f, 612.0f);
    ASSERT_TRUE(x.has_value());
    EXPECT_NEAR(*x, 200.0f, 0.001f);
    ASSERT_EQ(sink.records.size(), 2u);
    EXPECT_EQ(sink.records[0].message,
              "[Histogram] Vertical: 612000006144 bins, min_gap=15000000512, x_range=0-612");
}

// The projection histogram as a plain array of counters, scanned bin by bin;
// only practical for small bin counts.
std::uint64_t saturate_u64(float v) {
    if (std::isnan(v) || v <= 0.0f) return 0;
    if (v >= 18446744073709551616.0f) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

std::optional<float> counted_gap(const std::vector<Element>& elements, const XYCutConfig& config, float lo,
                                 float hi, bool x_axis) {
    const float range = hi - lo;
    const std::uint64_t bin_count = saturate_u64(config.histogram_resolution_scale * range);
    const std::uint64_t min_gap = saturate_u64(config.min_cut_threshold * config.histogram_resolution_scale);
    const float bin_width = range / static_cast<float>(bin_count);
    std::vector<std::uint64_t> counts(bin_count, 0);
    for (const Element& e : elements) {
        const float s = x_axis ? e.x1 : e.y1;
        const float t = x_axis ? e.x2 : e.y2;
        float first_f = std::floor((s - lo) / bin_width);
        if (!(first_f >= 0.0f)) first_f = 0.0f;
        float end_f = std::ceil((t - lo) / bin_width);
        if (!(end_f <= static_cast<float>(bin_count))) end_f = static_cast<float>(bin_count);
        const std::uint64_t first = saturate_u64(first_f);
        const std::uint64_t end = std::min(saturate_u64(end_f), bin_count);
        for (std::uint64_t b = first; b < end; ++b) ++counts[b];
    }
    std::uint64_t run_length = 0, run_start = 0, best_length = 0, best_centre = 0;
    bool in_run = false, found = false;
    for (std::uint64_t b = 0; b < bin_count; ++b) {
        if (counts[b] == 0) {
            if (!in_run) run_start = b;
            ++run_length;
            in_run = true;
        } else {
            if (run_length >= min_gap && run_length > best_length) {
                best_length = run_length;
                best_centre = run_start + run_length / 2;
                found = true;
            }
            in_run = false;
            run_length = 0;
        }
    }
    if (in_run && run_length >= min_gap && run_length > best_length) {
        best_centre = run_start + run_length / 2;
        found = true;
    }
    if (!found) return std::nullopt;
    return (static_cast<float>(best_centre) / static_cast<float>(bin_count)) * range + lo;
}

TEST(HistogramGap, MatchesBinByBinCountingOnRandomLayouts) {
    std::mt19937 rng(20240611);
    const auto uniform = [&rng](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    const auto chance = [&rng](double p) { return std::bernoulli_distribution(p)(rng); };
    const float scales[] = {0.5f, 1.0f, 0.3f, 2.0f, 0.1f, 0.0f, -1.0f, 1.7f};
    int cuts_found = 0;
    for (int iteration = 0; iteration < 4000; ++iteration) {
        SCOPED_TRACE(iteration);
        const float lo = chance(0.2) ? 0.0f : uniform(-50.0f, 50.0f);
        const float hi = lo + (chance(0.05) ? -5.0f : uniform(0.0f, 120.0f));
        const XYCutConfig config{uniform(-5.0f, 40.0f), scales[rng() % std::size(scales)], 10.0f};
        std::vector<Element> elements;
        const auto n = rng() % 14;
        for (std::uint64_t id = 0; id < n; ++id) {
            const auto coordinate = [&]() {
                if (chance(0.03)) return kNaN;
                if (chance(0.02)) return chance(0.5) ? kInf : -kInf;
                return uniform(lo - 15.0f, hi + 15.0f);
            };
            float a = coordinate(), b = coordinate(), c = coordinate(), d = coordinate();
            if (!chance(0.1)) {
                if (b < a) std::swap(a, b);
                if (d < c) std::swap(c, d);
            }
            elements.push_back(Element{id, a, c, b, d, SemanticLabel::Regular});
        }
        const auto expect_same = [](std::optional<float> actual, std::optional<float> expected) {
            ASSERT_EQ(actual.has_value(), expected.has_value());
            if (expected) {
                EXPECT_EQ(std::bit_cast<std::uint32_t>(*actual), std::bit_cast<std::uint32_t>(*expected));
            }
        };
        const auto expected_x = counted_gap(elements, config, lo, hi, true);
        expect_same(find_vertical_gap(elements, config, lo, hi), expected_x);
        expect_same(find_horizontal_gap(elements, config, lo, hi), counted_gap(elements, config, lo, hi, false));
        cuts_found += expected_x.has_value() ? 1 : 0;
    }
    // The layouts exercise both outcomes.
    EXPECT_GT(cuts_found, 500);
    EXPECT_LT(cuts_found, 3500);
}

}  // namespace
