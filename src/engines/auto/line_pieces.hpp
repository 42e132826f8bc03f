// Pieces of one line: a PDF's text layer or an OCR engine may part a line
// of justified text at a wide word space, its pieces standing side by side
// in one row. On a page given as lines (step 1 of docs/auto.md) such rows
// inside a paragraph are read as the one line they are, left to right,
// rather than as two narrow columns.
#pragma once

#include <cstddef>

#include "engines/auto/arena.hpp"
#include "engines/auto/order.hpp"
#include "engines/auto/runs.hpp"

namespace quorlex::auto_::detail {

// The boxes of `b` as units read whole: each row of pieces of one line
// (left to right) is a unit, every other box a unit of its own, the units
// in the order of their first box in `b`. A row of pieces is two boxes or
// more (up to eight, among at most sixteen side by side) of nearly one
// height (`s.line_height_diff`) whose tops and bottoms lie within
// `s.row_edge_tolerance` of the shorter height, each parted from the next
// by less than `s.piece_gap` times the taller height; it is one
// line when the rows above and below it with the same span (left edges
// within `s.last_line_start`, right edges within `s.piece_span_end` of the
// height), stacked as the lines of a paragraph (`s.line_gap`,
// `s.line_inside`), end in a line of that span both above and below. No
// unit at all where no row is a line.
Runs line_pieces(const Boxes& b, const Settings& s, Memory mem);

}  // namespace quorlex::auto_::detail
