// Reading order of layout boxes from the page's geometry alone: lines of
// text chained into blocks, side notes, parts at the fold of a spread,
// bands at wide gaps and running heads and feet, rows of cells, and the
// column relations between boxes. Plain C++, no Python; the array module
// calls it for engine="auto".
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace quorlex::auto_ {

struct Box {
    double x1;
    double y1;
    double x2;
    double y2;
};

// Tuning of the ordering; the defaults are what the package uses.
struct Settings {
    double column_overlap = 0.2;  // share of the narrower width shared by one column
    double band_gap = 1.5;        // typical gaps a gap across the page must exceed
    double row_share = 0.6;       // share of boxes in rows for a band to read as a table
    double line_share = 0.65;     // unless this share of them are lines of text stacked in columns
    double block_share = 0.65;    // lines of text read as blocks when this share of boxes chain
    double note_ratio = 2.5;      // a side note is at most this fraction of its box's width
    double fold_gap = 3.0;        // gutters a gap down the page must exceed to part it
    double head_height = 0.04;    // running head or foot: at most this share of the page height
    double head_zone = 0.12;      // within this share of the page height from its edge
    double min_skew = 0.001;      // left-edge drift per unit height below which pages are upright
    double max_skew = 0.05;       // and above which the drift is not skew
};

// As order_boxes below, unless more than `max_boxes` boxes can be placed,
// or more than `max_pairs_per_box` times as many pairs of them as there
// are such boxes have x-ranges sharing a stretch of positive length
// (corners in either order): boxes stacked into long columns. Where lines
// of text are chained into blocks, the blocks count rather than the
// boxes. Then nothing, found after looking at not many more pairs than
// that.
std::optional<std::vector<std::size_t>> order_boxes_within(std::span<const Box> boxes, double page_y1,
                                                           double page_y2, std::size_t max_boxes,
                                                           std::size_t max_pairs_per_box,
                                                           const Settings& settings = Settings{});

// Indices of `boxes` in reading order, each once. Boxes with a coordinate
// that is not finite (or beyond 1e300 in size) follow all others in input
// order. `page_y1` and
// `page_y2` are the page's top and bottom.
std::vector<std::size_t> order_boxes(std::span<const Box> boxes, double page_y1, double page_y2,
                                     const Settings& settings = Settings{});

}  // namespace quorlex::auto_
