// The pieces of a justified line joined again. A gap wider than kGutter
// parts a line in merge_lines; a column gutter runs down the column (the
// lines above and below leave it blank too, one after another), while the
// spaces of justified text in a narrow column, stretched alike along each
// line, fall elsewhere on every line or line up on a few lines by chance
// (and are then as wide as the line's other spaces).
#pragma once

#include <span>
#include <vector>

#include "pdf_text/chars.hpp"
#include "pdf_text/lines.hpp"
#include "pdf_text/runs.hpp"

namespace quorlex::pdf_text {

// `lines` with the pieces of one baseline parted by at most kJustified
// times the height joined, unless the blank between them runs on through
// the lines above and below (each leaving at least kGutter of the height
// of it blank) for three lines in all; a lone line is one line. Nor are
// two pieces, each with word spaces, joined whose gap is more than
// kStandsOut times the widest word space within them (`chars` give the spaces) and whose blank goes on
// through the line above or below: the gap stands out from the line's
// spaces, which justification stretches alike, and lines up with the gaps
// of another row, so it parts two cells of a table. A gap as wide as a space of the line (one within
// either piece, or the wide gap before the left piece or after the right
// one, give or take kAlike), and like a space of each piece that has any,
// joins whatever the lines above and below leave blank: the spaces of a
// narrow justified column may line up in a river through several lines.
// A dot leader (four dots or more, spaced or not) ending the left piece, or
// starting the right one where it reads right to left, joins the page number
// it leads to (a piece starting with a digit, or a short word of roman
// numerals) whatever the gap and whatever the lines around leave blank.
// Within kJustified, whatever the lines around leave blank: a section number
// with nothing on its baseline before it (digits and full stops, one of
// each at least) joins the title after it (left to right, a piece starting
// with a left-to-right letter on its right; right to left, a piece ending
// in a right-to-left letter on its left); a title joins a dot leader drawn
// apart from it that ends in its page number, or is followed by one; and
// two pieces set in one monospaced font join where they stand on one grid
// (see on_one_grid in justified.cpp). The numbers, titles and leaders of a
// contents page, and the columns of a code listing aligned by spaces, leave
// blanks down the page as a gutter does (docs/cli.md, `quorlex text`).
// A piece is joined to at most one piece on its left: of those that would
// join it, the one whose right end is nearest to it (of equal ends, the
// first from the top, then from the left), so that every run stands in
// exactly one line. When any pieces are joined, the lines that stand
// alone (stands_alone) come first, then the others from the top of the page down, each joined
// piece's runs after those of the piece to its left.
std::vector<Line> join_justified(std::span<const Char> chars, std::span<const Run> runs, std::vector<Line> lines);

}  // namespace quorlex::pdf_text
