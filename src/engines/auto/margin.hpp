// The margin where lines begin: a narrow strip of boxes along the left
// edge of the page (after turning, the head of a vertical page, the right
// margin of a right-to-left one), read after the rest, and the notes beside
// the main text of a page of lines, read right after it (step 2 of
// docs/auto.md).
#pragma once

#include <span>

#include "engines/auto/arena.hpp"
#include "engines/auto/settings.hpp"

namespace quorlex::auto_::detail {

// The boxes of `b` (corners in order) that make up the strip, by top edge
// (ties by left edge, then input order); none when there is no strip.
// `by_left` holds the boxes by left edge, ties in input order; `lines` the
// number of lines of each block (empty when the page is not read as
// blocks). The strip stands beside lines: more than half of the other
// boxes are at least `strip_line_aspect` times as wide as tall, no taller
// than `strip_line_height` of `page_height`, or blocks of two lines or
// more.
Index margin_strip(const Boxes& b, const Index& by_left, std::span<const std::size_t> lines, double page_height,
                   const Settings& s, Memory mem);

// The block of most lines (the first of them).
std::size_t main_block(std::span<const std::size_t> lines);

// The blocks of `b` (block outlines, `lines` lines each) that are notes in
// the margins of the main text (see `main_text`): when it holds more lines
// than all other blocks together, the blocks sharing some of its height
// whose centre lies beyond the main block's left or right edge, when those
// on a side are all at most `note_share` of the main block's width. By
// position in `b`; none when there are no such notes.
Index margin_notes(const Boxes& b, std::span<const std::size_t> lines, std::span<const double> ends, const Settings& s,
                   Memory mem);

// The blocks of `b` (`lines` lines each) that make up the main text of the
// main block `main`: it, and the blocks centred over it, wider than
// `note_share` of it or of one line in its type starting where it starts,
// that reach into the text above (below) and beyond it by more than
// `text_overlap` of their line pitch, no deeper inside it than
// `line_inside` of their first (last) line's height, which `ends` holds at
// 2k (2k + 1), or, through a line standing alone, start under it (end over
// it) within `line_gap` of that height where it starts, grown downward and
// then upward from it (step 2 of docs/auto.md).
// The notes follow the last of them. By position in `b`.
Flags main_text(const Boxes& b, std::span<const std::size_t> lines, std::span<const double> ends, std::size_t main,
                const Settings& s, Memory mem);

}  // namespace quorlex::auto_::detail
