// The text of a line in reading order, and the direction of a page's text.
#pragma once

#include <span>
#include <string>

#include "pdf_text/chars.hpp"
#include "pdf_text/lines.hpp"
#include "pdf_text/runs.hpp"

namespace quorlex::pdf_text {

// The text of `line` in reading order. Characters are taken in display
// order (left to right, or top to bottom), whatever order the file draws
// them in; a space of the file inside the line counts where it stands and,
// where the file gives none, so does a word break that PDFium makes up
// between two characters next to each other in the file, and a gap wider
// than a word gap. A line with more right-to-left letters than
// left-to-right ones is read from its right end, with the numbers and
// left-to-right words inside it kept in their own order, as a
// right-to-left reader reads them; in another line, each stretch of
// right-to-left text is read so in its place. The letters of a ligature
// (one glyph's box each) keep the order PDFium gives them, and a
// presentation form (U+FB50-FDFF, U+FE70-FEFF: a shaped Arabic letter or
// ligature) gives the letters it stands for. A slanted run that is a line
// alone (a watermark) is read in the file's order, with the file's spaces and PDFium's word
// breaks. No space at either end.
std::u32string line_text(std::span<const Char> chars, std::span<const Run> runs, const Line& line);

enum class Direction : std::uint8_t { kLeftToRight, kRightToLeft, kTopToBottom };

// "ttb" when more of the page's characters stand in vertical runs than in
// horizontal ones, else "rtl" when it has more right-to-left letters than
// left-to-right ones, else "ltr".
Direction page_direction(std::span<const Char> chars, std::span<const Run> runs) noexcept;

}  // namespace quorlex::pdf_text
