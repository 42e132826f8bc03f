"""PDF files: one page per PDF page, its text lines and pictures as boxes.

A page of a PDF becomes ``{"width": W, "height": H, "boxes": [...],
"source": PATH, "page": N}`` where ``N`` is the page's number as PDF
viewers show it (from 1). Coordinates are PDF points with y downward from
the top of the page as a viewer displays it: the crop box, turned by the
page's rotation, so rotated pages come out upright.

The boxes are the page's text lines, ``{"id": K, "bbox": [...], "label":
"TextLine", "text": "..."}`` (the label of the role ``line``, so that the
automatic ordering chains them into their paragraphs), then its images, ``{"id": K, "bbox": [...],
"label": "Picture"}``. A text line is a run of characters on one baseline
(or, in vertical writing, one column of characters stacked top to bottom),
split wherever a horizontal gap is wide enough to be a column gutter, so
that no line spans two columns. A page with no text layer (a scan) gives
just its pictures.

The page's ``"direction"`` is found from its text unless one is given:
``"rtl"`` when most of its letters belong to right-to-left scripts (Arabic,
Hebrew, ...), ``"ttb"`` when most of its characters stand in vertical
runs, ``"ltr"`` otherwise; a page without text gets none.

Pages are read one at a time and each is closed before the next is
loaded, so a long document never holds more than one page's objects.
"""

from __future__ import annotations

import bisect
import ctypes
import os
import unicodedata
from collections.abc import Container, Iterator
from dataclasses import dataclass, field
from typing import Any

import pypdfium2 as pdfium  # type: ignore[import-untyped, unused-ignore]
import pypdfium2.raw as pdfium_c  # type: ignore[import-untyped, unused-ignore]

from ._errors import LayoutError
from ._page import PageProblem, check_page

Entry = tuple[int, dict[str, Any]] | LayoutError

#: How every PDF file begins (within its first kilobyte, after any junk that viewers tolerate).
PDF_MAGIC = b"%PDF-"

DIRECTIONS = ("ltr", "rtl", "ttb")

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

# Lines still growing are filed in bands of this many points by the height of their middle.
_BAND = 4.0
# A line that ends further left of the next run than this many times its height is finished
# (generous: a later run may be taller, and so reach further).
_DONE = 4 * GUTTER

# What pdfium reports for a hyphen at the end of a line.
_SOFT_HYPHEN = "\x02"


class PdfProblem(Exception):
    """A PDF that cannot be read: what is wrong, and the page where it is (from 0)."""

    def __init__(self, problem: str, page: int | None = None) -> None:
        super().__init__(problem, page)
        self.problem = problem
        self.page = page


def is_pdf(data: bytes) -> bool:
    """Whether ``data`` (the start of a file) is the start of a PDF file."""
    return PDF_MAGIC in data[:1024]


# --- opening -------------------------------------------------------------


def _open_problem(code: int, password: str | None) -> str:
    # The message for a document pdfium refuses to open, by its error code.
    if code == pdfium_c.FPDF_ERR_PASSWORD:
        return "encrypted: wrong password" if password else "encrypted: needs a password (password=, --password)"
    if code == pdfium_c.FPDF_ERR_SECURITY:
        return "encrypted with an unsupported security handler"
    if code == pdfium_c.FPDF_ERR_FILE:
        return "cannot be opened"
    return "not a readable PDF (damaged, or not a PDF)"


def _open(path: str, password: str | None) -> Any:
    # The document, or PdfProblem; OSError for a file that is not there.
    if os.path.isdir(path):
        raise IsADirectoryError(path)
    with open(path, "rb"):  # the usual OSError for a missing or unreadable file
        pass
    if os.path.getsize(path) == 0:
        raise PdfProblem("an empty file")
    # Opened here rather than by PdfDocument(path), so that a document without pages is told
    # apart from one that failed (pdfium keeps the last error of an earlier file then).
    raw = pdfium_c.FPDF_LoadDocument(os.fsencode(path) + b"\0", None if password is None else password.encode("utf-8"))
    if not raw:
        raise PdfProblem(_open_problem(pdfium_c.FPDF_GetLastError(), password))
    if pdfium_c.FPDF_GetPageCount(raw) < 1:
        pdfium_c.FPDF_CloseDocument(raw)
        raise PdfProblem("a PDF without pages")
    return pdfium.PdfDocument(raw)


