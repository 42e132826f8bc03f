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

import ctypes
import functools
import os
import unicodedata
from collections.abc import Container, Iterator
from dataclasses import dataclass
from typing import Any

import pypdfium2 as pdfium  # type: ignore[import-untyped, unused-ignore]
import pypdfium2.raw as pdfium_c  # type: ignore[import-untyped, unused-ignore]

from .. import _native
from ._errors import LayoutError
from .pdf_roles import mark_roles

Entry = tuple[int, dict[str, Any]] | LayoutError

#: How every PDF file begins (within its first kilobyte, after any junk that viewers tolerate).
PDF_MAGIC = b"%PDF-"

DIRECTIONS = ("ltr", "rtl", "ttb")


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
#
# The characters of a page go to lines in C++ (src/pdf_text, through
# quorlex._native.pdf_lines), which reads them through PDFium's own C
# functions. A gap wider than 0.7 times a line's height ends the line (a
# column gutter) unless the pieces on either side are the stretched words of
# a justified line, that is unless the blank between them runs on through
# the lines above and below; a gap wider than 0.15 times the height is a
# word space where the file gives none. Unicode facts come from this
# interpreter's `unicodedata`, so that every code point counts the same as
# Python counts it.

# The facts of a code point as bits, as the line builder reads them
# (pdf_text::Fact in src/pdf_text/chars.hpp).
_SPACE = 1  # str.isspace()
_DROPPED = 2  # a control, surrogate, unassigned or private-use code point: no visible character
_RIGHT_TO_LEFT = 4  # bidirectional class R or AL
_LEFT_TO_RIGHT = 8  # bidirectional class L
_NUMBER = 16  # bidirectional class EN or AN


def _facts(code: int) -> int:
    """What Unicode says of ``code`` that the line builder needs, as bits."""
    ch = chr(code)
    facts = _SPACE if ch.isspace() else 0
    if unicodedata.category(ch) in ("Cc", "Cs", "Cn", "Co"):
        facts |= _DROPPED
    kind = unicodedata.bidirectional(ch)
    if kind in ("R", "AL"):
        facts |= _RIGHT_TO_LEFT
    elif kind == "L":
        facts |= _LEFT_TO_RIGHT
    elif kind in ("EN", "AN"):
        facts |= _NUMBER
    return facts


# Code points beyond the Basic Multilingual Plane, asked for one at a time as pages hold them.
_astral_facts = functools.cache(_facts)


@functools.cache
def _bmp_facts() -> bytes:
    """The facts of every code point below 0x10000 (built once, on the first page read)."""
    return bytes(map(_facts, range(0x10000)))


@functools.cache
def _text_functions() -> tuple[int, int, int, int]:
    """The addresses of the PDFium functions that the line builder calls, from pypdfium2's bindings."""
    functions = (pdfium_c.FPDFText_CountChars, pdfium_c.FPDFText_GetUnicode,
                 pdfium_c.FPDFText_IsGenerated, pdfium_c.FPDFText_GetLooseCharBox)
    a, b, c, d = (int(ctypes.cast(f, ctypes.c_void_p).value or 0) for f in functions)
    return a, b, c, d


def _text_boxes(page: Any, view: _View) -> tuple[list[dict[str, Any]], str | None]:
    """The page's text lines as boxes, and the direction its text runs in (``None`` without text)."""
    textpage = page.get_textpage()
    try:
        address = int(ctypes.cast(textpage.raw, ctypes.c_void_p).value or 0)
        return _native.pdf_lines(_text_functions(), address,
                                 (view.left, view.bottom, view.right, view.top, view.rotation),
                                 _bmp_facts(), _astral_facts)
    finally:
        textpage.close()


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
    if (direction or found) != "ttb":
        mark_roles(boxes, height, rtl=(direction or found) == "rtl")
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
            # A page as check_page leaves it already: width and height positive floats, boxes
            # of 4 finite floats within the page, ids 0..n-1 and a label each (read_page).
            yield index, raw
    finally:
        pdf.close()
