// The automatic ordering on the lines of a typeset page (a PDF's text
// layer): pieces of one justified line read as that line, in the block of
// its paragraph; rows of pieces that no line closes on both sides read as
// the columns they make; a table set inside one column read row by row,
// each cell whole.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "engines/auto/order.hpp"

namespace {

using quorlex::auto_::Box;
using quorlex::auto_::order_page;
using quorlex::auto_::order_page_blocks;
using quorlex::auto_::Role;

// A paragraph of a column 148 wide: a full line, four lines each parted at
// a wide word space into two pieces, and a full line.
std::vector<Box> paragraph_with_pieces(double last_right) {
    std::vector<Box> b = {{58, 100, 206, 109}};
    for (int k = 0; k < 4; ++k) {
        const double top = 112 + 12 * k;
        b.push_back({58, top, 163, top + 9});
        b.push_back({174, top, 206, top + 9});
    }
    b.push_back({58, 160, last_right, 169});
    return b;
}

TEST(AutoTypeset, PiecesOfLinesReadAsTheirLinesInOneBlock) {
    const std::vector<Box> boxes = paragraph_with_pieces(206);
    const std::vector<Role> roles(boxes.size(), Role::line);
    const auto got = order_page_blocks(boxes, roles, 0, 792);
    const std::vector<std::size_t> want = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(got.order, want);
    // one paragraph, one block
    EXPECT_EQ(got.starts, (std::vector<std::size_t>{0, 10}));
}

TEST(AutoTypeset, PiecesNeedALineOfTheirSpanOnBothSides) {
    // the last line is a paragraph's short last line: nothing closes the
    // rows below (as under two columns opening right under a line spanning
    // both), and the two narrow stacks read as columns
    const std::vector<Box> boxes = paragraph_with_pieces(120);
    const std::vector<Role> roles(boxes.size(), Role::line);
    const std::vector<std::size_t> want = {0, 1, 3, 5, 7, 9, 2, 4, 6, 8};
    EXPECT_EQ(order_page(boxes, roles, 0, 792), want);
}

TEST(AutoTypeset, TableInsideAColumnReadsRowByRowEachCellWhole) {
    // a column of text 224 wide with a table of two columns inside it
    // (cells of one or two lines at 13 from top to top, rows padded 9
    // apart) between two paragraphs, and a column of text beside it
    std::vector<Box> b;
    auto lines = [&](double x1, double x2, double top, int count) {
        for (int k = 0; k < count; ++k) b.push_back({x1, top + 13.6 * k, x2, top + 13.6 * k + 10});
    };
    lines(72, 296, 100, 3);
    b.push_back({76, 146, 140, 156});   // row 1: a cell of two lines,
    b.push_back({76, 159, 120, 169});
    b.push_back({190, 146, 250, 156});  // a cell of one
    b.push_back({76, 178, 130, 188});   // row 2: a cell of one,
    b.push_back({190, 178, 260, 188});  // a cell of two lines
    b.push_back({190, 191, 230, 201});
    lines(72, 296, 215, 3);
    lines(316, 540, 100, 10);
    const std::vector<Role> roles(b.size(), Role::line);
    std::vector<std::size_t> want(b.size());
    for (std::size_t i = 0; i < b.size(); ++i) want[i] = i;
    EXPECT_EQ(order_page(b, roles, 0, 792), want);
}

}  // namespace
