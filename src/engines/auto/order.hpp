// Reading order of layout boxes from the page's geometry alone: lines of
// text chained into blocks, the margins, the skew, side notes, parts at
// the fold of a spread, bands at wide gaps and running heads and feet,
// rows of cells, and the column relations between boxes (the rules, step
// by step, are written out in docs/auto.md). Plain C++, no Python; the
// array module calls it for engine="auto".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engines/auto/roles.hpp"
#include "engines/auto/settings.hpp"

namespace quorlex::auto_ {

struct Box {
    double x1;
    double y1;
    double x2;
    double y2;
};

// Indices of `boxes` in reading order, each once, whatever their number.
// Boxes with a coordinate that is not finite (or beyond 1e300 in size)
// follow all others in input order. `page_y1` and `page_y2` are the page's
// top and bottom.
std::vector<std::size_t> order_page(std::span<const Box> boxes, double page_y1, double page_y2,
                                    const Settings& settings = Settings{});
// As above, with the role of each box (one per box, else ignored): headings
// read before the text they head, page headers before the body of their
// part, separators after all other boxes, in input order (and before those
// that cannot be placed), steering the steps only where they part boxes.
std::vector<std::size_t> order_page(std::span<const Box> boxes, std::span<const Role> roles, double page_y1,
                                    double page_y2, const Settings& settings = Settings{});

// A reading order with the blocks it reads the boxes in: block k is
// order[starts[k]] .. order[starts[k + 1] - 1], so that `starts` begins
// with 0 and ends with the number of boxes.
struct OrderedBlocks {
    std::vector<std::size_t> order;
    std::vector<std::size_t> starts;
};

// How a page was written before it was turned to read left to right: on a
// vertical page the lines are its columns, turned a quarter.
enum class Writing : std::uint8_t { horizontal, vertical };

// The order of order_page (the same, index for index) with its blocks: the
// lines of text that step 1 chains into one block, in reading order, and
// on a horizontal page a paragraph's short last line read right after
// them; every other box (a box not chained, each box of a page not read as
// lines, a separator, a box that cannot be placed) is a block of its own.
OrderedBlocks order_page_blocks(std::span<const Box> boxes, std::span<const Role> roles, double page_y1,
                                double page_y2, Writing writing = Writing::horizontal,
                                const Settings& settings = Settings{});

}  // namespace quorlex::auto_
