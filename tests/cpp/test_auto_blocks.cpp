// The blocks of the automatic ordering: lines of text chained into one
// block with a paragraph's short last line, every other box a block of its
// own, and the order given with them the order of order_page itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "auto_blocks.hpp"
#include "engines/auto/order.hpp"

namespace {

using quorlex::auto_::Box;
using quorlex::auto_::OrderedBlocks;
using quorlex::auto_::order_page;
using quorlex::auto_::order_page_blocks;
using quorlex::auto_::Role;
using quorlex::auto_::Writing;

using quorlex::testing::Blocks;
using quorlex::testing::blocks_of;

// `count` lines 200 wide and 10 tall from `top` down at `x`, 4 apart, added
// to `boxes` in reverse (the bottom line first).
void add_lines(std::vector<Box>& boxes, double x, double top, int count) {
    for (int k = count - 1; k >= 0; --k) boxes.push_back({x, top + 14 * k, x + 200, top + 14 * k + 10});
}

// Two columns of lines, the left one in two paragraphs: three blocks, each
// read from its top line down, the left column first, whatever order the
// lines are given in.
TEST(AutoBlocks, LinesOfTwoColumnsInTheirParagraphs) {
    std::vector<Box> boxes;
    add_lines(boxes, 300, 100, 5);  // 0..4, the right column (4 on top)
    add_lines(boxes, 60, 100, 3);   // 5..7, the first paragraph
    add_lines(boxes, 60, 160, 3);   // 8..10, the second, 20 below the first
    const OrderedBlocks read = order_page_blocks(boxes, {}, 0, 800);
    EXPECT_EQ(read.order, order_page(boxes, 0, 800));
    EXPECT_EQ(blocks_of(read), (Blocks{{7, 6, 5}, {10, 9, 8}, {4, 3, 2, 1, 0}}));
}

// Boxes that are no lines of text (paragraphs, as most detectors give
// them), and pages of none or one box: each box is a block of its own,
// unless it passes for the short last line of the box read before it (the
// lower box of the right column, flush with the upper one, no wider, of
// nearly its height and 10 under it, as quorlex text has always joined).
TEST(AutoBlocks, RegionsAreBlocksOfOne) {
    const std::vector<Box> spread = {
        {72, 40, 540, 80}, {72, 100, 296, 300}, {316, 100, 540, 400}, {72, 310, 296, 700}, {316, 410, 540, 700}};
    const std::vector<std::pair<std::vector<Box>, Blocks>> pages = {
        {{}, {}},
        {{{72, 40, 540, 80}}, {{0}}},
        {spread, {{0}, {1}, {3}, {2, 4}}},
    };
    for (const auto& [boxes, blocks] : pages) {
        const OrderedBlocks read = order_page_blocks(boxes, {}, 0, 800);
        EXPECT_EQ(read.order, order_page(boxes, 0, 800));
        EXPECT_EQ(blocks_of(read), blocks);
    }
}

// Lines beside a table of small cells, too few of the boxes to show that
// the page is made of lines: read box by box from geometry, but chained
// into their paragraphs when their role says they are lines.
TEST(AutoBlocks, LinesGivenAsLinesChainWhateverTheirShare) {
    std::vector<Box> boxes;
    add_lines(boxes, 60, 100, 3);  // 0..2, a paragraph on the left
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col)  // 3..14, cells on the right, read row by row
            boxes.push_back({300.0 + 70 * col, 100.0 + 14 * row, 350.0 + 70 * col, 110.0 + 14 * row});
    std::vector<Role> roles(boxes.size(), Role::paragraph);
    const OrderedBlocks regions = order_page_blocks(boxes, roles, 0, 800);
    EXPECT_EQ(regions.starts.size(), boxes.size() + 1);
    for (std::size_t i = 0; i < boxes.size(); ++i) roles[i] = Role::line;
    const OrderedBlocks read = order_page_blocks(boxes, roles, 0, 800);
    EXPECT_EQ(read.order, order_page(boxes, roles, 0, 800));
    // the paragraph one block from its top line down, every cell alone
    Blocks blocks = blocks_of(read);
    std::sort(blocks.begin(), blocks.end(), [](const auto& a, const auto& b) { return a.back() < b.back(); });
    Blocks expected{{2, 1, 0}};
    for (std::size_t i = 3; i < boxes.size(); ++i) expected.push_back({i});
    EXPECT_EQ(blocks, expected);
}

// A separator chained among the lines of a block is read after all other
// boxes, as order_page reads it, and stands alone there; the lines around
// it stay one block. A box that cannot be placed comes last, alone too.
TEST(AutoBlocks, SeparatorsAndUnplacedBoxesStandAlone) {
    std::vector<Box> boxes;
    add_lines(boxes, 60, 100, 4);                         // 0..3
    boxes.push_back({60, 156, 260, 164});                 // 4, a rule right under them
    add_lines(boxes, 60, 168, 2);                         // 5, 6
    boxes.push_back({std::nan(""), 0, 10, 10});           // 7
    std::vector<Role> roles(boxes.size(), Role::paragraph);
    roles[4] = Role::separator;
    const OrderedBlocks read = order_page_blocks(boxes, roles, 0, 800);
    EXPECT_EQ(read.order, order_page(boxes, roles, 0, 800));
    EXPECT_EQ(blocks_of(read), (Blocks{{3, 2, 1, 0, 6, 5}, {4}, {7}}));
    // without roles the rule is a line like the others, read in its place
    EXPECT_EQ(blocks_of(order_page_blocks(boxes, {}, 0, 800)), (Blocks{{3, 2, 1, 0, 4, 6, 5}, {7}}));
}

