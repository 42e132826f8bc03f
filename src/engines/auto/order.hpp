// Reading order of layout boxes from the page's geometry alone: lines of
// text chained into blocks, side notes, parts at the fold of a spread,
// bands at wide gaps and running heads and feet, rows of cells, and the
// column relations between boxes (the rules are stated in the docstring of
// python/quorlex/_auto.py). Plain C++, no Python; the array module calls
// it for engine="auto".
#pragma once

#include <cstddef>
#include <optional>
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

// Indices of `boxes` in reading order, each once: the automatic order
// (order_boxes_within) where the page is within the limits of `settings`,
// else the density engine's order of the boxes whose coordinates are
// finite as 32-bit floats (each box's index as its id), followed by the
// others in input order. `page_y1` and `page_y2` are the page's top and
// bottom.
std::vector<std::size_t> order_page(std::span<const Box> boxes, double page_y1, double page_y2,
                                    const Settings& settings = Settings{});
// As above, with the role of each box (one per box, else ignored): headings
// read before the text they head, page headers before the body of their
// part, separators after all other boxes (and before those that cannot be
// placed).
std::vector<std::size_t> order_page(std::span<const Box> boxes, std::span<const Role> roles, double page_y1,
                                    double page_y2, const Settings& settings = Settings{});

// As order_boxes below, unless more than `settings.max_boxes` boxes can be
// placed, or more than `settings.max_pairs_per_box` times as many pairs of
// them as there are such boxes have x-ranges sharing a stretch of positive
// length (corners in either order): boxes stacked into long columns.
// Where lines of text are chained into blocks, the blocks count rather
// than the boxes. Then nothing, found after looking at not many more pairs
// than that.
std::optional<std::vector<std::size_t>> order_boxes_within(std::span<const Box> boxes, double page_y1,
                                                           double page_y2, const Settings& settings = Settings{});
std::optional<std::vector<std::size_t>> order_boxes_within(std::span<const Box> boxes, std::span<const Role> roles,
                                                           double page_y1, double page_y2,
                                                           const Settings& settings = Settings{});

// Indices of `boxes` in reading order, each once, whatever their number
// (the limits of `settings` are not looked at). Boxes with a coordinate
// that is not finite (or beyond 1e300 in size) follow all others in input
// order. `page_y1` and `page_y2` are the page's top and bottom.
std::vector<std::size_t> order_boxes(std::span<const Box> boxes, double page_y1, double page_y2,
                                     const Settings& settings = Settings{});

}  // namespace quorlex::auto_
