// Runs: characters that follow one another in the file's order along one
// baseline, down one column, or at a slant across the page.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "pdf_text/chars.hpp"

namespace quorlex::pdf_text {

enum class Axis : std::uint8_t {
    kNone,        // one character so far
    kHorizontal,  // along a baseline
    kVertical,    // down a column
    kSlanted,     // at a slant (a watermark drawn across the page), in the file's order
};

struct Run {
    // Indices of its characters, in the order they were added.
    std::vector<std::uint32_t> chars;
    // The spaces that the file puts among them (they take no part in the geometry).
    std::vector<std::uint32_t> spaces;
    Axis axis = Axis::kNone;
    // Along a baseline, whether the characters go right to left.
    bool backward = false;
    Box box{};

    // Its size across its direction: height along a baseline, width down a column.
    double height() const noexcept { return axis == Axis::kVertical ? box.x2 - box.x1 : box.y2 - box.y1; }

};

// Overlap of the intervals [a1, a2] and [b1, b2] as a part of the shorter
// one (0 when they are apart or the shorter one is empty). Inline: every
// step of the line builder asks it of many pairs of boxes.
inline double overlap(double a1, double a2, double b1, double b2) noexcept {
    const double shorter = std::min(a2 - a1, b2 - b1);
    if (shorter <= 0) return 0.0;
    return std::max(0.0, std::min(a2, b2) - std::max(a1, b1)) / shorter;
}

// `chars` (in the file's order) cut into runs wherever a character does
// not follow the last one, and where the word after a word break is drawn
// the other way from the run (its first character starts a run); each
// space goes with the run before it. A character drawn at a slant never
// goes on an upright run, nor an upright one on a slanted run: slanted
// characters, each near the one before, make a run of their own, so that
// a watermark drawn across the page keeps out of the lines it crosses.
std::vector<Run> page_runs(std::span<const Char> chars);

}  // namespace quorlex::pdf_text
