// The text lines of a PDF page from its characters: the one entry point of
// the line builder. Plain C++, no Python; the package's native module reads
// the characters from PDFium and calls it for each page.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pdf_text/chars.hpp"
#include "pdf_text/line_text.hpp"

namespace quorlex::pdf_text {

// A line of text: the box holding its characters, its text in reading
// order, whether it is set in bold (every letter of it, and at least
// kBoldLetters of them, from a bold font: a heading set at the size of the
// text, which its place on the page does not tell from the paragraph), and
// whether it is set at a slant across the page as a line of its own (a
// watermark, a table head turned; see merge_lines).
struct TextLine {
    Box box;
    std::u32string text;
    bool bold = false;
    bool slanted = false;
};

struct PageText {
    // In the order of their first character in the file; none without text.
    std::vector<TextLine> lines;
    // How the page's text runs; nothing for a page without characters.
    std::optional<Direction> direction;
};

// The lines of the page whose visible characters are `chars` (as
// page_chars gives them): characters cut into runs along a baseline or down
// a column, runs joined into lines where one goes on where another ends and
// no gutter parts them, the pieces of a justified line joined again, and
// each line's text.
PageText page_text(std::span<const Char> chars);

}  // namespace quorlex::pdf_text