# --- geometry ------------------------------------------------------------


@dataclass(frozen=True)
class _View:
    """How page space maps to the displayed page: crop box and clockwise rotation."""

    left: float
    bottom: float
    right: float
    top: float
    rotation: int  # 0, 90, 180 or 270

    @property
    def size(self) -> tuple[float, float]:
        """Width and height of the page as displayed."""
        w, h = self.right - self.left, self.top - self.bottom
        return (h, w) if self.rotation in (90, 270) else (w, h)

    def box(self, left: float, bottom: float, right: float, top: float) -> tuple[float, float, float, float]:
        """A box of page space (y upward) as ``x1, y1, x2, y2`` on the displayed page (y downward)."""
        # Distances from the crop box's top-left corner, y downward, before turning.
        u1, u2 = left - self.left, right - self.left
        v1, v2 = self.top - top, self.top - bottom
        w, h = self.right - self.left, self.top - self.bottom
        if self.rotation == 90:  # turned clockwise: the top edge becomes the right edge
            return h - v2, u1, h - v1, u2
        if self.rotation == 180:
            return w - u2, h - v2, w - u1, h - v1
        if self.rotation == 270:
            return v1, w - u2, v2, w - u1
        return u1, v1, u2, v2

    def clip(self, box: tuple[float, float, float, float]) -> tuple[float, float, float, float] | None:
        """``box`` (displayed) cut to the page, or ``None`` when nothing of it is on the page."""
        w, h = self.size
        x1, y1 = max(box[0], 0.0), max(box[1], 0.0)
        x2, y2 = min(box[2], w), min(box[3], h)
        if x2 <= x1 or y2 <= y1:
            return None
        return x1, y1, x2, y2


def _view(page: Any) -> _View:
    # The crop box as viewers show it: within the media box.
    ml, mb, mr, mt = page.get_mediabox()
    cl, cb, cr, ct = page.get_cropbox()
    left, bottom = max(min(ml, mr), min(cl, cr)), max(min(mb, mt), min(cb, ct))
    right, top = min(max(ml, mr), max(cl, cr)), min(max(mb, mt), max(cb, ct))
    if right <= left or top <= bottom:  # a crop box outside the media box: show the media box
        left, bottom, right, top = min(ml, mr), min(mb, mt), max(ml, mr), max(mb, mt)
    if right <= left or top <= bottom:
        raise PdfProblem("the page has no area (empty media box)")
    return _View(left, bottom, right, top, int(page.get_rotation()) % 360)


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

    @property
    def is_space(self) -> bool:
        return self.text == " "


@dataclass
class _Run:
    """Characters that follow one another on one baseline, or down one column."""

    chars: list[_Char]
    #: The spaces that the file puts among the characters (they take no part in the geometry).
    spaces: list[_Char] = field(default_factory=list)
    #: ``"h"`` (along a baseline), ``"v"`` (down a column) or ``""`` (one character so far).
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


def _follows(run: _Run, c: _Char) -> str:
    # How ``c`` continues ``run``: "h" / "hb" (right / left along the baseline), "v", or "".
    last = run.chars[-1]
    if run.axis in ("", "h") and _overlap(last.y1, last.y2, c.y1, c.y2) >= SAME_LINE:
        height = max(run.box[3] - run.box[1], c.y2 - c.y1)
        if not run.backward and -OVERLAP * height <= c.x1 - last.x2 <= GUTTER * height:
            return "h"
        if (run.backward or not run.axis) and -OVERLAP * height <= last.x1 - c.x2 <= GUTTER * height:
            return "hb"
    if run.axis in ("", "v") and _overlap(last.x1, last.x2, c.x1, c.x2) >= SAME_LINE:
        width = max(run.box[2] - run.box[0], c.x2 - c.x1)
        if -OVERLAP * width <= c.y1 - last.y2 <= GUTTER * width:
            return "v"
    return ""


