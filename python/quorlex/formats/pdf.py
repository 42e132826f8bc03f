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

PDFium comes from pypdfium2, imported when the first PDF is read: the rest
of the package works without it, and reading a PDF without it gives one
error naming what to install (:data:`NEEDS_PYPDFIUM2`).
"""

from __future__ import annotations

import ctypes
import functools
import os
import unicodedata
from collections.abc import Container, Iterator
from types import ModuleType
from typing import Any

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


#: The problem of every PDF file when pypdfium2 cannot be imported.
NEEDS_PYPDFIUM2 = "reading PDF files needs pypdfium2, which cannot be imported (pip install pypdfium2)"


@functools.cache
def _pdfium() -> tuple[ModuleType, Any]:
    """pypdfium2 and its raw PDFium functions, imported on first use; PdfProblem when it is missing."""
    try:
        import pypdfium2  # type: ignore[import-untyped, unused-ignore]
        import pypdfium2.raw  # type: ignore[import-untyped, unused-ignore]
    except ImportError:
        raise PdfProblem(NEEDS_PYPDFIUM2) from None
    return pypdfium2, pypdfium2.raw


# --- opening -------------------------------------------------------------


def _open_problem(code: int, password: str | None) -> str:
    # The message for a document pdfium refuses to open, by its error code.
    pdfium_c = _pdfium()[1]
    if code == pdfium_c.FPDF_ERR_PASSWORD:
        return "encrypted: wrong password" if password else "encrypted: needs a password (password=, --password)"
    if code == pdfium_c.FPDF_ERR_SECURITY:
        return "encrypted with an unsupported security handler"
    if code == pdfium_c.FPDF_ERR_FILE:
        return "cannot be opened"
    return "not a readable PDF (damaged, or not a PDF)"


def _open(path: str, password: str | None) -> Any:
    # The document, or PdfProblem; OSError for a file that is not there.
    pdfium, pdfium_c = _pdfium()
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
#
# A page is displayed as its crop box (within its media box) turned by its
# rotation. The turning is done in C++ for characters and pictures alike
# (pdf_text::View, reached through quorlex._native); this side finds the
# box and the rotation.

#: The crop box and clockwise rotation of a page, as ``(left, bottom, right, top, rotation)``.
View = tuple[float, float, float, float, int]


def _view(page: Any) -> View:
    # The crop box as viewers show it: within the media box.
    ml, mb, mr, mt = page.get_mediabox()
    cl, cb, cr, ct = page.get_cropbox()
    left, bottom = max(min(ml, mr), min(cl, cr)), max(min(mb, mt), min(cb, ct))
    right, top = min(max(ml, mr), max(cl, cr)), min(max(mb, mt), max(cb, ct))
    if right <= left or top <= bottom:  # a crop box outside the media box: show the media box
        left, bottom, right, top = min(ml, mr), min(mb, mt), max(ml, mr), max(mb, mt)
    if right <= left or top <= bottom:
        raise PdfProblem("the page has no area (empty media box)")
    return left, bottom, right, top, int(page.get_rotation()) % 360


# --- characters to lines -------------------------------------------------
#
# The characters of a page go to lines in C++ (src/pdf_text, through
# quorlex._native.pdf_lines), which reads them through PDFium's own C
# functions. A wide gap ends the line (a column gutter) unless the pieces
# on either side are the stretched words of a justified line, that is unless
# the blank between them runs on through the lines above and below; a
# narrower one is a word space where the file gives none (the thresholds are
# in src/pdf_text/settings.hpp). Unicode facts come from this interpreter's
# `unicodedata`, so that every code point counts the same as Python counts
# it.

# The facts of a code point as bits, with the values the line builder
# publishes (pdf_text::Fact in src/pdf_text/chars.hpp).
_SPACE = _native.PDF_FACTS["space"]  # str.isspace()
_DROPPED = _native.PDF_FACTS["dropped"]  # a control, surrogate or unassigned code point
_RIGHT_TO_LEFT = _native.PDF_FACTS["right_to_left"]  # bidirectional class R or AL
_LEFT_TO_RIGHT = _native.PDF_FACTS["left_to_right"]  # bidirectional class L
_NUMBER = _native.PDF_FACTS["number"]  # bidirectional class EN or AN


def _facts(code: int) -> int:
    """What Unicode says of ``code`` that the line builder needs, as bits.

    A private-use character counts as shown: PDFium reports one for a glyph
    of a font that says nothing of its meaning, and the glyph is there on
    the page, so the character is kept as it is.
    """
    ch = chr(code)
    facts = _SPACE if ch.isspace() else 0
    if unicodedata.category(ch) in ("Cc", "Cs", "Cn"):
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
    pdfium_c = _pdfium()[1]
    functions = (pdfium_c.FPDFText_CountChars, pdfium_c.FPDFText_GetUnicode,
                 pdfium_c.FPDFText_IsGenerated, pdfium_c.FPDFText_GetLooseCharBox)
    a, b, c, d = (int(ctypes.cast(f, ctypes.c_void_p).value or 0) for f in functions)
    return a, b, c, d


def _text_boxes(page: Any, view: View) -> tuple[list[dict[str, Any]], str | None]:
    """The page's text lines as boxes, and the direction its text runs in (``None`` without text)."""
    textpage = page.get_textpage()
    try:
        address = int(ctypes.cast(textpage.raw, ctypes.c_void_p).value or 0)
        return _native.pdf_lines(_text_functions(), address, view, _bmp_facts(), _astral_facts)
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
    pdfium_c = _pdfium()[1]
    m = pdfium_c.FS_MATRIX()
    if not pdfium_c.FPDFPageObj_GetMatrix(obj, m):
        return _IDENTITY
    return (m.a, m.b, m.c, m.d, m.e, m.f)


def _bounds(obj: Any, outer: Matrix) -> tuple[float, float, float, float] | None:
    # The object's bounds in page space, through the matrices of the forms that hold it.
    pdfium_c = _pdfium()[1]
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
    pdfium_c = _pdfium()[1]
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


def _pictures(page: Any, view: View) -> tuple[tuple[float, float], list[dict[str, Any]]]:
    """The size of the page as displayed, and its pictures as boxes on it."""
    size, placed = _native.pdf_place(view, list(_images(page.raw, False, _IDENTITY)))
    return size, [{"bbox": box, "label": "Picture"} for box in placed]


# --- pages ---------------------------------------------------------------


def read_page(page: Any, direction: str | None = None) -> dict[str, Any]:
    """One pypdfium2 page as a quorlex page (without ``source`` and ``page``)."""
    view = _view(page)
    lines, found = _text_boxes(page, view)
    (width, height), pictures = _pictures(page, view)
    boxes = lines + pictures
    for k, box in enumerate(boxes):
        box["id"] = k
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
    pdfium = _pdfium()[0]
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
