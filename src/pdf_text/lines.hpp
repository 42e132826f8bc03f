// Runs along baselines joined into lines where one goes on where another
// ends: pieces of a line that the file draws apart (a word in italics, a
// line written in two goes) come back together, and runs with a gutter
// between them stay apart. Vertical and slanted runs are lines of their own.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pdf_text/runs.hpp"

namespace quorlex::pdf_text {

// A line: indices of its runs, in the order they joined it.
using Line = std::vector<std::uint32_t>;

// The lines of `runs`: first those along baselines in the order they were
// started (runs taken from left to right), then each vertical or slanted
// run (Run::alone).
std::vector<Line> merge_lines(std::span<const Run> runs);

// The box holding the runs of `line`.
Box line_box(std::span<const Run> runs, const Line& line) noexcept;

}  // namespace quorlex::pdf_text
