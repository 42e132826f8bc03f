"""The PDF reader's line building as it was written in Python: the reference for the native one.

``quorlex.formats.pdf`` builds a page's text lines in C++ (``src/pdf_text``,
through ``quorlex._native.pdf_lines``). This module is the same process step
by step in plain Python (characters from pypdfium2's text page to the
displayed page, runs, lines, justified pieces joined, each line's text, the
page's direction), kept beside the tests so that a differential test can
hold the native lines to it box for box and character for character.
"""

from __future__ import annotations

import bisect
import ctypes
import math
import re
import unicodedata
from dataclasses import dataclass, field
from typing import Any

import numpy
import pypdfium2.raw as pdfium_c  # type: ignore[import-untyped, unused-ignore]

# What Unicode says of a character (shows nothing: a control, a surrogate, ...) is an input of the
# line building, worked out once by the reader for both.
from quorlex.formats.pdf import _DROPPED, _LEFT_TO_RIGHT, _NUMBER, _RIGHT_TO_LEFT, View, _facts

# A gap between two characters of a line wider than this many times the
# line's height is a column gutter, and ends the line. Word spaces, even
# stretched in justified text, stay well below it; the narrowest common
# gutters (one em) are above it, since a character's font box is about
# 1.1-1.2 em high.
GUTTER = 0.7
# Characters overlapping by less than this part of the smaller one's
# height (width, in vertical writing) are not on one baseline (column).
SAME_LINE = 0.5
# Characters further apart than this part of the line's height get a space
# between them in the line's text even when the file gives none.
WORD_GAP = 0.15
# Two characters of one run may overlap by up to this part of the line's
# height (kerning, accents placed over letters).
OVERLAP = 0.5
# A line is set in bold when every letter of it is, and it holds at least this many letters.
BOLD_LETTERS = 3

# A baseline within 3 degrees of an edge of the page is upright: the tangent of that angle.
_SQUARE = math.tan(3 * math.pi / 180)

# A slanted run and a line join only when the taller is at most this many times as high as the other.
SLANTED_SIZE = 3.0

# Lines still growing are filed in bands of this many points by the height of their middle.
_BAND = 4.0
# Bands are clamped this far from the page (a run of absurd height reaches no further).
_FAR_BAND = 2**52


