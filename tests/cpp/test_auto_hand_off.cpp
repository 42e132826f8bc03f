// The automatic ordering hands pages beyond its limits to the density
// engine: order_page gives the density engine's order of the boxes finite
// as 32-bit floats, then the others in input order; within the limits it
// gives the automatic order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engines/auto/order.hpp"
#include "engines/density/sorter.hpp"

namespace {

using quorlex::auto_::Box;
using quorlex::auto_::Settings;

// The density engine's order as the array module built it before the
// engine decided: records of the boxes whose coordinates are finite as
// floats, the row index as id, in input order; then the others.
std::vector<std::size_t> density_then_rest(const std::vector<Box>& boxes) {
    std::vector<quorlex::density::SortElement> records;
    std::vector<std::size_t> rest;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const float c[] = {static_cast<float>(boxes[i].x1), static_cast<float>(boxes[i].y1),
                           static_cast<float>(boxes[i].x2), static_cast<float>(boxes[i].y2)};
        if (std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]) && std::isfinite(c[3]))
            records.push_back({static_cast<std::uint64_t>(i), c[0], c[1], c[2], c[3]});
        else
            rest.push_back(i);
    }
    std::vector<std::size_t> out;
    for (const auto& r : quorlex::density::sort_elements(records)) out.push_back(static_cast<std::size_t>(r.id));
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// Boxes scattered over a page, overlapping often, as 32-bit floats, with
// some that cannot be placed: NaN, and a coordinate beyond the float range
// (placed by the automatic ordering, not by the density engine).
std::vector<Box> scattered(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> x(0, 600), y(0, 800), w(1, 300), h(1, 120);
    std::vector<Box> out;
    for (std::size_t i = 0; i < n; ++i) {
        const double x1 = x(rng), y1 = y(rng);
        out.push_back({static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x1 + w(rng)),
                       static_cast<float>(y1 + h(rng))});
    }
    out[n / 3].y2 = std::numeric_limits<double>::quiet_NaN();
    out[n / 2].x2 = 1e39;
    return out;
}

// Columns of boxes six times as wide as tall (not lines of text), stacked
// long enough that each shares its x-range with more than 30 others on
// average, under a heading across them.
std::vector<Box> stacked_columns() {
    std::vector<Box> out{{40, 10, 560, 30}};
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 80; ++k) {
            const double left = 40 + c * 180 + (k % 3), top = 40 + 9.0 * k;
            out.push_back({left, top, left + 48, top + 8});
        }
    return out;
}

struct HandOffCase {
    std::string name;
    std::vector<Box> boxes;
    Settings settings;
};

std::ostream& operator<<(std::ostream& os, const HandOffCase& c) { return os << c.name; }

Settings with_max_boxes(std::size_t n) {
    Settings s;
    s.max_boxes = n;
    return s;
}

class HandOff : public ::testing::TestWithParam<HandOffCase> {};

TEST_P(HandOff, PagesBeyondTheLimitsGetTheDensityOrder) {
    const HandOffCase& c = GetParam();
    ASSERT_FALSE(quorlex::auto_::order_boxes_within(c.boxes, 0, 800, c.settings).has_value());
    const std::vector<std::size_t> density = density_then_rest(c.boxes);
    // the page is one whose automatic order differs, so that the hand-off shows
    ASSERT_NE(quorlex::auto_::order_boxes(c.boxes, 0, 800, c.settings), density);
    EXPECT_EQ(quorlex::auto_::order_page(c.boxes, 0, 800, c.settings), density);
}

INSTANTIATE_TEST_SUITE_P(
    AutoOrder, HandOff,
    ::testing::Values(HandOffCase{"MoreBoxesThanTheDefaultLimit", scattered(1501, 5), Settings{}},
                      HandOffCase{"MoreBoxesThanALowerLimit", scattered(120, 6), with_max_boxes(100)},
                      HandOffCase{"StackedBeyondThePairLimit", stacked_columns(), Settings{}}),
    [](const auto& info) { return info.param.name; });

TEST(AutoOrderHandOff, PagesWithinTheLimitsGetTheAutomaticOrder) {
    for (const std::vector<Box>& boxes : {scattered(120, 6), scattered(40, 9), std::vector<Box>{}}) {
        ASSERT_TRUE(quorlex::auto_::order_boxes_within(boxes, 0, 800).has_value());
        EXPECT_EQ(quorlex::auto_::order_page(boxes, 0, 800), quorlex::auto_::order_boxes(boxes, 0, 800));
    }
}

}  // namespace