def _runs(chars: list[_Char]) -> list[_Run]:
    """Characters in the file's order, cut into runs wherever one does not follow the last."""
    runs: list[_Run] = []
    run: _Run | None = None
    for c in chars:
        if c.is_space:
            if run is not None:
                run.spaces.append(c)
            continue
        how = _follows(run, c) if run is not None else ""
        if run is None or not how:
            run = _Run([c])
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
    them stay apart. Vertical runs are lines of their own.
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
        for key in range(int((middle - reach) // _BAND), int((middle + reach) // _BAND) + 1):
            filed = growing.get(key)
            if not filed:
                continue
            # Lines that end too far left for this run reach no later run either (they start further right).
            filed[:] = [(b, m) for b, m in filed if x1 - b[2] <= _DONE * (b[3] - b[1])]
            for box, members in filed:
                height = max(box[3] - box[1], y2 - y1)
                if not -OVERLAP * height <= x1 - box[2] <= GUTTER * height:
                    continue
                overlap = _overlap(box[1], box[3], y1, y2)
                if overlap >= SAME_LINE and (best is None or overlap > best[0]):
                    best = (overlap, box, members)
        if best is None:
            members = [run]
            lines.append(members)
            growing.setdefault(int(middle // _BAND), []).append(([x1, y1, x2, y2], members))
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

Piece = tuple[list[_Run], tuple[float, float, float, float]]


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


def _join_justified(lines: list[list[_Run]]) -> list[list[_Run]]:
    """Pieces of one baseline parted by a wide space joined again where the space is no gutter.

    A gap wider than ``GUTTER`` of the line's height parts a line in
    ``_merge_lines``. A column gutter runs down the column: the lines
    above and below leave it blank too, one after another. The spaces of
    justified text in a narrow column, stretched alike along each line,
    fall elsewhere on every line, or line up on two lines by chance. So two
    pieces of a baseline parted by at most ``JUSTIFIED`` times the height
    are one line again unless the blank between them runs on through the
    lines above and below (``_channel``: each leaving at least ``GUTTER``
    of the height of it blank) for ``GUTTER_LINES`` lines in all. A lone
    line is one line; so are the two lines of a two-line table, read row
    by row.
    """
    flat = [(line, _bbox(line)) for line in lines if line[0].axis != "v"]
    if len(flat) < 2:
        return lines
    flat.sort(key=lambda item: ((item[1][1] + item[1][3]) / 2, item[1][0]))
    middles = [(b[1] + b[3]) / 2 for _, b in flat]
    partner: dict[int, int] = {}  # piece -> the piece to its right that it joins
    for k, (_, a) in enumerate(flat):
        h = a[3] - a[1]
        if h <= 0:
            continue
        lo, hi = bisect.bisect_left(middles, middles[k] - 2 * h), bisect.bisect_right(middles, middles[k] + 2 * h)
        # the next piece to the right on this baseline
        right = None
        for j in range(lo, hi):
            b = flat[j][1]
            if j == k or _overlap(a[1], a[3], b[1], b[3]) < SAME_LINE or b[0] < a[2]:
                continue
            if right is None or b[0] < flat[right][1][0]:
                right = j
        if right is None:
            continue
        b = flat[right][1]
        if not GUTTER * h < b[0] - a[2] <= JUSTIFIED * h:
            continue
        span, blank = (a[0], b[2]), (a[2], b[0])
        need = GUTTER_LINES - 1
        above = _channel(flat, middles, k, span, blank, -1, need)
        if above + _channel(flat, middles, k, span, blank, 1, need - above) < need:
            partner[k] = right
    if not partner:
        return lines
    joined_into = {right: k for k, right in partner.items()}
    out: list[list[_Run]] = [line for line in lines if line[0].axis == "v"]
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


def _spaced(chars: list[_Char], vertical: bool) -> list[str]:
    """The text of characters in display order (left to right, or top to bottom), spaces included.

    A space of the file counts where it stands; where it gives none, a gap
    wider than a word gap is one.
    """
    out: list[str] = []
    previous: _Char | None = None
    for c in chars:
        if c.is_space:
            if out and out[-1] != " ":
                out.append(" ")
            continue
        if previous is not None and out[-1] != " ":
            size = max(c.x2 - c.x1, previous.x2 - previous.x1) if vertical else max(c.y2 - c.y1, previous.y2 - previous.y1)
            gap = c.y1 - previous.y2 if vertical else c.x1 - previous.x2
            if gap > WORD_GAP * size:
                out.append(" ")
        out.append(c.text)
        previous = c
    while out and out[-1] == " ":
        out.pop()
    return out


def _line_text(runs: list[_Run]) -> str:
    """The text of a line in reading order.

    Characters are taken in display order, whatever order the file draws
    them in. A line written mostly in a right-to-left script is read from
    its right end, with the numbers and left-to-right words inside it kept
    in their own order, as a right-to-left reader reads them.
    """
    vertical = runs[0].axis == "v"
    box = (min(r.box[0] for r in runs), min(r.box[1] for r in runs),
           max(r.box[2] for r in runs), max(r.box[3] for r in runs))
    chars = [c for r in runs for c in r.chars]
    letters, rtl = len(chars), sum(map(_is_rtl, chars))
    # The file's spaces inside the line (not those before or after it).
    chars += [c for r in runs for c in r.spaces
              if (box[1] < (c.y1 + c.y2) / 2 < box[3] if vertical else box[0] < (c.x1 + c.x2) / 2 < box[2])]
    chars.sort(key=(lambda c: (c.y1 + c.y2) / 2) if vertical else (lambda c: (c.x1 + c.x2) / 2))
    tokens = _spaced(chars, vertical)
    if vertical or rtl * 2 <= letters:
        return "".join(tokens).strip()
    # Visual order to reading order: the line is read from its right end, except that runs of
    # left-to-right characters (with the spaces and marks between two of them) keep their order.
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
        while ltr[k] and start > 0 and ltr[start - 1]:
            start -= 1
        pieces.append("".join(tokens[start:k + 1]))
        k = start - 1
    return "".join(pieces).strip()


def _chars(textpage: Any, view: _View) -> list[_Char]:
    """The page's visible characters in the file's order, on the displayed page."""
    chars: list[_Char] = []
    count = pdfium_c.FPDFText_CountChars(textpage)
    rect = pdfium_c.FS_RECTF()
    for index in range(max(count, 0)):
        code = pdfium_c.FPDFText_GetUnicode(textpage, index)
        text = chr(code) if 0 <= code < 0x110000 else ""
        if text == _SOFT_HYPHEN:
            text = "-"
        if pdfium_c.FPDFText_IsGenerated(textpage, index) == 1:
            continue  # a space or line break that pdfium adds: line breaks and word gaps are found here
        if text.isspace():
            text = " "
        elif not text or unicodedata.category(text) in ("Cc", "Cs", "Cn", "Co"):
            continue
        if not pdfium_c.FPDFText_GetLooseCharBox(textpage, index, rect):
            continue
        box = view.clip(view.box(rect.left, rect.bottom, rect.right, rect.top))
        if box is None:
            continue  # outside the page as displayed
        chars.append(_Char(box[0], box[1], box[2], box[3], text, len(chars)))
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


def _text_boxes(page: Any, view: _View) -> tuple[list[dict[str, Any]], str | None]:
    """The page's text lines as boxes, and the direction its text runs in (``None`` without text)."""
    textpage = page.get_textpage()
    try:
        chars = _chars(textpage, view)
    finally:
        textpage.close()
    if not chars:
        return [], None
    runs = _runs(chars)
    lines = _join_justified(_merge_lines(runs))
    # Lines in the order of their first character in the file.
    lines.sort(key=lambda line: min(r.chars[0].seq for r in line))
    boxes = []
    for line in lines:
        text = _line_text(line)
        if text:
            box = (min(r.box[0] for r in line), min(r.box[1] for r in line),
                   max(r.box[2] for r in line), max(r.box[3] for r in line))
            boxes.append({"bbox": list(box), "label": "TextLine", "text": text})
    return boxes, _direction(chars, runs)


# --- pictures ------------------------------------------------------------


Matrix = tuple[float, float, float, float, float, float]
_IDENTITY: Matrix = (1.0, 0.0, 0.0, 1.0, 0.0, 0.0)


def _times(m: Matrix, n: Matrix) -> Matrix:
    # m then n (PDF matrices act on row vectors).
    a, b, c, d, e, f = m
    p, q, r, s, t, u = n
    return (a * p + b * r, a * q + b * s, c * p + d * r, c * q + d * s, e * p + f * r + t, e * q + f * s + u)


def _matrix(obj: Any) -> Matrix:
    m = pdfium_c.FS_MATRIX()
    if not pdfium_c.FPDFPageObj_GetMatrix(obj, m):
        return _IDENTITY
    return (m.a, m.b, m.c, m.d, m.e, m.f)


def _bounds(obj: Any, outer: Matrix) -> tuple[float, float, float, float] | None:
    # The object's bounds in page space, through the matrices of the forms that hold it.
    l, b, r, t = ctypes.c_float(), ctypes.c_float(), ctypes.c_float(), ctypes.c_float()
    if not pdfium_c.FPDFPageObj_GetBounds(obj, l, b, r, t):
        return None
    if outer == _IDENTITY:
        return l.value, b.value, r.value, t.value
    a, bb, c, d, e, f = outer
    xs, ys = [], []
    for x, y in ((l.value, b.value), (r.value, b.value), (l.value, t.value), (r.value, t.value)):
        xs.append(x * a + y * c + e)
        ys.append(x * bb + y * d + f)
    return min(xs), min(ys), max(xs), max(ys)


def _images(parent: Any, form: bool, outer: Matrix, depth: int = 0) -> Iterator[tuple[float, float, float, float]]:
    """Bounds (page space) of the image objects of a page or form, forms searched to some depth."""
    count = (pdfium_c.FPDFFormObj_CountObjects if form else pdfium_c.FPDFPage_CountObjects)(parent)
    get = pdfium_c.FPDFFormObj_GetObject if form else pdfium_c.FPDFPage_GetObject
    for index in range(max(count, 0)):
        obj = get(parent, index)
        if not obj:
            continue
        kind = pdfium_c.FPDFPageObj_GetType(obj)
        if kind == pdfium_c.FPDF_PAGEOBJ_IMAGE:
            bounds = _bounds(obj, outer)
            if bounds is not None:
                yield bounds
        elif kind == pdfium_c.FPDF_PAGEOBJ_FORM and depth < 15:
            yield from _images(obj, True, _times(_matrix(obj), outer), depth + 1)


def _picture_boxes(page: Any, view: _View) -> list[dict[str, Any]]:
    boxes = []
    for left, bottom, right, top in _images(page.raw, False, _IDENTITY):
        box = view.clip(view.box(left, bottom, right, top))
        if box is not None:
            boxes.append({"bbox": list(box), "label": "Picture"})
    return boxes


# --- pages ---------------------------------------------------------------


def read_page(page: Any, direction: str | None = None) -> dict[str, Any]:
    """One pypdfium2 page as a quorlex page (without ``source`` and ``page``)."""
    view = _view(page)
    lines, found = _text_boxes(page, view)
    boxes = lines + _picture_boxes(page, view)
    for k, box in enumerate(boxes):
        box["id"] = k
    width, height = view.size
    out: dict[str, Any] = {"width": width, "height": height, "boxes": boxes}
    if direction is not None or found is not None:
        out["direction"] = direction or found
    return out


def page_count(path: str | os.PathLike[str], password: str | None = None) -> int:
    """How many pages a PDF file has (0 when it cannot be opened)."""
    try:
        pdf = _open(os.fspath(path), password)
    except (PdfProblem, OSError):
        return 0
    try:
        return len(pdf)
    finally:
        pdf.close()


def read_pdf(
    path: str | os.PathLike[str],
    *,
    password: str | None = None,
    pages: Container[int] | None = None,
    direction: str | None = None,
) -> Iterator[Entry]:
    """Pages of a PDF file as ``(index, page)``, or a :class:`LayoutError`.

    ``index`` counts from 0; the page's ``"page"`` is its number from 1.
    ``pages`` (numbers from 1) picks pages; pages that the file does not
    have are left out. Each page is loaded, read and closed in turn.
    """
    path = os.fspath(path)
    try:
        pdf = _open(path, password)
    except PdfProblem as exc:
        yield LayoutError(path, exc.problem)
        return
    try:
        count = len(pdf)
        numbers = [n for n in range(1, count + 1) if pages is None or n in pages]
        for number in numbers:
            index = number - 1
            try:
                page = pdf[index]
            except pdfium.PdfiumError:
                yield LayoutError(path, "the page cannot be read (damaged)", page=index)
                continue
            try:
                raw = read_page(page, direction)
            except PdfProblem as exc:
                yield LayoutError(path, exc.problem, page=index)
                continue
            finally:
                page.close()
            raw["source"] = path
            raw["page"] = number
            try:
                yield index, check_page(raw)
            except PageProblem as exc:
                yield LayoutError(path, exc.problem, page=index, field=exc.field)
    finally:
        pdf.close()
