// The automatic ordering on small pages with known reading orders and on
// degenerate input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engines/auto/order.hpp"

namespace {

using quorlex::auto_::Box;
using quorlex::auto_::order_page;

struct PageCase {
    std::string name;
    std::vector<Box> boxes;  // in reading order
};

std::ostream& operator<<(std::ostream& os, const PageCase& c) { return os << c.name; }

std::vector<Box> table_cells() {
    std::vector<Box> out;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 4; ++c)
            out.push_back({72.0 + c * 120, 100.0 + r * 20, 172.0 + c * 120, 114.0 + r * 20});
    return out;
}

// Labels 10 tall centred left of values 20 tall, four rows 40 apart; with
// `between`, a box 40 tall stands between each label and its value.
std::vector<Box> labels_and_values(bool between) {
    std::vector<Box> labels, marks, values;
    for (int r = 0; r < 4; ++r) {
        const double y = 100.0 + 40 * r;
        labels.push_back({50, y + 5, 150, y + 15});
        marks.push_back({170, y - 10, 230, y + 30});
        values.push_back({250, y, 450, y + 20});
    }
    std::vector<Box> out;
    if (!between) {
        for (int r = 0; r < 4; ++r) {
            out.push_back(labels[r]);
            out.push_back(values[r]);
        }
        return out;
    }
    // nothing faces across the boxes between: three columns, each read down
    for (const auto* column : {&labels, &marks, &values}) out.insert(out.end(), column->begin(), column->end());
    return out;
}

const PageCase kPages[] = {
    {"LabelsCentredLeftOfTallerValuesRowByRow", labels_and_values(false)},
    {"BoxesBetweenLabelsAndValuesPartTheirRows", labels_and_values(true)},
    {"TitleTwoColumnsFooter",
     {{72, 40, 540, 80}, {72, 100, 296, 300}, {72, 310, 296, 700}, {316, 100, 540, 400},
      {316, 410, 540, 700}, {72, 740, 300, 752}, {510, 740, 540, 752}}},
    {"SpanningFigureEndsUpperColumns",
     {{72, 60, 296, 200}, {316, 60, 540, 200}, {72, 215, 540, 400}, {72, 410, 540, 430},
      {72, 445, 296, 600}, {72, 605, 296, 700}, {316, 445, 540, 700}}},
    {"RunningHeadThenThreeColumns",
     {{72, 30, 200, 42}, {510, 30, 540, 42}, {72, 80, 220, 300}, {72, 305, 220, 700}, {232, 80, 380, 400},
      {232, 405, 380, 700}, {392, 80, 540, 500}, {392, 505, 540, 700}}},
    {"GuttersOfFourUnits",
     {{20, 20, 100, 300}, {20, 302, 100, 600}, {104, 20, 184, 600}, {188, 20, 268, 250}, {188, 252, 268, 600}}},
    {"TableRowByRow", table_cells()},
    {"SideNoteAfterItsParagraph",
     {{100, 60, 500, 200}, {100, 210, 500, 400}, {510, 220, 590, 260}, {100, 410, 500, 600},
      {100, 610, 500, 700}, {510, 615, 590, 650}}},
    {"SpreadPageByPage", {{40, 40, 290, 700}, {310, 40, 560, 700}, {640, 40, 890, 700}, {910, 40, 1160, 700}}},
    {"SkewedTwoColumns",
     // two columns turned by about 0.8 degrees: left edges drift to the
     // left down the page, the right column sits lower
     {{99.3, 100.0, 299.3, 200.0}, {97.8, 210.0, 297.8, 310.0}, {96.3, 320.0, 296.3, 420.0},
      {319.7, 103.0, 519.7, 153.0}, {318.2, 163.0, 518.2, 303.0}, {316.4, 313.0, 516.4, 423.0}}},
};

class KnownPages : public ::testing::TestWithParam<PageCase> {};

TEST_P(KnownPages, ReadInOrderWhateverTheInputOrder) {
    const std::vector<Box>& boxes = GetParam().boxes;
    // a fixed shuffle: reverse, then interleave halves
    std::vector<std::size_t> perm(boxes.size());
    for (std::size_t i = 0; i < perm.size(); ++i)
        perm[i] = (i % 2 == 0) ? boxes.size() - 1 - i / 2 : i / 2;
    std::vector<Box> shuffled;
    for (std::size_t p : perm) shuffled.push_back(boxes[p]);
    const std::vector<std::size_t> got = order_page(shuffled, 0, 800);
    std::vector<std::size_t> read;
    for (std::size_t i : got) read.push_back(perm[i]);
    std::vector<std::size_t> want(boxes.size());
    std::iota(want.begin(), want.end(), std::size_t{0});
    EXPECT_EQ(read, want);
}

