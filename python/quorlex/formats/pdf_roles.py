"""What the lines of a PDF page are: running heads and feet, page numbers, footnotes.

A PDF's text layer says nothing about what a line is; these rules read it
from the lines' places and sizes, so that ``quorlex text --drop`` can leave
out the page furniture and the automatic ordering reads a running head
first. They apply to pages of horizontal lines (left to right or right to
left); lines of a vertical page keep their label.

* Running head. Going down the page from its top, the boxes (lines and
  pictures) are gathered until the first gap across the whole page at
  least a line high (the page's typical line height, the median of its
  lines). The lines gathered are the running head when they end within
  the top ``HEAD_ZONE`` of the page height, stand at most ``HEAD_HEIGHT``
  of it tall, in one row (a paragraph's last lines after a column break
  stand in two), none is set larger than ``LARGER`` times the typical
  line (a title is), and some box lies below the gap. A page number
  alone may stand further in, within ``NUMBER_ZONE`` of the page height
  (some classes leave wide margins under it). Running feet are found
  the same way going up from the bottom of the page.
* Page numbers. A line of a running head or foot that holds only a
  number (arabic or roman, possibly with "page", "p." or "- 3 -"
  around it, or "3 of 10", "3 / 10") is a page number.
* Footnotes. Footnotes stand at the foot of their column, set smaller
  than the body, each starting with its mark (a digit, a superscript
  digit, ``*``, a dagger, ``§``). From the last line of each column in
  the lower half of the page, the lines are taken upward (each time the
  nearest line above that shares some of its width, less than two line
  heights higher) while they are set smaller or start with a mark; a
  line is set smaller when it is at most ``SMALLER`` times the typical
  line height, or its characters take at most ``SMALLER`` times the
  typical width (the median of the lines' widths per character: a
  raised mark makes a footnote's first line as tall as the body's); a
  line set larger, both taller and wider per character than ``LARGER``
  times the typical line, is a heading (which may start with its number)
  and ends the taking. The lines so taken stand apart from the line
  above them by a gap wider than every gap between them (the space set
  above a page's notes). Where they do not, they are cut under their
  widest gap (the first from the bottom of equal ones) when two lines or
  more stand above that gap (one line shows no spacing of its own; the
  lines stay as they are), and the rule is
  applied again: the last lines of a listing, each with its number, over
  the notes run on from the text above them; where that widest gap is
  narrower than a quarter of a typical line, no gap parts them from the
  text above and they are no notes. They then reach up to the highest
  that starts with a mark. That line is a listing's line, not a note,
  when its number (followed by a space) runs on from the number of a
  line right above it
  (ending less than two typical lines above its top, sharing some of its
  width: 70, then 71). The lines so taken are
  footnotes when at least half of them are set smaller (a numbered list
  at the foot of a column is not; nor are a listing's body-size lines of
  code each starting with its number, beside small bare numbers), a line
  of body text above them in their column starts within three line
  heights of where they start (its left end, its right end on a
  right-to-left page): a column of notes in the margin, beside the body,
  starts further in; and no line of body text other than a page number
  stands below their first line across the width of that column and
  theirs: small line numbers beside a listing's code, or numbers of a
  list or of equations with body text beside and below them, stand
  within the body, not at its foot.

* Watermarks. A watermark ("DRAFT", "CONFIDENTIAL") is large type set
  diagonally across the page, over the text. The line builder keeps a
  slanted run standing alone as a line of its own and says so
  (``"slanted": True``); such a line is a watermark when it holds a word
  (``WATERMARK_WORD`` letters or more: one letter turned is a drawing's,
  or an ornament), its letters are large and it is set over the text: the
  diagonal of its box, shared among its characters (spaces included), is
  at least ``WATERMARK_LETTER`` times the typical line height of the
  page's upright lines (a letter's advance along the slant, at least
  about that many body lines high), and its box overlaps an upright line
  or spans at least ``WATERMARK_SPAN`` of the page's width or height (a
  watermark on a page of little text). A head of a table column turned
  to fit the column is set at the size of the text: its letters advance
  less than a body line each, however long the head; a word drawn large
  at a slant in a figure (a logo) stands apart from the lines of text. A
  page with no upright line has no typical line and no watermark. Watermarks are found first, and the other rules
  above read the page without them (a box over the page's middle would
  close no running head, but is no line of the text either).

Lines found so get the label names of their roles: ``Page-header``,
``Page-footer``, ``page-number``, ``Footnote`` and ``Watermark``.

The search runs in C++ (``src/pdf_text/roles.cpp``, through
``quorlex._native.pdf_roles``), with the thresholds below; the patterns that
tell a page number and a footnote mark are this module's, asked of a line's
text only where the search needs to know. It takes time near-linear in the
lines of a page: the strips are found in one pass over the boxes sorted by
their edges, and the line above each line is looked for among the lines
sorted by their bottoms, going up from it, so that only the lines of the rows
beside it are passed over. The same search step by step in Python is kept
with the tests (``tests/python/pdf_roles_reference.py``).
"""

