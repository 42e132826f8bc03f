// Tuning of the automatic ordering: every number its rules are written
// with. The defaults are what the package uses; docs/auto.md states the
// rules they tune, step by step, and names the setting of each number.
#pragma once

namespace quorlex::auto_ {

struct Settings {
    // The margin where lines begin (step 2): a strip at most this share of
    // the width the boxes cover, parted from the rest by a gap down the
    // page wider than `margin_gap` of that width.
    double margin_width = 0.1;
    double margin_gap = 0.05;
    // Notes beside the main text of a page of lines (step 2): at most this
    // share of its width.
    double note_share = 0.5;

    // Lines of text and the blocks they chain into (step 1), also how a
    // band of lines is told from a table (step 7) and a paragraph's short
    // last line joined to its block.
    double line_aspect = 8.0;        // a line of text is at least this many times as wide as tall
    double line_width_share = 0.8;   // a line and its next line share more than this share of the wider width
    double line_gap = 0.5;           // the next line starts within this share of the line's height under it
    double line_inside = 0.7;        // or up to this share of it inside the line (below 1: no loops of lines)
    double line_height_diff = 0.4;   // lines chain when their heights differ by at most this share of the taller
    double block_share = 0.65;       // lines of text read as blocks when this share of boxes chain
    double last_line_start = 0.5;    // a short last line starts within this share of a line height where the one above does

    // The skew (step 3).
    double skew_width_share = 0.8;  // boxes stacked in one column share more than this share of the wider width
    double skew_below = 0.5;        // a box below starts less than this share of the upper one's height above its bottom
    double skew_row_height = 0.5;   // cells of one row: centres within this share of the shorter one's height
    double skew_row_heights = 0.25;  // and heights differing by at most this share of the taller
    double min_skew = 0.001;         // left-edge drift per unit height below which pages are upright
    double max_skew = 0.05;          // and above which the drift is not skew

    // Side notes (step 4).
    double note_ratio = 2.5;  // a side note is at most this fraction of its box's width
    double note_slack = 0.1;  // and lies within its box's height, give or take this share of it

    // Parts and bands (steps 5 and 6).
    double fold_gap = 3.0;       // gutters a gap down the page must exceed to part it
    double band_gap = 1.5;       // typical gaps a gap across the page must exceed
    double head_height = 0.04;   // running head or foot: at most this share of the page height
    double head_zone = 0.12;     // within this share of the page height from its edge

    // Tables and forms (step 7).
    double row_window = 0.01;        // cells of one row lie within this share of the page height (skew too)
    double row_edge_tolerance = 0.25;  // tops and bottoms of a row's cells within this share of the shorter height
    double row_share = 0.6;          // share of boxes in rows for a band to read as a table
    double cell_height = 0.1;        // a cell of a table is at most this share of the page height
    double line_share = 0.65;        // unless this share of them are lines of text stacked in columns
    double row_break = 0.5;          // a new row starts where centres are more than this share of the median height apart
    double same_box_area = 0.8;      // two reports of one box share at least this share of the smaller area

    // Headings (steps 7 and 8, where roles are given): a heading heads the
    // boxes below it within its width, give or take this share of it,
    double heading_slack = 0.02;
    // starting no more than this share of its height above its bottom.
    double heading_inside = 0.25;

    // Columns (step 8).
    double column_overlap = 0.2;  // share of the narrower width shared by one column
    double gutter_line_taller = 0.1;  // a line run across a gutter: taller than the page's usual line by this share

    // Separators (where roles are given): a rule shorter than this share
    // of the median height of the other boxes is an ornament, no cut.
    double rule_length = 0.5;

    // Forms (the fields rule, where roles are given): groups of fields side
    // by side are parted by gutters at least this many times as wide as
    // every gutter within a group.
    double group_gap = 2.0;

