// Lines of a hand: boxes too thick for lines of text by their own height
// that stack on each other, each reaching into the next, are lines by their
// pitch (the distance from a line's top to the top of the line stacked on
// it) and chain into blocks; boxes that only touch, or stand apart as type
// does, are judged by their own height.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "auto_blocks.hpp"
#include "engines/auto/order.hpp"

namespace {

using quorlex::auto_::Box;
using quorlex::auto_::OrderedBlocks;
using quorlex::auto_::order_page_blocks;

using quorlex::testing::Blocks;
using quorlex::testing::blocks_of;

// `count` boxes 100 tall at `pitch` from one top to the next, from y 100
// down, listed bottom first: 650 wide and each 10 wider than the one above
// (so that none passes for the short last line of the one above it), 6.5
// to 7 times as wide as tall, below the eight times a line of text needs
// by its own height.
std::vector<Box> stack(int count, double pitch) {
    std::vector<Box> boxes;
    for (int k = count - 1; k >= 0; --k) boxes.push_back({100, 100 + pitch * k, 750 + 10.0 * k, 200 + pitch * k});
    return boxes;
}

// Five thick lines, each starting 60 under the top of the one above (40
// inside it): 650 wide is more than eight pitches, and they chain into
// one block read from the top line down.
TEST(AutoHandLines, OverlappingThickLinesChainIntoOneBlock) {
    const OrderedBlocks read = order_page_blocks(stack(5, 60), {}, 0, 1400);
    EXPECT_EQ(blocks_of(read), (Blocks{{4, 3, 2, 1, 0}}));
}

// The same boxes 10 apart, as type stands, are no lines: each is a block
// of its own, read from the top.
TEST(AutoHandLines, ThickBoxesApartStayBoxes) {
    const OrderedBlocks read = order_page_blocks(stack(5, 110), {}, 0, 1400);
    EXPECT_EQ(blocks_of(read), (Blocks{{4}, {3}, {2}, {1}, {0}}));
}

// Two boxes reaching into each other are no run of a hand (the columns of
// a vertical page touch so): three of them are.
TEST(AutoHandLines, ARunNeedsThreeBoxes) {
    EXPECT_EQ(blocks_of(order_page_blocks(stack(2, 60), {}, 0, 1400)), (Blocks{{1}, {0}}));
    EXPECT_EQ(blocks_of(order_page_blocks(stack(3, 60), {}, 0, 1400)), (Blocks{{2, 1, 0}}));
}

// A box under the run that is taller than the last line (130 against 100,
// within the 40% lines may differ) takes no pitch from it: it is no line
// and ends no chain, while the run above it still chains.
TEST(AutoHandLines, ATallerBoxUnderTheRunIsNoLineOfIt) {
    std::vector<Box> boxes = stack(4, 60);
    boxes.push_back({100, 100 + 60 * 4, 800, 100 + 60 * 4 + 130});  // 4
    EXPECT_EQ(blocks_of(order_page_blocks(boxes, {}, 0, 1400)), (Blocks{{3, 2, 1, 0}, {4}}));
}

}  // namespace
