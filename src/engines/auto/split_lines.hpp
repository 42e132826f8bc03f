// Lines split in two: a stretch of a line set as two half-height lines
// stacked within its height (the double-line commentary of a vertical book,
// once the page is turned; a fraction inside a line of a PDF's text layer).
// The stretch is part of the line, read between the pieces before and after
// it, its upper half first (step 1 of docs/auto.md).
#pragma once

#include <cstddef>
#include <span>

#include "engines/auto/arena.hpp"
#include "engines/auto/order.hpp"
#include "engines/auto/runs.hpp"

namespace quorlex::auto_::detail {

// The boxes of `b` (corners in order, `roles` empty or one a box) as units
// read whole: each line with a stretch split in two is a unit, its pieces
// left to right and each split stretch upper half first; every other box
// is a unit of its own, the units in the order of their first box in `b`.
// A split stretch is a line however short (`s.strip_line_aspect`, or no
// taller than `s.strip_line_height` of `page_height`) with its next line
// right under it as step 1 chains them, the two each other's nearest and
// no taller than `s.split_height` of a piece of the line beside them, which
// holds them within its height (`s.row_edge_tolerance` of it) and meets
// them end to end (`s.line_gap` of it). No unit at all where no line is
// split so.
Runs split_lines(const Boxes& b, std::span<const Role> roles, double page_height, const Settings& s, Memory mem);

}  // namespace quorlex::auto_::detail
