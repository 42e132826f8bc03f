// Tables and forms: bands read row by row, and the test that tells them
// from bands of lines of text (step 7 of docs/auto.md).
#pragma once

#include "engines/auto/arena.hpp"

namespace quorlex::auto_::detail {

// Whether the band `b` (sorted by top edge) reads as rows: enough of its
// boxes sit in rows, and not enough of them are lines of text stacked in
// columns, which line up across the gutters as the cells of a row do.
bool reads_as_rows(const Boxes& b, double page_height, const Settings& s);

// Row-major order: rows chained by centres less than a share of the median
// height apart, each left to right.
Index rows(const Boxes& b, const Settings& s);

}  // namespace quorlex::auto_::detail