// A paragraph of three lines 200 wide and 10 tall (given bottom first)
// with one more line under it: the line joins the paragraph's block when
// it starts where the last line does, is no wider, of nearly its height,
// and starts right under it; else it stays a block of its own. The order
// is the same either way.
struct LastLineCase {
    const char* name;
    Box line;  // box 3; the paragraph's last line is {60, 128, 260, 138}
    bool joins;
};

class AutoLastLine : public ::testing::TestWithParam<LastLineCase> {};

TEST_P(AutoLastLine, JoinsItsParagraphOnlyWhenItIsItsLastLine) {
    std::vector<Box> boxes;
    add_lines(boxes, 60, 100, 3);  // 0..2, 2 on top
    boxes.push_back(GetParam().line);
    const OrderedBlocks read = order_page_blocks(boxes, {}, 0, 800);
    EXPECT_EQ(read.order, order_page(boxes, 0, 800));
    EXPECT_EQ(blocks_of(read), GetParam().joins ? (Blocks{{2, 1, 0, 3}}) : (Blocks{{2, 1, 0}, {3}}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AutoLastLine,
    ::testing::Values(LastLineCase{"short_and_flush", {60, 142, 140, 152}, true},
                      LastLineCase{"left_edge_half_a_height_off", {65, 142, 145, 152}, true},
                      LastLineCase{"indented", {66, 142, 146, 152}, false},
                      LastLineCase{"wider_than_the_last_line", {62, 142, 362, 152}, false},
                      LastLineCase{"heights_differ_by_40_percent", {60, 142, 108, 148}, true},
                      LastLineCase{"heights_differ_by_half", {60, 142, 100, 147}, false},
                      LastLineCase{"half_a_height_below", {60, 143, 140, 153}, true},
                      LastLineCase{"further_below", {60, 144, 140, 154}, false},
                      LastLineCase{"overlapping_the_last_line", {60, 131, 140, 141}, true},
                      LastLineCase{"not_finite", {60, 142, std::nan(""), 152}, false}),
    [](const ::testing::TestParamInfo<LastLineCase>& info) { return std::string(info.param.name); });

// On a vertical page (turned to read left to right) each block stays as
// the chaining made it; two short lines in a row join one after the other,
// each measured against the box before it.
TEST(AutoBlocks, ShortLastLinesOnVerticalPagesAndInARow) {
    std::vector<Box> boxes;
    add_lines(boxes, 60, 100, 3);          // 0..2
    boxes.push_back({60, 142, 140, 152});  // 3, a short last line
    boxes.push_back({60, 156, 120, 166});  // 4, shorter still, under it
    const OrderedBlocks vertical = order_page_blocks(boxes, {}, 0, 800, Writing::vertical);
    EXPECT_EQ(vertical.order, order_page(boxes, 0, 800));
    EXPECT_EQ(blocks_of(vertical), (Blocks{{2, 1, 0}, {3}, {4}}));
    EXPECT_EQ(blocks_of(order_page_blocks(boxes, {}, 0, 800)), (Blocks{{2, 1, 0, 3, 4}}));
}

// On random pages of lines and regions, with roles and without: the order
// is order_page's, the starts run from 0 to the number of boxes, and the
// lines of one block follow each other down the page.
TEST(AutoBlocks, SameOrderAndWellFormedBlocksOnRandomPages) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> x(0, 500), y(0, 760), w(20, 300), h(4, 60);
    std::uniform_int_distribution<int> role(0, static_cast<int>(Role::separator));
    for (int page = 0; page < 300; ++page) {
        std::vector<Box> boxes;
        const int columns = page % 4;
        for (int c = 0; c < columns; ++c) add_lines(boxes, 20 + 160.0 * c, y(rng) / 2, 2 + page % 9);
        for (int k = page % 7; k > 0; --k) {
            const double x1 = x(rng), y1 = y(rng);
            boxes.push_back({x1, y1, x1 + w(rng), y1 + h(rng)});
        }
        std::vector<Role> roles;
        if (page % 2 == 1)
            for (std::size_t i = 0; i < boxes.size(); ++i) roles.push_back(static_cast<Role>(role(rng)));
        const OrderedBlocks read = order_page_blocks(boxes, roles, 0, 800);
        ASSERT_EQ(read.order, order_page(boxes, roles, 0, 800)) << page;
        ASSERT_FALSE(read.starts.empty());
        EXPECT_EQ(read.starts.front(), 0u) << page;
        EXPECT_EQ(read.starts.back(), boxes.size()) << page;
        for (std::size_t k = 0; k + 1 < read.starts.size(); ++k) EXPECT_LT(read.starts[k], read.starts[k + 1]) << page;
        for (const std::vector<std::size_t>& block : blocks_of(read))
            for (std::size_t p = 1; p < block.size(); ++p)
                EXPECT_LT(boxes[block[p - 1]].y1, boxes[block[p]].y1) << page;
    }
}

}  // namespace