INSTANTIATE_TEST_SUITE_P(AutoOrder, KnownPages, ::testing::ValuesIn(kPages),
                         [](const auto& info) { return info.param.name; });

TEST(AutoOrder, EmptyAndSingleBox) {
    EXPECT_TRUE(order_page({}, 0, 100).empty());
    const std::vector<Box> one{{1, 2, 3, 4}};
    EXPECT_EQ(order_page(one, 0, 100), std::vector<std::size_t>{0});
}

// Settings that read every band as rows reach the row order with empty
// bands too; no box, or none with finite coordinates, gives no index to read.
TEST(AutoOrder, EveryBandReadAsRowsWithoutBoxes) {
    quorlex::auto_::Settings rows_always;
    rows_always.row_share = 0.0;
    EXPECT_TRUE(order_page({}, 0, 100, rows_always).empty());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Box> no_finite{{nan, 0, 1, 1}};
    EXPECT_EQ(order_page(no_finite, 0, 100, rows_always), std::vector<std::size_t>{0});
}

TEST(AutoOrder, BoxesThatCannotBePlacedComeLastInInputOrder) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Box> boxes{{nan, 0, 1, 1}, {0, 0, 10, 10}, {0, inf, 5, 5}, {0, 20, 10, 30}};
    EXPECT_EQ(order_page(boxes, 0, 100), (std::vector<std::size_t>{1, 3, 0, 2}));
}

TEST(AutoOrder, HugeCoordinatesComeLastLikeNonFiniteOnes) {
    const std::vector<Box> boxes{{0, 0, 1e308, 10}, {0, 20, 10, 30}, {-3.4e38, -3.4e38, 3.4e38, 3.4e38}, {0, 0, 10, 10}};
    // the float-sized box covers the others and its centre is highest, so
    // it reads first; the one wider than 1e300 goes last
    EXPECT_EQ(order_page(boxes, 0, 100), (std::vector<std::size_t>{2, 3, 1, 0}));
}

TEST(AutoOrder, OverlappingAndRepeatedBoxesGiveEveryIndexOnce) {
    // mutual overlaps make cycles of the relation; repeats and zero-size
    // boxes make ties
    const std::vector<Box> boxes{{0, 0, 100, 100}, {50, 10, 150, 110}, {-20, 30, 80, 130}, {10, 5, 140, 95},
                                 {0, 0, 100, 100}, {5, 5, 5, 5},       {5, 5, 5, 5}};
    std::vector<std::size_t> got = order_page(boxes, 0, 200);
    EXPECT_EQ(order_page(boxes, 0, 200), got);  // deterministic
    std::sort(got.begin(), got.end());
    std::vector<std::size_t> all(boxes.size());
    std::iota(all.begin(), all.end(), std::size_t{0});
    EXPECT_EQ(got, all);
}

TEST(AutoOrder, NoteBesideANoteIsReadWhereItStands) {
    // a narrow note beside a note that is itself beside a paragraph: only
    // the inner one is a side note, and nothing is lost
    const std::vector<Box> boxes{{100, 60, 500, 400}, {510, 100, 590, 300}, {595, 120, 620, 200}};
    std::vector<std::size_t> got = order_page(boxes, 0, 800);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], 0u);
    EXPECT_EQ(got[1], 1u);
}


// Settings that let a next line start above the top of the line before it
// chain two overlapping lines into a loop, each the other's next line:
// both are still read (a regression found by fuzzing the settings).
TEST(AutoOrder, LinesChainedIntoALoopAreStillRead) {
    quorlex::auto_::Settings s;
    s.line_inside = 1.5;
    const std::vector<Box> boxes{{0, 0, 100, 10}, {0, 2, 100, 12}, {0, 40, 100, 50}, {0, 52, 100, 62}};
    std::vector<std::size_t> got = order_page(boxes, 0, 100, s);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::size_t>{0, 1, 2, 3}));
}

}  // namespace
