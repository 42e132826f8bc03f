// The blocks of the automatic ordering: lines of text chained into one
// block, every other box a block of its own, and the order given with them
// the order of order_page itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <vector>

#include "engines/auto/order.hpp"

namespace {

using quorlex::auto_::Box;
using quorlex::auto_::OrderedBlocks;
using quorlex::auto_::order_page;
using quorlex::auto_::order_page_blocks;
using quorlex::auto_::Role;

using Blocks = std::vector<std::vector<std::size_t>>;

// The blocks as lists of box indices.
Blocks blocks_of(const OrderedBlocks& read) {
    Blocks out;
    for (std::size_t k = 0; k + 1 < read.starts.size(); ++k)
        out.emplace_back(read.order.begin() + static_cast<std::ptrdiff_t>(read.starts[k]),
                         read.order.begin() + static_cast<std::ptrdiff_t>(read.starts[k + 1]));
    return out;
}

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
// them), and pages of none or one box: each box is a block of its own.
TEST(AutoBlocks, RegionsAreBlocksOfOne) {
    const std::vector<std::vector<Box>> pages = {
        {},
        {{72, 40, 540, 80}},
        {{72, 40, 540, 80}, {72, 100, 296, 300}, {316, 100, 540, 400}, {72, 310, 296, 700}, {316, 410, 540, 700}},
    };
    for (const std::vector<Box>& boxes : pages) {
        const OrderedBlocks read = order_page_blocks(boxes, {}, 0, 800);
        EXPECT_EQ(read.order, order_page(boxes, 0, 800));
        ASSERT_EQ(read.starts.size(), boxes.size() + 1);
        for (std::size_t k = 0; k <= boxes.size(); ++k) EXPECT_EQ(read.starts[k], k);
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
