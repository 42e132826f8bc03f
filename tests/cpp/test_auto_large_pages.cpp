// Pages of thousands of boxes read by the automatic ordering's own rules:
// paragraphs of lines in columns, and tables of cells, given shuffled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <random>
#include <vector>

#include "engines/auto/order.hpp"

namespace {

using quorlex::auto_::Box;

// The boxes shuffled, with where each one was: page order of the input.
struct Shuffled {
    std::vector<Box> boxes;
    std::vector<std::size_t> was;  // the box's place in the reading order built
};

Shuffled shuffled(const std::vector<Box>& in_order, unsigned seed) {
    Shuffled out{{}, std::vector<std::size_t>(in_order.size())};
    std::iota(out.was.begin(), out.was.end(), std::size_t{0});
    std::shuffle(out.was.begin(), out.was.end(), std::mt19937(seed));
    for (std::size_t k : out.was) out.boxes.push_back(in_order[k]);
    return out;
}

// The reading order found, as places in the order built.
std::vector<std::size_t> read(const Shuffled& page, double height) {
    std::vector<std::size_t> out;
    for (std::size_t i : quorlex::auto_::order_page(page.boxes, 0, height)) out.push_back(page.was[i]);
    return out;
}

std::vector<std::size_t> in_order(std::size_t n) {
    std::vector<std::size_t> out(n);
    std::iota(out.begin(), out.end(), std::size_t{0});
    return out;
}

TEST(AutoLargePages, TenThousandLinesInColumnsReadColumnByColumn) {
    // `cols` columns of paragraphs of six lines, the last one shorter, with
    // a wider gap between paragraphs, out of step across the gutters (no
    // rows of blocks): each column top to bottom, left to right
    for (int cols : {2, 4}) {
        std::vector<Box> lines;
        const int per_column = 10000 / cols;
        double bottom = 0;
        for (int c = 0; c < cols; ++c) {
            double y = 50 + 30 * c;
            for (int k = 0; k < per_column; ++k) {
                const double x = 50.0 + 400 * c;
                lines.push_back({x, y, x + (k % 6 == 5 ? 300 : 360), y + 10});
                y += k % 6 == 5 ? 20 : 12;
            }
            bottom = std::max(bottom, y);
        }
        const Shuffled page = shuffled(lines, 5);
        EXPECT_EQ(read(page, bottom + 50), in_order(lines.size())) << cols << " columns";
    }
}

TEST(AutoLargePages, FiveThousandCellsReadRowByRow) {
    // a table of 100 rows of 50 cells, and the same under a title spanning it
    for (bool title : {false, true}) {
        std::vector<Box> cells;
        if (title) cells.push_back({10, 0, 1500, 30});
        for (int r = 0; r < 100; ++r)
            for (int c = 0; c < 50; ++c) cells.push_back({10.0 + 30 * c, 40.0 + 14 * r, 36.0 + 30 * c, 50.0 + 14 * r});
        const Shuffled page = shuffled(cells, 9);
        EXPECT_EQ(read(page, 1500), in_order(cells.size())) << (title ? "with" : "without") << " a title";
    }
}

TEST(AutoLargePages, ColumnsOfBlocksUnderSpanningHeadingsBeyondTheOldLimits) {
    // stories of two columns of 400 boxes each, too short for lines of text
    // and out of step across the gutter (no rows): far more than 30 pairs
    // per box share x-ranges. Each story under a heading spanning both
    // columns: every story's left column, then its right one, story after
    // story
    std::vector<Box> boxes;
    double y = 20;
    for (int story = 0; story < 3; ++story) {
        boxes.push_back({20, y, 180, y + 40});
        y += 50;
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 400; ++k) {
                const double x = 20.0 + 80 * c, top = y + 10.0 * k + 5 * c;
                boxes.push_back({x, top, x + 60, top + 8 + (k % 3)});
            }
        y += 4000 + 15;
    }
    const Shuffled page = shuffled(boxes, 13);
    EXPECT_EQ(read(page, y + 20), in_order(boxes.size()));
}

}  // namespace