    // The skew (step 3) turns a page only where the straight drifts agree:
    // a drift is straight where both edges of its pair drift alike, or three
    // boxes of a run lie on one line, within this share of the shortest
    // height.
    double skew_straight = 0.1;
    // The margin where lines begin (step 2) stands beside lines: boxes at
    // least this many times as wide as tall (lines however short),
    double strip_line_aspect = 2.0;
    // or no taller than this share of the page.
    double strip_line_height = 0.1;
    // Rows that stop at a gutter (step 7) part the band into columns read
    // one after the other when the boxes on each side reach down at least
    // this share of the band's height.
    double column_height = 0.5;
    // Separators (where roles are given): pieces of a rule whose centre
    // lines lie within this share of the median height of the other boxes,
    // and whose ends are at most as far apart with no box and no crossing
    // rule between them, are one rule.
    double rule_join = 0.25;
    // On a page given as lines (step 6), a gap across columns that all go
    // on under it is a paragraph break lined up across the gutter, no cut,
    // where it is narrower than this many times the height of a line.
    double paragraph_break = 2.0;
    // On a page given as lines (step 1), pieces of one line parted at a
    // wide word space stand less than this many times their height apart.
    double piece_gap = 2.0;
    // and a line of their span ends within this many times its height of
    // where they end (a line of ragged text ends a letter short).
    double piece_span_end = 1.0;
    // Separators (where roles are given, step 6): a rule across the page
    // lies within one column, a dash that parts no gap across the part,
    // where a box right above or under it holds more than this share of
    // its width and it spans no columns of such boxes.
    double dash_share = 0.5;
    // The main text (step 2) runs on through a block wide enough and
    // centred over it that reaches into it by more than this share of its
    // line pitch (its height over its lines): handwritten lines overlap.
    double text_overlap = 0.25;
    // A column set low beside a column that started higher (step 8): the
    // one box beside its top box (on its right) starts above that top by
    // more than this share of the shorter height and ends below it,
    double low_start = 0.5;
    // the column beside starts above it more than this many times the
    // height of the column set low (its top box and the boxes under it),
    double low_gap = 1.5;
    // and the box beside reaches down more than this share of that height.
    double low_beside = 0.75;
    // Cells of one row (step 7): a box centred within the height of a
    // taller one on its right faces it (a label beside its value, a number
    // beside its item) when the taller is at most this many times as tall,
    double row_face_height = 2.0;
    // and the shorter at most this share of the taller's width.
    double row_face_width = 0.75;
    // A value filled in off its label's line (step 7) shares more than this
    // share of the shorter height with it.
    double off_line_share = 0.5;
    // Lines of a large hand (step 7): boxes at least this share of the page
    // tall, set tight one under the other, are lines however stubby.
    double large_line_height = 0.05;
    // Separators (where roles are given): rules meeting each other, with at
    // least this many of each direction and no box centred within their
    // outline, are the ruling of a table whose cells are not given, taken
    // as one box (the outline).
    double grid_rules = 2.0;
    // The rules of such a grid meet within this many times the thicker
    // one's thickness (and within `rule_join` of the median height).
    double grid_meet = 3.0;
    // A stretch of a line set as two half-height lines stacked within its
    // height (step 1): neither half taller than this share of the height of
    // the piece of the line beside them.
    double split_height = 0.75;
    // The two halves of such a stretch, set in one type, differ in height by
    // at most this share of the taller.
    double half_height_diff = 0.25;
    // A piece beside a row (step 8): a box to the right of a row's box that
    // shares more than this share of its own height with it, and ends above
    // the row under it, is read before that row,
    double row_piece_share = 0.5;
    // when it is at most this share of the row's box's width (a column
    // beside is about as wide as the one it stands beside).
    double row_piece_width = 0.5;
    // It starts within this many times its own height after the right edge
    // of the row's box (a word space or so).
    double row_piece_gap = 1.0;
    // A line stepping back out of an indent (step 1): a box of a line's
    // height set at line spacing under a line that has no next line, whose
    // left edge lies at most this many times the line's height left of the
    // line's (up to three characters or so), continues the line's block.
    double step_out = 1.5;
    // A list of terms beside their descriptions (step 7, on a page given as
    // lines): at least this many terms, each level with the box to its right,
    double term_rows = 3.0;
    // the column of terms at most this share of the width of the column of
    // descriptions (two columns of text are of one width),
    double term_width = 0.5;
    // and a term with nothing beside it stacked right above a term (several
    // terms sharing one description) within this many times the taller
    // height of it.
    double term_stack_gap = 1.5;
    // A table set inside a column of a page given as lines (step 7): a row
    // of its cells starts where a column's lines step down (top to top)
    // more than this many times the least step between two lines of one
    // of its columns (cells are padded; the lines within one are not).
    double cell_pitch = 1.25;
    // The short second and last line of an entry set with a hanging indent
    // (a numbered list, a bibliography) whose first line is a block of its
    // own joins it when it starts right of that line by at most this many
    // times the lower of their heights (a label and its space, up to eight
    // characters or so).
    double hanging_indent = 4.0;
};

}  // namespace quorlex::auto_
