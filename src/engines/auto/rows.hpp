// Tables and forms: bands read row by row, and the test that tells them
// from bands of lines of text (step 7 of docs/auto.md).
#pragma once

#include "engines/auto/arena.hpp"

namespace quorlex::auto_::detail {

// Whether the band `b` (sorted by top edge) reads as rows: enough of its
// boxes sit in rows, and not enough of them are lines of text stacked in
// columns, which line up across the gutters as the cells of a row do.
bool reads_as_rows(const Boxes& b, double page_height, const Settings& s);

// Where the columns of a band that reads as rows begin, beyond the first:
// the far sides of the gutters down the whole band (gaps between the boxes
// by left edge and the furthest right edge before them) that no row
// crosses, no cell on one side having a row mate on the other, lined up
// or facing it, nor half the cells on its left or more having one off the
// line (a form's fields, row after row) (none: the
// rows run across the band). A table set inside one column of a page lies
// on one side of the page's gutter, its rows stopping at it; each column is
// then read on its own, left to right, row by row where its boxes sit in
// rows (step 7 of docs/auto.md).
Buffer<double> column_starts(const Boxes& b, double page_height, const Settings& s);

// Where the groups of columns side by side that the boxes `b` are set in
// begin, beyond the first: the left edges after the gutters that part them
// (none: one group). The gutters are the gaps down the whole band between
// its columns; the widest k of them part it into k + 1 groups when each is
// at least `s.group_gap` times as wide as every other gutter and every
// group holds as many columns as the others, two at least (a form's fields
// set in groups side by side, read group by group: see fields.hpp).
Buffer<double> group_starts(const Boxes& b, const Settings& s);

// The same, from the gutters given: the left edge after each, and its width.
Buffer<double> group_starts(const Buffer<double>& starts, const Buffer<double>& widths, const Settings& s);

// Row-major order: rows chained by centres less than a share of the median
// height apart, each left to right.
Index rows(const Boxes& b, const Settings& s);

}  // namespace quorlex::auto_::detail