def _band(y: float) -> int:
    """The band of a height on the page, clamped."""
    return max(-_FAR_BAND, min(_FAR_BAND, int(y // _BAND)))
# A line that ends further left of the next run than this many times its height is finished
# (generous: a later run may be taller, and so reach further).
_DONE = 4 * GUTTER

# What pdfium reports for a hyphen at the end of a line.
_SOFT_HYPHEN = "\x02"


# --- characters to lines -------------------------------------------------


@dataclass
class _Char:
    """One character on the displayed page."""

    x1: float
    y1: float
    x2: float
    y2: float
    text: str
    #: Its place among the page's characters in the file.
    seq: int
    #: Whether pdfium puts a word break (a space it makes up) between the character before it in the file and it.
    broken: bool = False
    #: Whether its baseline runs at a slant across the page (a watermark).
    slanted: bool = False
    #: Whether its font is bold (_is_bold_font).
    bold: bool = False

    @property
    def is_space(self) -> bool:
        return self.text == " "


@dataclass
class _Run:
    """Characters that follow one another on one baseline, or down one column."""

    chars: list[_Char]
    #: The spaces that the file puts among the characters (they take no part in the geometry).
    spaces: list[_Char] = field(default_factory=list)
    #: ``"h"`` (along a baseline), ``"v"`` (down a column), ``"s"`` (at a slant, in the file's order)
    #: or ``""`` (one character so far).
    axis: str = ""
    #: Along a baseline, whether the characters go right to left.
    backward: bool = False
    box: list[float] = field(default_factory=list)

    def __post_init__(self) -> None:
        c = self.chars[0]
        self.box = [c.x1, c.y1, c.x2, c.y2]

    def add(self, c: _Char) -> None:
        self.chars.append(c)
        b = self.box
        b[0], b[1], b[2], b[3] = min(b[0], c.x1), min(b[1], c.y1), max(b[2], c.x2), max(b[3], c.y2)

    @property
    def height(self) -> float:
        """The run's size across its direction: height along a baseline, width down a column."""
        b = self.box
        return b[2] - b[0] if self.axis == "v" else b[3] - b[1]


def _overlap(a1: float, a2: float, b1: float, b2: float) -> float:
    # Overlap of two intervals as a part of the shorter one (0 when apart).
    shorter = min(a2 - a1, b2 - b1)
    if shorter <= 0:
        return 0.0
    return max(0.0, min(a2, b2) - max(a1, b1)) / shorter


def _is_slanted(along: tuple[float, float]) -> bool:
    # Whether a baseline running along (x, y) (a and b of the glyph's matrix) is more than a few
    # degrees from every edge of the page; a skew (synthetic italics) does not turn the baseline.
    across, down = abs(along[0]), abs(along[1])
    if not (math.isfinite(across) and math.isfinite(down)):
        return False
    return down > _SQUARE * across and across > _SQUARE * down


def _goes_on_slanted(last: _Char, c: _Char) -> bool:
    # Whether slanted ``c`` goes on from ``last`` (the one before it in the file): its box within a
    # gutter of the last one's, whatever its angle (the words of a line set along a wave turn).
    size = max(last.x2 - last.x1, last.y2 - last.y1, c.x2 - c.x1, c.y2 - c.y1)
    across = max(c.x1 - last.x2, last.x1 - c.x2)
    down = max(c.y1 - last.y2, last.y1 - c.y2)
    return across <= GUTTER * size and down <= GUTTER * size


def _follows(run: _Run, c: _Char) -> str:
    # How ``c`` continues ``run``: "h" / "hb" (right / left along the baseline), "v", "s" (at a
    # slant), or "". A slanted character never goes on an upright run, nor the other way.
    last = run.chars[-1]
    if (run.axis == "s") != c.slanted:
        return ""
    if run.axis == "s":
        return "s" if _goes_on_slanted(last, c) else ""
    if (c.x1, c.y1, c.x2, c.y2) == (last.x1, last.y1, last.x2, last.y2):
        # the letters of one ligature glyph, each given the glyph's box
        return "v" if run.axis == "v" else "hb" if run.backward else "h"
    if run.axis in ("", "h") and _on_baseline(last, c):
        height = max(run.box[3] - run.box[1], c.y2 - c.y1)
        # two right-to-left letters that start a run, the second left of the first, go leftward
        # however much their (tall) boxes overlap
        leftward = not run.axis and _is_rtl(last) and _is_rtl(c) and c.x1 + c.x2 < last.x1 + last.x2
        if not run.backward and not leftward and -OVERLAP * height <= c.x1 - last.x2 <= GUTTER * height:
            return "h"
        if (run.backward or not run.axis) and -OVERLAP * height <= last.x1 - c.x2 <= GUTTER * height:
            return "hb"
    if run.axis in ("", "v") and _overlap(last.x1, last.x2, c.x1, c.x2) >= SAME_LINE:
        width = max(run.box[2] - run.box[0], c.x2 - c.x1)
        if -OVERLAP * width <= c.y1 - last.y2 <= GUTTER * width:
            return "v"
    return ""


def _on_baseline(last: _Char, c: _Char) -> bool:
    # Whether ``c`` may stand on the baseline of ``last``: they overlap across it by half the
    # smaller one, or both are right-to-left letters and ``c`` comes right after ``last`` in the
    # file, with no word break, their boxes
    # meet along it (one begins within a word gap of where the other ends) and overlap across it
    # at all (the letters of one word where a box holds only the glyph's ink: a final yeh hangs
    # below the baseline its neighbours sit on).
    overlap = _overlap(last.y1, last.y2, c.y1, c.y2)
    if overlap >= SAME_LINE:
        return True
    if overlap <= 0 or c.seq != last.seq + 1 or c.broken or not (_is_rtl(last) and _is_rtl(c)):
        return False
    height = max(last.y2 - last.y1, c.y2 - c.y1)
    return abs(c.x1 - last.x2) <= WORD_GAP * height or abs(last.x1 - c.x2) <= WORD_GAP * height


def _turns_back(how: str, last: _Char, c: _Char, after: _Char | None) -> bool:
    # Whether ``c``, which follows a run (``how``) across a word break, or where the writing
    # direction turns (from ``last``, the run's last character), starts a word that the file draws
    # the other way: the character right after it in the file follows it in the other direction
    # along the baseline. The word then goes on from ``c`` in a run of its own, so that its run
    # does not lie within the span of the run before.
    if (not (c.broken or _turns(last.text, c.text)) or how not in ("h", "hb") or after is None
            or after.is_space or after.broken):
        return False
    then = _follows(_Run([c]), after)
    return then in ("h", "hb") and then != how


def _runs(chars: list[_Char]) -> list[_Run]:
    """Characters in the file's order, cut into runs wherever one does not follow the last."""
    runs: list[_Run] = []
    run: _Run | None = None
    for k, c in enumerate(chars):
        if c.is_space:
            if run is not None:
                run.spaces.append(c)
            continue
        how = _follows(run, c) if run is not None else ""
        if run is not None and _turns_back(how, run.chars[-1], c, chars[k + 1] if k + 1 < len(chars) else None):
            how = ""
        if run is None or not how:
            run = _Run([c], axis="s" if c.slanted else "")
            runs.append(run)
            continue
        if not run.axis:
            run.axis = how[0]
            run.backward = how == "hb"
        run.add(c)
    return runs


def _merge_lines(runs: list[_Run]) -> list[list[_Run]]:
    """Runs along baselines joined into lines where one goes on where another ends.

    Pieces of a line that the file draws apart (a word in italics, a line
    written in two goes) come back together; runs with a gutter between
    them stay apart. Vertical runs are lines of their own; a slanted run joins only an upright line
    of about its own height (``SLANTED_SIZE``), and a line it starts takes no other run.
    """
    lines: list[list[_Run]] = []
    # Runs from left to right; each joins the line it overlaps most among those that end just
    # before it. Lines still growing are filed by the height of their middle, so that a run looks
    # only at lines near its own height on the page.
    growing: dict[int, list[tuple[list[float], list[_Run]]]] = {}
    for run in sorted((r for r in runs if r.axis != "v"), key=lambda r: r.box[0]):
        x1, y1, x2, y2 = run.box
        middle, reach = (y1 + y2) / 2, 2 * (y2 - y1)
        best: tuple[float, list[float], list[_Run]] | None = None
        first, last = _band(middle - reach), _band(middle + reach)
        # the bands in reach, lowest first (for a very tall run, those filed)
        keys = range(first, last + 1) if last - first < len(growing) else sorted(k for k in growing if first <= k <= last)
        for key in keys:
            filed = growing.get(key)
            if not filed:
                continue
            # Lines that end too far left for this run reach no later run either (they start further right).
            filed[:] = [(b, m) for b, m in filed if x1 - b[2] <= _DONE * (b[3] - b[1])]
            for box, members in filed:
                height = max(box[3] - box[1], y2 - y1)
                if not -OVERLAP * height <= x1 - box[2] <= GUTTER * height:
                    continue
                # a line started by a slanted run takes no other; a slanted run and a line join only when
                # of about one height (not a watermark's letter)
                if members[0].axis == "s":
                    continue
                if ((run.axis == "s" or any(r.axis == "s" for r in members))
                        and max(box[3] - box[1], y2 - y1) > SLANTED_SIZE * min(box[3] - box[1], y2 - y1)):
                    continue
                overlap = _overlap(box[1], box[3], y1, y2)
                if overlap >= SAME_LINE and (best is None or overlap > best[0]):
                    best = (overlap, box, members)
        if best is None:
            members = [run]
            lines.append(members)
            growing.setdefault(_band(middle), []).append(([x1, y1, x2, y2], members))
        else:
            _, box, members = best
            members.append(run)
            box[0], box[1], box[2], box[3] = min(box[0], x1), min(box[1], y1), max(box[2], x2), max(box[3], y2)
    lines.extend([r] for r in runs if r.axis == "v")
    return lines


# The widest gap between two pieces of a baseline that may still be a
# stretched word space, as a part of the line's height: wider is a gutter.
JUSTIFIED = 4.0
# A wide space is a gutter when the blank it leaves runs through this many lines, its own included.
GUTTER_LINES = 3
# A wide space more than this many times the widest word space of the two pieces stands out
# from the line's spaces (justification stretches them alike; a space after a full stop up to
# three times): a gap between two cells of a table, not a stretched word space.
STANDS_OUT = 2.5
# Spaces of one justified line differ by no more than this part of its height (the typesetter
# stretches them alike); two columns' lines beside a gutter match it and each other only by chance.
ALIKE = 0.03
# A dot leader is at least this many dots in a row: one more than an ellipsis.
LEADER_DOTS = 4
# A page number in roman numerals has at most this many letters.
ROMAN_LETTERS = 8
# Glyphs of one monospaced font are as wide as each other to this part of their width.
SAME_PITCH = 0.02
# A grid's pitch is narrower than this part of the line's height (CJK characters, an em wide and
# set on a grid as a matter of course, line up across columns as well: they make no grid).
NARROW_PITCH = 0.7
# Of each piece, at most this part of its glyphs may be of another width (line numbers in another font).
OFF_PITCH = 0.25
# A glyph stands on a grid when its middle lies within this part of a glyph of a whole number of glyphs.
ON_GRID = 0.1
# Two pieces are one line on a grid only with this many glyphs of its width and this many different
# letters among them (a few glyphs of one width, digits or dots, come in any font).
GRID_GLYPHS = 8
GRID_LETTERS = 3
# A section number has at most this many characters.
NUMBER_CHARS = 8
# How many dots a character stands for in a leader.
_DOTS = {".": 1, "\u00b7": 1, "\u2024": 1, "\u22c5": 1, "\u30fb": 1, "\uff0e": 1, "\u2025": 2, "\u2026": 3}

Piece = tuple[list[_Run], tuple[float, float, float, float]]


def _stands_alone(line: list[_Run]) -> bool:
    # a vertical run, or a slanted run alone: no piece of a baseline
    return line[0].axis == "v" or (line[0].axis == "s" and len(line) == 1)


def _bbox(line: list[_Run]) -> tuple[float, float, float, float]:
    return (min(r.box[0] for r in line), min(r.box[1] for r in line),
            max(r.box[2] for r in line), max(r.box[3] for r in line))


def _channel(flat: list[Piece], middles: list[float], k: int, span: tuple[float, float],
             blank: tuple[float, float], sign: int, most: int) -> int:
    """How many lines above (``sign`` -1) or below (+1) line ``k`` leave ``blank`` blank, one after another.

    From a line, the next is the row of pieces nearest to it on that side
    (a pitch away: 0.6 to 2 heights, about its height, within ``span``).
    The blank goes on through the row where the row leaves at least
    ``GUTTER`` of the height of it uncovered (the widest such stretch goes
    on); it stops at a row that inks it over, or where there is no row.
    Counts up to ``most``.
    """
    h = flat[k][1][3] - flat[k][1][1]
    middle = middles[k]
    lines = 0
    while lines < most:
        lo = bisect.bisect_left(middles, middle - 2 * h)
        hi = bisect.bisect_right(middles, middle + 2 * h)
        near = [(middles[j], flat[j][1]) for j in range(lo, hi)
                if 0.6 * h <= sign * (middles[j] - middle) <= 2 * h
                and abs((flat[j][1][3] - flat[j][1][1]) - h) <= 0.5 * h
                and flat[j][1][0] < span[1] and flat[j][1][2] > span[0]]
        if not near:
            break
        pitch = min(abs(m - middle) for m, _ in near)
        row = sorted((b for m, b in near if abs(m - middle) <= pitch + 0.5 * h), key=lambda b: b[0])
        # the widest stretch of the blank that the row leaves uncovered
        best: tuple[float, float] | None = None
        edge = blank[0]
        for b in row + [(blank[1], 0.0, blank[1], 0.0)]:
            stretch = (edge, min(b[0], blank[1]))
            if stretch[1] - stretch[0] >= GUTTER * h and (best is None or stretch[1] - stretch[0] > best[1] - best[0]):
                best = stretch
            edge = max(edge, b[2])
            if edge >= blank[1]:
                break
        if best is None:
            break
        lines += 1
        blank = best
        middle = sign * pitch + middle
    return lines


def _spaces(line: list[_Run], gap: float, h: float) -> tuple[float, bool]:
    """The word spaces of a line as a wide ``gap`` beside it sees them.

    The spaces are the gaps between neighbouring characters along the
    baseline wider than ``WORD_GAP`` of the height ``h``. Gives the widest
    (0 where there is none), and whether one of them is as wide as ``gap``,
    give or take ``ALIKE`` of the height.
    """
    spans = sorted(((c.x1, c.x2) for r in line for c in r.chars), key=lambda s: s[0])
    widest, like, edge = 0.0, False, spans[0][1]
    for lo, hi in spans:
        space = lo - edge
        if space > WORD_GAP * h:
            widest = max(widest, space)
            like = like or abs(space - gap) <= ALIKE * h
        edge = max(edge, hi)
    return widest, like


def _along(line: list[_Run], from_end: bool) -> list[str]:
    """The characters of ``line`` along its baseline, from its start or its end, spaces left out."""
    order = sorted((c for r in line for c in r.chars if not c.is_space), key=lambda c: c.x1)
    if from_end:
        order.reverse()
    return [c.text for c in order]


def _has_leader(line: list[_Run], at_end: bool) -> bool:
    """Whether ``line`` ends (``at_end``) or starts along its baseline with ``LEADER_DOTS`` dots or more."""
    dots = 0
    for text in _along(line, at_end):
        if text not in _DOTS:
            break
        dots += _DOTS[text]
    return dots >= LEADER_DOTS


def _is_page_number(line: list[_Run], at_end: bool) -> bool:
    """Whether ``line`` starts (from its end, ``at_end``) with a digit, or is a short word of roman numerals."""
    order = _along(line, at_end)
    if not order:
        return False
    if "0" <= order[0] <= "9":
        return True
    letters = "IVXLCDM" if "A" <= order[0] <= "Z" else "ivxlcdm"
    return len(order) <= ROMAN_LETTERS and all(t in letters for t in order)


def _on_one_grid(left: list[_Run], right: list[_Run], h: float) -> bool:
    """Whether two pieces (of height ``h``) are one line set on the grid of a monospaced font.

    The grid's pitch is the median width of the glyphs of both, narrower
    than ``NARROW_PITCH`` of the height; of each piece at most ``OFF_PITCH``
    of the glyphs are of another width (``SAME_PITCH``); the glyphs of the
    pitch, ``GRID_GLYPHS`` or more with ``GRID_LETTERS`` different letters,
    all have their middles a whole number of pitches from the first one's
    (within ``ON_GRID``).
    """
    pieces = [[c for r in line for c in r.chars] for line in (left, right)]
    glyphs = pieces[0] + pieces[1]
    if len(glyphs) < GRID_GLYPHS:
        return False
    widths = sorted(c.x2 - c.x1 for c in glyphs)
    pitch = widths[len(widths) // 2]
    if not 0.0 < pitch < NARROW_PITCH * h:
        return False

    def of_pitch(c: _Char) -> bool:
        return abs((c.x2 - c.x1) - pitch) <= SAME_PITCH * pitch

    if any(sum(not of_pitch(c) for c in piece) > OFF_PITCH * len(piece) for piece in pieces):
        return False
    on = [c for c in glyphs if of_pitch(c)]
    first = min((c.x1 + c.x2) / 2 for c in on)
    for c in on:
        steps = ((c.x1 + c.x2) / 2 - first) / pitch
        if abs(steps - round(steps)) > ON_GRID:
            return False
    letters = {c.text for c in on if _facts(ord(c.text[0])) & (_LEFT_TO_RIGHT | _RIGHT_TO_LEFT)}
    return len(on) >= GRID_GLYPHS and len(letters) >= GRID_LETTERS


def _is_section_number(line: list[_Run]) -> bool:
    """Whether ``line`` is a section number: at most ``NUMBER_CHARS`` digits of any script and full
    stops, a digit and a full stop among them (a listing's plain line numbers are none)."""
    order = _along(line, False)
    return (0 < len(order) <= NUMBER_CHARS and all(_facts(ord(t[0])) & _NUMBER or t == "." for t in order)
            and any(_facts(ord(t[0])) & _NUMBER for t in order) and "." in order)


def _is_leader_to_number(line: list[_Run], number_after: list[_Run] | None) -> bool:
    """Whether ``line`` (from its start) is a dot leader and the page number it leads to, nothing
    else; or a dot leader alone where ``number_after`` (its next piece, if any) is a page number."""
    order = _along(line, False)
    dots, k = 0, 0
    while k < len(order) and order[k] in _DOTS:
        dots += _DOTS[order[k]]
        k += 1
    rest = order[k:]
    if dots < LEADER_DOTS:
        return False
    if not rest:
        return number_after is not None and _is_page_number(number_after, False)
    if "0" <= rest[0] <= "9":
        return all("0" <= t <= "9" for t in rest)
    letters = "IVXLCDM" if "A" <= rest[0] <= "Z" else "ivxlcdm"
    return len(rest) <= ROMAN_LETTERS and all(t in letters for t in rest)


def _ends_with(line: list[_Run], right_end: bool, fact: int) -> bool:
    """Whether the character at the left (or right) end of ``line`` along its baseline has ``fact``."""
    glyphs = [c for r in line for c in r.chars if not c.is_space]
    if not glyphs:
        return False
    end = glyphs[0]
    for c in glyphs[1:]:
        if (c.x2 > end.x2) if right_end else (c.x1 < end.x1):
            end = c
    return bool(_facts(ord(end.text[0])) & fact)


def _join_justified(lines: list[list[_Run]]) -> list[list[_Run]]:
    """Pieces of one baseline parted by a wide space joined again where the space is no gutter.

    A gap wider than ``GUTTER`` of the line's height parts a line in
    ``_merge_lines``. A column gutter runs down the column: the lines
    above and below leave it blank too, one after another. The spaces of
    justified text in a narrow column, stretched alike along each line,
    fall elsewhere on every line, or line up on a few lines by chance. So two
    pieces of a baseline parted by at most ``JUSTIFIED`` times the height
    are one line again unless the blank between them runs on through the
    lines above and below (``_channel``: each leaving at least ``GUTTER``
    of the height of it blank) for ``GUTTER_LINES`` lines in all. A lone
    line is one line. Nor are two pieces, each with word spaces, whose gap
    is more than ``STANDS_OUT`` times the widest of them (``_spaces``)
    and whose blank goes on through the line above or below: the gap
    stands out from the line's spaces and lines up with the gaps of
    another row, so it parts two cells of a table. And a gap as wide as a word space of each piece that has any
    (give or take ``ALIKE``; or as wide as the wide gap before the left
    piece or after the right one) is a justified space whatever the lines
    above and below leave blank: a river of a narrow justified column, not
    a gutter. A piece is joined to at most one piece on its left: of those
    that would join it, the one whose right end is nearest to it (of equal
    ends, the first from the top, then from the left), so that every run
    stands in exactly one line. A dot leader (``_has_leader``: at the end
    of the left piece, or at the start of the right one when it reads right
    to left) joins the page number it leads to (``_is_page_number``)
    whatever the gap and the lines around it.
    """
    flat = [(line, _bbox(line)) for line in lines if not _stands_alone(line)]
    if len(flat) < 2:
        return lines
    flat.sort(key=lambda item: ((item[1][1] + item[1][3]) / 2, item[1][0]))
    middles = [(b[1] + b[3]) / 2 for _, b in flat]
    partner: dict[int, int] = {}  # piece -> the piece to its right that it joins
    joined_into: dict[int, int] = {}  # piece -> the piece to its left joined to it
    # The next piece to the right on each piece's baseline, and the piece nearest to each on its
    # left that has it as its next.
    next_of: dict[int, int] = {}
    before: dict[int, int] = {}
    has_left: set[int] = set()  # the pieces with a piece on their baseline to their left
    for k, (_, a) in enumerate(flat):
        h = a[3] - a[1]
        if h <= 0:
            continue
        lo, hi = bisect.bisect_left(middles, middles[k] - 2 * h), bisect.bisect_right(middles, middles[k] + 2 * h)
        right = None
        for j in range(lo, hi):
            b = flat[j][1]
            if j == k or _overlap(a[1], a[3], b[1], b[3]) < SAME_LINE or b[0] < a[2]:
                continue
            has_left.add(j)
            if right is None or b[0] < flat[right][1][0]:
                right = j
        if right is None:
            continue
        next_of[k] = right
        if right not in before or flat[before[right]][1][2] < a[2]:
            before[right] = k
    for k, (_, a) in enumerate(flat):
        if k not in next_of:
            continue
        right = next_of[k]
        h = a[3] - a[1]
        b = flat[right][1]
        gap = b[0] - a[2]
        # a dot leader leads to the page number after it (before it, right to left)
        backward = flat[right][0][0].backward
        source, to = (flat[right][0], flat[k][0]) if backward else (flat[k][0], flat[right][0])
        leader = _has_leader(source, not backward) and _is_page_number(to, backward)
        if not leader and not GUTTER * h < gap <= JUSTIFIED * h:
            continue
        # a title and its leader with the page number drawn apart, a section number starting its
        # line before its title (on its left, or on its right before a right-to-left title), and
        # one line of a monospaced font aligned by spaces, are one line however the lines around
        # line up
        after = flat[next_of[right]][0] if right in next_of else None
        tied = (leader or (not backward and _is_leader_to_number(flat[right][0], after))
                or (k not in has_left and _is_section_number(flat[k][0])
                    and _ends_with(flat[right][0], False, _LEFT_TO_RIGHT))
                or (right not in next_of and _is_section_number(flat[right][0])
                    and _ends_with(flat[k][0], True, _RIGHT_TO_LEFT))
                or _on_one_grid(flat[k][0], flat[right][0], h))
        left, next_ = _spaces(flat[k][0], gap, h), _spaces(flat[right][0], gap, h)
        space = max(left[0], next_[0])
        span, blank = (a[0], b[2]), (a[2], b[0])
        # A gap that stands out from the word spaces of both pieces, and whose blank goes on through
        # the line above or below, parts two cells of a table (of two rows or more). A piece of one
        # word (a section number before its title) gives no spaces to stand out from.
        if not tied and left[0] > 0.0 and next_[0] > 0.0 and gap > STANDS_OUT * space and (
                _channel(flat, middles, k, span, blank, -1, 1) > 0 or _channel(flat, middles, k, span, blank, 1, 1) > 0):
            continue

        def like(source: int | None, to: int | None, gap: float = gap, h: float = h) -> bool:
            if source is None or to is None:
                return False
            other = flat[to][1][0] - flat[source][1][2]
            return GUTTER * h < other <= JUSTIFIED * h and abs(other - gap) <= ALIKE * h

        # A gap as wide as a space of the line (within a piece, or the wide gap before the left
        # piece or after the right one) is a space of one justified line, even where the spaces of
        # the lines above and below fall in line with it; unless a piece has word spaces none of
        # which is like it.
        alike = ((left[1] or next_[1] or like(before.get(k), k) or like(right, next_of.get(right)))
                 and (left[0] == 0.0 or left[1]) and (next_[0] == 0.0 or next_[1]))
        if not alike and not tied:
            need = GUTTER_LINES - 1
            above = _channel(flat, middles, k, span, blank, -1, need)
            if above + _channel(flat, middles, k, span, blank, 1, need - above) >= need:
                continue
        taken = joined_into.get(right)
        if taken is not None:
            if not flat[taken][1][2] < a[2]:
                continue
            del partner[taken]
        partner[k] = right
        joined_into[right] = k
    if not partner:
        return lines
    out: list[list[_Run]] = [line for line in lines if _stands_alone(line)]
    for k, (line, _) in enumerate(flat):
        if k in joined_into:
            continue
        whole = list(line)
        j = k
        while j in partner:
            j = partner[j]
            whole.extend(flat[j][0])
        out.append(whole)
    return out


def _is_rtl(c: _Char) -> bool:
    return unicodedata.bidirectional(c.text[0]) in ("R", "AL")


def _turns(a: str, b: str) -> bool:
    # whether one character is right-to-left and the other left-to-right (a letter or a number)
    kinds = unicodedata.bidirectional(a), unicodedata.bidirectional(b)
    rtl = [k in ("R", "AL") for k in kinds]
    ltr = [k in ("L", "EN", "AN") for k in kinds]
    return (rtl[0] and ltr[1]) or (ltr[0] and rtl[1])


def _broken_between(page: list[_Char], a: _Char, b: _Char) -> bool:
    # whether pdfium made up a word break somewhere between two characters in the file
    return any(page[k].broken for k in range(min(a.seq, b.seq) + 1, max(a.seq, b.seq) + 1))


def _broken_next_to(page: list[_Char], a: _Char, b: _Char) -> bool:
    # whether pdfium made up a word break between two characters one right after the other in the file
    later = max(a.seq, b.seq)
    return later == min(a.seq, b.seq) + 1 and page[later].broken


def _right_to_left_pair(a: _Char, b: _Char) -> bool:
    # Whether two characters are right-to-left text: right-to-left letters, or one of them with a
    # neutral (a full stop after a right-to-left word, whose loose box may touch the next word).
    strong = [unicodedata.bidirectional(c.text[0]) in ("L", "EN", "AN") for c in (a, b)]
    return (_is_rtl(a) or _is_rtl(b)) and not any(strong)


def _spaced_apart(page: list[_Char], a: _Char, b: _Char, gap: float, size: float, line: float,
                  rtl_line: bool) -> bool:
    # whether a space stands between two characters next to each other on a line where the file
    # gives none (``gap`` between their boxes, ``size`` the larger of their heights, ``line`` the
    # line's height). Between two right-to-left letters, or one and a neutral (whose boxes may
    # stand apart within a word: a box may hold only the glyph's ink), a gap counts only as a
    # part of the line's height; else the file's breaks decide.
    if _right_to_left_pair(a, b):
        if gap > WORD_GAP * line:
            return True
        if max(a.seq, b.seq) == min(a.seq, b.seq) + 1:
            return _broken_next_to(page, a, b)
        return _broken_between(page, a, b)
    if gap > WORD_GAP * size or _broken_next_to(page, a, b):
        return True
    # In a right-to-left line, two left-to-right characters side by side that the file draws apart
    # (a phrase drawn run by run from its right end) take a word break the file has between them.
    strong = [unicodedata.bidirectional(c.text[0]) in ("L", "EN", "AN") for c in (a, b)]
    crossed = rtl_line and all(strong) and max(a.seq, b.seq) != min(a.seq, b.seq) + 1
    return (_turns(a.text, b.text) or crossed) and _broken_between(page, a, b)


def _spaced(chars: list[_Char], vertical: bool, page: list[_Char], line: float,
            rtl_line: bool) -> tuple[list[str], list[bool]]:
    """The text of characters in display order (left to right, or top to bottom), spaces included.

    A space of the file counts where it stands; where it gives none, a word
    break that pdfium makes up between two characters next to each other in
    the file is one (pdfium measures the gap from the end of the glyph's
    advance, which the boxes do not show), and so is a gap wider than a word
    gap. Where the writing direction turns, the
    gap says nothing (bidirectional layout sets the runs side by side): a
    word break pdfium makes up between the two characters in the file
    (``page``: the page's characters, each at its ``seq``) is a space.
    """
    out: list[str] = []
    joins: list[bool] = []  # whether each token is a further letter of the glyph before it
    previous: _Char | None = None
    for c in chars:
        if c.is_space:
            if out and out[-1] != " ":
                out.append(" ")
                joins.append(False)
            continue
        if previous is not None and out[-1] != " ":
            size = max(c.x2 - c.x1, previous.x2 - previous.x1) if vertical else max(c.y2 - c.y1, previous.y2 - previous.y1)
            gap = c.y1 - previous.y2 if vertical else c.x1 - previous.x2
            if _spaced_apart(page, previous, c, gap, size, line, rtl_line):
                out.append(" ")
                joins.append(False)
        # a further letter of the glyph before it (a ligature: each letter has the glyph's box)
        joined = (previous is not None and out[-1] != " "
                  and (c.x1, c.y1, c.x2, c.y2) == (previous.x1, previous.y1, previous.x2, previous.y2))
        out.append(c.text)
        joins.append(joined)
        previous = c
    while out and out[-1] == " ":
        out.pop()
        joins.pop()
    return out, joins


def _base_letters(text: str) -> str:
    # each Arabic presentation form (a shaped letter, a ligature) as the letters it stands for
    return "".join(unicodedata.normalize("NFKC", ch) if "\ufb50" <= ch <= "\ufdff" or "\ufe70" <= ch <= "\ufeff"
                   else ch for ch in text)


def _line_text(runs: list[_Run], page: list[_Char]) -> str:
    """The text of a line in reading order, presentation forms given as their letters."""
    if len(runs) == 1 and runs[0].axis == "s":
        return _base_letters(_slanted_text(runs[0]))
    return _base_letters(_ordered_text(runs, page))


def _slanted_text(run: _Run) -> str:
    """A slanted run's characters and the file's spaces among them in the file's order, breaks as spaces."""
    last = run.chars[-1].seq
    text = ""
    for c in sorted(run.chars + [s for s in run.spaces if s.seq < last], key=lambda c: c.seq):
        if (c.is_space or c.broken) and text and not text.endswith(" "):
            text += " "
        if not c.is_space:
            text += c.text
    return text.strip()


def _ordered_text(runs: list[_Run], page: list[_Char]) -> str:
    """The text of a line in reading order.

    Characters are taken in display order, whatever order the file draws
    them in. A line with more right-to-left letters than left-to-right ones
    is read from its right end, with the numbers and left-to-right words
    inside it kept in their own order, as a right-to-left reader reads them;
    in another line, each stretch of right-to-left text is read so in its
    place. The letters of a ligature keep the order pdfium gives them.
    """
    vertical = runs[0].axis == "v"
    box = (min(r.box[0] for r in runs), min(r.box[1] for r in runs),
           max(r.box[2] for r in runs), max(r.box[3] for r in runs))
    chars = [c for r in runs for c in r.chars]
    # The file's spaces inside the line (not those before or after it).
    chars += [c for r in runs for c in r.spaces
              if (box[1] < (c.y1 + c.y2) / 2 < box[3] if vertical else box[0] < (c.x1 + c.x2) / 2 < box[2])]
    chars.sort(key=(lambda c: (c.y1 + c.y2) / 2) if vertical else (lambda c: (c.x1 + c.x2) / 2))
    rtl = sum(map(_is_rtl, chars))
    ltr = sum(1 for c in chars if unicodedata.bidirectional(c.text) == "L")
    tokens, joins = _spaced(chars, vertical, page, box[2] - box[0] if vertical else box[3] - box[1],
                            not vertical and rtl > ltr)
    if vertical or not rtl:
        return "".join(tokens).strip()
    if rtl > ltr:
        return "".join(_from_right(tokens, joins)).strip()
    # A left-to-right line: each stretch of right-to-left text (from a right-to-left letter to the
    # last one before a left-to-right letter) is read from its own right end, in its place.
    pieces: list[str] = []
    k = 0
    while k < len(tokens):
        if unicodedata.bidirectional(tokens[k]) not in ("R", "AL"):
            pieces.append(tokens[k])
            k += 1
            continue
        end = k + 1
        j = k + 1
        while j < len(tokens) and unicodedata.bidirectional(tokens[j]) != "L":
            if unicodedata.bidirectional(tokens[j]) in ("R", "AL"):
                end = j + 1
            j += 1
        pieces += _from_right(tokens[k:end], joins[k:end])
        k = end
    return "".join(pieces).strip()


def _from_right(tokens: list[str], joins: list[bool]) -> list[str]:
    """Tokens in visual order read from the right end.

    Stretches of left-to-right characters (with the spaces and marks between
    two of them) and the letters of one ligature keep their order.
    """
    strong: list[bool | None] = []  # True: left to right, False: right to left, None: neutral
    for token in tokens:
        kind = unicodedata.bidirectional(token)
        strong.append(True if kind in ("L", "EN", "AN") else False if kind in ("R", "AL") else None)
    # A neutral (space, punctuation) goes with left-to-right text only between two left-to-right characters.
    after: list[bool] = []
    last: bool = False
    for value in reversed(strong):
        after.append(last)
        last = value if value is not None else last
    after.reverse()
    ltr: list[bool] = []
    before = False
    for value, following in zip(strong, after):
        ltr.append(value if value is not None else before and following)
        before = value if value is not None else before
    pieces: list[str] = []
    k = len(tokens) - 1
    while k >= 0:
        start = k
        if ltr[k]:
            while start > 0 and ltr[start - 1]:
                start -= 1
        else:
            while start > 0 and joins[start] and not ltr[start - 1]:
                start -= 1
        pieces.extend(tokens[start:k + 1])
        k = start - 1
    return pieces


def _turned(view: View, left: float, bottom: float, right: float, top: float) -> tuple[float, float, float, float]:
    """A box of page space (y upward) on the displayed page (y downward), as it stands."""
    vl, vb, vr, vt, rotation = view
    # Distances from the crop box's top-left corner, y downward, before turning.
    u1, u2 = left - vl, right - vl
    v1, v2 = vt - top, vt - bottom
    w, h = vr - vl, vt - vb
    if rotation == 90:  # turned clockwise: the top edge becomes the right edge
        return (h - v2, u1, h - v1, u2)
    if rotation == 180:
        return (w - u2, h - v2, w - u1, h - v1)
    if rotation == 270:
        return (v1, w - u2, v2, w - u1)
    return (u1, v1, u2, v2)


def _shown(view: View, left: float, bottom: float, right: float, top: float) -> tuple[float, ...] | None:
    """A character's box of page space (y upward) on the displayed page (y downward): cut to the page
    when its middle is on it (``None`` when nothing is left), whole beyond it when the middle is off."""
    vl, vb, vr, vt, rotation = view
    w, h = vr - vl, vt - vb
    box = _turned(view, left, bottom, right, top)
    width, height = (h, w) if rotation in (90, 270) else (w, h)
    middle_x, middle_y = (box[0] + box[2]) / 2, (box[1] + box[3]) / 2
    if not (0.0 <= middle_x <= width and 0.0 <= middle_y <= height):
        # no area, or further off the page than the largest page (14,400 points) is large: on no page
        far = 14400.0
        if box[2] <= box[0] or box[3] <= box[1]:
            return None
        return None if box[0] < -far or box[1] < -far or box[2] > width + far or box[3] > height + far else box
    x1, y1, x2, y2 = max(box[0], 0.0), max(box[1], 0.0), min(box[2], width), min(box[3], height)
    return None if x2 <= x1 or y2 <= y1 else (x1, y1, x2, y2)


def _overdrawn(raw: list[_RawChar], k: int) -> bool:
    """Whether the space ``raw[k]`` on an upright line is drawn over by the file's next glyph with an area, a
    left-to-right one on its line that starts within a quarter of the space's width from where the space
    starts (a kerning pair across it): no gap on the page, no word break. Starts, not overlaps: a narrow
    glyph may stand inside a wide space that shows, and a slanted glyph's box reaches over the space beside
    it. Lines at a slant, down a column or from right to left are left as they are."""
    space, along = raw[k][2], raw[k][3]
    assert space is not None
    if _is_slanted(along) or abs(along[1]) > abs(along[0]):
        return False
    for code, generated, box, _, _ in raw[k + 1:]:
        if generated or not _has_area(box):
            continue
        assert box is not None
        if not 0 <= code < 0x110000 or _facts(code) & _RIGHT_TO_LEFT:
            return False
        start = box[0] - space[0] if along[0] > 0 else space[2] - box[2]
        return abs(start) < 0.25 * (space[2] - space[0]) and _overlap(space[1], space[3], box[1], box[3]) >= SAME_LINE
    return False


def _edges_crossed(view: View, box: tuple[float, ...]) -> int:
    """The edges of the displayed page that ``box`` reaches past, one bit each: left, top, right, bottom."""
    vl, vb, vr, vt, rotation = view
    width, height = (vt - vb, vr - vl) if rotation in (90, 270) else (vr - vl, vt - vb)
    return (box[0] < 0) | (box[1] < 0) << 1 | (box[2] > width) << 2 | (box[3] > height) << 3


def _beside_across(a: tuple[float, ...], b: tuple[float, ...], edges: int) -> bool:
    """Whether ``a``, cut at ``edges``, stands beside ``b`` across one of them: on one baseline for the
    left or right edge, in one column for the top or bottom one."""
    return bool((edges & 5 and _overlap(a[1], a[3], b[1], b[3]) >= SAME_LINE)
                or (edges & 10 and _overlap(a[0], a[2], b[0], b[2]) >= SAME_LINE))


_RawChar = tuple[int, bool, tuple[float, float, float, float] | None, tuple[float, float], bool]


def _is_bold_font(base_name: str, flags: int) -> bool:
    """Whether a font of this /BaseFont and these flags (-1 for none) is bold: its name says so
    (Bold, Black, Heavy; TeX's bold series: cmbx10, cmb10, cmssbx10, cmbsy10, sfsx1000) or its
    flags force bold glyphs."""
    if flags >= 0 and flags & (1 << 18):
        return True
    if len(base_name) > 7 and base_name[6] == "+" and re.fullmatch(r"[A-Z]{6}", base_name[:6]):
        base_name = base_name[7:]
    lower = "".join(ch.lower() if "A" <= ch <= "Z" else ch for ch in base_name)
    if any(word in lower for word in ("bold", "black", "heavy")):
        return True
    return re.fullmatch(r"[a-zA-Z]{2}(?:ss)?(?:bsy|bx[a-z]*|sx[a-z]*|b)[0-9]+", lower) is not None


def _font_bold(textpage: Any, index: int) -> bool:
    # whether the font of character ``index`` is bold, by its name and flags
    obj = pdfium_c.FPDFText_GetTextObject(textpage, index)
    font = pdfium_c.FPDFTextObj_GetFont(obj) if obj else None
    if not font:
        return False
    length = pdfium_c.FPDFFont_GetBaseFontName(font, None, 0)
    buffer = ctypes.create_string_buffer(max(length, 1))
    pdfium_c.FPDFFont_GetBaseFontName(font, buffer, length)
    return _is_bold_font(buffer.value.decode("latin-1"), pdfium_c.FPDFFont_GetFlags(font))


def _raw(textpage: Any) -> list[_RawChar]:
    """Pdfium's characters as ``(code point, generated, box or None, baseline, bold)``, surrogate pairs joined.

    The baseline is where the glyph's matrix takes the x axis: ``(a, b)``.

    Pdfium gives UTF-16 code units: a character beyond the Basic
    Multilingual Plane comes as its two surrogates, joined here with the
    first box of the two that has an area.
    """
    count = pdfium_c.FPDFText_CountChars(textpage)
    rect = pdfium_c.FS_RECTF()
    matrix = pdfium_c.FS_MATRIX()
    units = []
    for index in range(max(count, 0)):
        code = pdfium_c.FPDFText_GetUnicode(textpage, index)
        generated = pdfium_c.FPDFText_IsGenerated(textpage, index) == 1
        box = None
        along = (1.0, 0.0)
        bold = False
        if not generated:
            if pdfium_c.FPDFText_GetLooseCharBox(textpage, index, rect):
                box = (rect.left, rect.bottom, rect.right, rect.top)
            if pdfium_c.FPDFText_GetMatrix(textpage, index, matrix):
                along = (matrix.a, matrix.b)
            bold = _font_bold(textpage, index)
        units.append((code, generated, box, along, bold))
    out: list[_RawChar] = []
    k = 0
    while k < len(units):
        code, generated, box, along, bold = units[k]
        if (k + 1 < len(units) and not generated and 0xD800 <= code <= 0xDBFF
                and not units[k + 1][1] and 0xDC00 <= units[k + 1][0] <= 0xDFFF):
            low = units[k + 1]
            if not _has_area(box) and _has_area(low[2]):
                box, along, bold = low[2], low[3], low[4]
            out.append((0x10000 + ((code - 0xD800) << 10) + (low[0] - 0xDC00), False, box, along, bold))
            k += 2
            continue
        out.append(units[k])
        k += 1
    return out


def _finite(box: tuple[float, float, float, float] | None) -> bool:
    return box is not None and all(math.isfinite(v) for v in box)


def _has_area(box: tuple[float, float, float, float] | None) -> bool:
    return _finite(box) and box is not None and box[2] > box[0] and box[3] > box[1]


def _borrowed(box: tuple[float, float, float, float],
              near: tuple[float, float, float, float]) -> tuple[float, float, float, float]:
    """The box a glyph without width or height takes from its neighbour ``near``.

    A box without area says only where the glyph stands: along each axis it
    takes the neighbour's extent where it stands within it, else one as long
    from its own place.
    """
    left, bottom = box[0], box[1]
    nl, nb, nr, nt = near
    if nl <= left <= nr:
        left, right = nl, nr
    else:
        right = _f32(left + _f32(nr - nl))
    if nb <= bottom <= nt:
        bottom, top = nb, nt
    else:
        top = _f32(bottom + _f32(nt - nb))
    return left, bottom, right, top


def _f32(value: float) -> float:
    # the sums and differences of single-precision coordinates as the native side computes them
    return float(numpy.float32(value))


# Controls that Unicode counts as white space but no text sets as a word space (the vertical tab,
# the form feed, the information separators, NEXT LINE): a producer may map a glyph to one.
_DRAWN_CONTROLS = "\x0b\x0c\x1c\x1d\x1e\x1f\x85"


def _widen_over(c: _Char, b: tuple[float, float, float, float]) -> None:
    # ``c`` widened over ``b``, the box of a control left out right beside it on its baseline
    height = max(c.y2 - c.y1, b[3] - b[1])
    if (c.is_space or _overlap(c.y1, c.y2, b[1], b[3]) < SAME_LINE or b[0] - c.x2 > WORD_GAP * height
            or c.x1 - b[2] > WORD_GAP * height):
        return
    c.x1, c.y1, c.x2, c.y2 = min(c.x1, b[0]), min(c.y1, b[1]), max(c.x2, b[2]), max(c.y2, b[3])


def _chars(textpage: Any, view: View) -> list[_Char]:
    """The page's visible characters in the file's order, on the displayed page."""
    chars: list[_Char] = []
    # of each character kept: its box before any cut, the edges it was cut at and those it is kept beyond
    wholes: list[tuple[tuple[float, float, float, float], int, int]] = []
    raw = _raw(textpage)
    broken = False  # a space pdfium made up since the last character kept
    before = None  # the box of the last character with an area
    for index, (code, generated, box, along, bold) in enumerate(raw):
        if not generated and _has_area(box):
            before = box
        text = chr(code) if 0 <= code < 0x110000 else ""
        if text == _SOFT_HYPHEN:
            text = "-"
        if generated:
            # a space or line break that pdfium adds: line breaks and word gaps are found here, but
            # the word break is kept for where the geometry cannot tell
            broken = broken or code == 0x20
            continue
        if text.isspace() and text not in _DRAWN_CONTROLS:
            if _has_area(box) and _overdrawn(raw, index):
                continue
            text = " "
        elif not text or text in _DRAWN_CONTROLS or _facts(code) & _DROPPED:
            # left out; a glyph drawn for it right beside the character before (LibreOffice's
            # kashida, U+000C) widens that character, so that it opens no gap in the word
            if chars and _has_area(box):
                _widen_over(chars[-1], _turned(view, *box))  # type: ignore[misc]
            continue
        if box is None:
            continue
        if text == " " and _finite(box) and not _has_area(box):
            # a space without width marks no place: a word break of the file
            broken = True
            continue
        if _finite(box) and not _has_area(box):
            # a glyph without width or height: the box of its neighbour in the file
            near = before or next((b for _, g, b, _, _ in raw[index + 1:] if not g and _has_area(b)), None)
            if near is None:
                continue
            box = _borrowed(box, near)
        shown = _shown(view, box[0], box[1], box[2], box[3])
        if shown is None:
            continue  # a box of no area, or one on no page
        if not all(math.isfinite(v) for v in shown):
            continue
        chars.append(_Char(shown[0], shown[1], shown[2], shown[3], text, len(chars), broken, _is_slanted(along), bold))
        broken = False
        whole = _turned(view, box[0], box[1], box[2], box[3])
        crossed = _edges_crossed(view, whole)
        kept_whole = _edges_crossed(view, shown) != 0
        wholes.append((whole, 0 if kept_whole else crossed, crossed if kept_whole else 0))
    # a character cut to the page beside one kept beyond the same edge gets its whole box back: the
    # cut would open a gap, read as a word space, in a word that runs off the page
    for k, c in enumerate(chars):
        whole, cut, _ = wholes[k]
        if not any(_beside_across(whole, wholes[j][0], cut & wholes[j][2]) for j in (k - 1, k + 1)
                   if 0 <= j < len(chars)):
            continue
        c.x1, c.y1 = min(c.x1, whole[0]), min(c.y1, whole[1])
        c.x2, c.y2 = max(c.x2, whole[2]), max(c.y2, whole[3])
    return chars


def _direction(chars: list[_Char], runs: list[_Run]) -> str:
    """``"rtl"``, ``"ttb"`` or ``"ltr"``, by the page's letters and the way its characters run."""
    rtl = ltr = 0
    for c in chars:
        kind = unicodedata.bidirectional(c.text[0])
        if kind in ("R", "AL"):
            rtl += 1
        elif kind == "L":
            ltr += 1
    vertical = sum(len(r.chars) for r in runs if r.axis == "v")
    horizontal = sum(len(r.chars) for r in runs if r.axis == "h")
    if vertical > horizontal:
        return "ttb"
    if rtl > ltr:
        return "rtl"
    return "ltr"


def text_boxes(textpage: Any, view: View) -> tuple[list[dict[str, Any]], str | None]:
    """The text lines of a page as boxes, and its direction (``None`` without text), as the reader gives them."""
    chars = _chars(textpage, view)
    if not chars:
        return [], None
    runs = _runs(chars)
    lines = _join_justified(_merge_lines(runs))
    # Lines in the order of their first character in the file.
    lines.sort(key=lambda line: min(r.chars[0].seq for r in line))
    boxes: list[dict[str, Any]] = []
    for line in lines:
        text = _line_text(line, chars)
        if text:
            box = (min(r.box[0] for r in line), min(r.box[1] for r in line),
                   max(r.box[2] for r in line), max(r.box[3] for r in line))
            boxes.append({"bbox": list(box), "label": "TextLine", "text": text})
            if _is_bold_line(line):
                boxes[-1]["bold"] = True
            if _stands_alone(line) and line[0].axis == "s":
                boxes[-1]["slanted"] = True
    return boxes, _direction(chars, runs)


def _is_bold_line(line: list[_Run]) -> bool:
    # every letter (a character of a strong direction) bold, and at least BOLD_LETTERS of them
    letters = [c.bold for r in line for c in r.chars if unicodedata.bidirectional(c.text[0]) in ("L", "R", "AL")]
    return len(letters) >= BOLD_LETTERS and all(letters)
