// Runs along baselines joined into lines where one goes on where another
// ends: pieces of a line that the file draws apart (a word in italics, a
// line written in two goes) come back together, and runs with a gutter
// between them stay apart. Vertical runs are lines of their own, and a
// slanted run joins only an upright line of about its own height (the
// letters of a watermark, whose boxes across the page are many lines high,
// join none, while the words of a line set along a wave stay in it); a
// line that a slanted run starts takes no other run.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pdf_text/runs.hpp"

namespace quorlex::pdf_text {

// A line: indices of its runs, in the order they joined it.
using Line = std::vector<std::uint32_t>;

// The lines of `runs`: first those along baselines (slanted runs among
// them) in the order they were started (runs taken from left to right),
// then each vertical run.
std::vector<Line> merge_lines(std::span<const Run> runs);

// Whether `line` is a line of its own that takes no part in joining the
// pieces of a baseline: a vertical run, or a slanted run alone.
bool stands_alone(std::span<const Run> runs, const Line& line) noexcept;

// The box holding the runs of `line`.
Box line_box(std::span<const Run> runs, const Line& line) noexcept;

}  // namespace quorlex::pdf_text
