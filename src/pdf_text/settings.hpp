// The thresholds of the line builder, as parts of a line's height (its
// width, in vertical writing).
#pragma once

#include <cstddef>

namespace quorlex::pdf_text {

// A gap between two characters of a line wider than this is a column
// gutter and ends the line. Word spaces, even stretched in justified text,
// stay well below it; the narrowest common gutters (one em) are above it,
// since a character's font box is about 1.1-1.2 em high.
inline constexpr double kGutter = 0.7;
// Characters overlapping by less than this part of the smaller one's
// height are not on one baseline (column).
inline constexpr double kSameLine = 0.5;
// Characters further apart than this get a space between them in the
// line's text even when the file gives none.
inline constexpr double kWordGap = 0.15;
// Two characters of one run may overlap by up to this much (kerning,
// accents placed over letters).
inline constexpr double kOverlap = 0.5;
// The widest gap between two pieces of a baseline that may still be a
// stretched word space: wider is a gutter.
inline constexpr double kJustified = 4.0;

// A line is set in bold when every letter of it is and it holds at least
// this many letters (a bold digit or two, a bullet, say nothing).
inline constexpr std::size_t kBoldLetters = 3;

}  // namespace quorlex::pdf_text