from __future__ import annotations

import math
import re
from typing import Any

from .. import _native

__all__ = ["mark_roles", "mark_watermarks"]

# Where the automatic ordering looks for running heads and feet too (its settings.hpp), and the
# other thresholds of the search (src/pdf_text/roles.hpp), as the native search reads them.
HEAD_ZONE, HEAD_HEIGHT = _native.RUNNING_HEAD
NUMBER_ZONE, LARGER, SMALLER = _native.ROLE_THRESHOLDS

# A watermark's letters advance along its slant at least this many typical line heights each, and
# its box overlaps an upright line or spans at least this share of the page's width or height.
WATERMARK_LETTER = 2.0
WATERMARK_SPAN = 1.0 / 3.0
# ...and holds at least this many letters (or digits).
WATERMARK_WORD = 3

_NUMBER = re.compile(
    r"^[\s\-\u2013\u2014\u00b7|\[\](){}]*"
    r"(?:(?:page|p\.|pp\.|seite|s\.|pág\.|página)\s*)?"
    r"(?:\d{1,5}|[ivxlcdm]{1,8})"
    r"(?:\s*(?:/|of|von|de)\s*\d{1,5})?"
    r"[\s\-\u2013\u2014\u00b7|\[\](){}.]*$",
    re.IGNORECASE,
)
_MARK = re.compile(r"^\s*(?:\d|[\u00b9\u00b2\u00b3\u2070-\u2079]|\*|\u2020|\u2021|\u00a7)")


def mark_roles(boxes: list[dict[str, Any]], height: float, rtl: bool = False) -> None:
    """Relabels the running heads and feet, page numbers and footnotes among a page's lines (in place).

    Parameters
    ----------
    boxes : list of dict
        The page's boxes as the PDF reader makes them: ``"bbox"`` a list of
        4 numbers, and ``"text"`` a string for a line (pictures have none).
    height : float
        The height of the page.
    rtl : bool
        The lines begin at their right ends.

    Raises
    ------
    TypeError
        A box that is not such a dict.
    """
    _native.pdf_roles(boxes, height, rtl, _NUMBER.match, _MARK.match)


def mark_watermarks(boxes: list[dict[str, Any]], width: float, height: float) -> list[dict[str, Any]]:
    """Relabels the watermarks among a page's lines ``"Watermark"`` (in place), and returns the other boxes.

    Parameters
    ----------
    boxes : list of dict
        The page's boxes as the PDF reader makes them: ``"bbox"`` a list of
        4 numbers, ``"text"`` a string for a line (pictures have none) and
        ``"slanted": True`` for a slanted line standing alone.
    width, height : float
        The size of the page.

    Returns
    -------
    list of dict
        The boxes that are no watermarks, in their order (``boxes`` itself
        when the page has none).
    """
    slanted = [box for box in boxes
               if box.get("slanted") and sum(ch.isalnum() for ch in box.get("text", "")) >= WATERMARK_WORD]
    if not slanted:
        return boxes
    upright = [box["bbox"] for box in boxes if "text" in box and not box.get("slanted")]
    if not upright:
        return boxes
    heights = sorted(y2 - y1 for _, y1, _, y2 in upright)
    typical = heights[len(heights) // 2]
    found = False
    for box in slanted:
        x1, y1, x2, y2 = box["bbox"]
        if math.hypot(x2 - x1, y2 - y1) / len(box["text"]) < WATERMARK_LETTER * typical:
            continue
        if x2 - x1 >= WATERMARK_SPAN * width or y2 - y1 >= WATERMARK_SPAN * height or any(
                a < x2 and c > x1 and b < y2 and d > y1 for a, b, c, d in upright):
            box["label"] = "Watermark"
            found = True
    return [box for box in boxes if box.get("label") != "Watermark"] if found else boxes
