"""PDF files: one page per PDF page, its text lines and pictures as boxes.

A page of a PDF becomes ``{"width": W, "height": H, "boxes": [...],
"source": PATH, "page": N}`` where ``N`` is the page's number as PDF
viewers show it (from 1). Coordinates are PDF points with y downward from
the top of the page as a viewer displays it: the box PDFium shows (the crop
box within the media box, either inherited from the page tree), turned by
the page's rotation, so rotated pages come out upright. Text off the page
is kept, its boxes past the page's edges, and counted in the page's
``"off_page"`` (:data:`OFF_PAGE`).

The boxes are the page's text lines, ``{"id": K, "bbox": [...], "label":
"TextLine", "text": "..."}`` (the label of the role ``line``, so that the
automatic ordering chains them into their paragraphs), then its images, ``{"id": K, "bbox": [...],
"label": "Picture"}``. A line whose letters (three or more) are all set in
a bold font also carries ``"bold": True`` (a heading at the size of the text,
which ``quorlex text`` makes a paragraph of its own). A slanted line in large letters across
the page is labelled ``"Watermark"`` (``formats.pdf_roles``). A text line is a run of characters on one baseline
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
error naming what to install (:data:`NEEDS_PYPDFIUM2`). Only its bindings
of PDFium's C functions are loaded (``pypdfium2_raw``), not the classes
around them, which a page would pay for in time and the command in
start-up; this module opens and closes documents and pages itself.
"""

from __future__ import annotations

import atexit
import ctypes
import functools
import os
import unicodedata
from collections.abc import Callable, Container, Iterable, Iterator
from typing import Any, TypeVar

from .. import _native
from ._errors import LayoutError
from .pdf_roles import mark_roles, mark_watermarks

Entry = tuple[int, dict[str, Any]] | LayoutError
T = TypeVar("T")

#: How every PDF file begins (within its first kilobyte, after any junk that viewers tolerate).
PDF_MAGIC = b"%PDF-"

DIRECTIONS = ("ltr", "rtl", "ttb")

#: The key of a page that has text off the page as displayed: how many of its lines hold such
#: characters (their boxes reach past the page's edges). Pages without any have no such key.
OFF_PAGE = "off_page"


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
def _pdfium() -> Any:
    """PDFium's C functions as pypdfium2 binds them, the library started; PdfProblem when pypdfium2 is missing."""
    try:
        import pypdfium2_raw  # type: ignore[import-untyped, import-not-found, unused-ignore]
    except ImportError:
        raise PdfProblem(NEEDS_PYPDFIUM2) from None
    # Started as pypdfium2 starts it (PDFium starts once: pypdfium2 imported later, to draw a
    # page, finds it started).
    config = pypdfium2_raw.FPDF_LIBRARY_CONFIG(version=2, m_pUserFontPaths=None, m_pIsolate=None,
                                               m_v8EmbedderSlot=0)
    pypdfium2_raw.FPDF_InitLibraryWithConfig(config)
    return pypdfium2_raw


def _address(handle: Any) -> int:
    # The address a PDFium handle (a ctypes pointer) holds, for the native module.
    return int(ctypes.cast(handle, ctypes.c_void_p).value or 0)


class _Document:
    """An open PDF document: its PDFium handle and page count; closed by `close` or when collected."""

    def __init__(self, raw: Any) -> None:
        self.raw = raw
        self.count = int(_pdfium().FPDF_GetPageCount(raw))

    def __len__(self) -> int:
        return self.count

    def page(self, index: int) -> Any:
        """The PDFium handle of page ``index`` (from 0), or None when PDFium cannot load it; close it
        with `close_page`."""
        page = _pdfium().FPDF_LoadPage(self.raw, index) if self.raw is not None else None
        return page or None

    def close(self) -> None:
        raw, self.raw = self.raw, None
        if raw is not None and not _exiting:
            _pdfium().FPDF_CloseDocument(raw)

    def __del__(self) -> None:
        self.close()


# Set as the interpreter exits: documents still open then (the one kept for the next share of a
# file) are left to go with the process. pypdfium2, loaded to draw a page, shuts PDFium down at
# exit, and a document closed after that would be closed in a library that is gone.
_exiting = False


@atexit.register
def _exit() -> None:
    global _exiting
    _exiting = True


def _close_page(page: Any) -> None:
    _pdfium().FPDF_ClosePage(page)


def _raw(page: Any) -> Any:
    # The PDFium handle of a page: the page itself, or the handle a pypdfium2 page holds.
    return getattr(page, "raw", page)


# --- opening -------------------------------------------------------------


def _open_problem(code: int, password: str | None) -> str:
    # The message for a document pdfium refuses to open, by its error code.
    pdfium_c = _pdfium()
    if code == pdfium_c.FPDF_ERR_PASSWORD:
        return "encrypted: wrong password" if password else "encrypted: needs a password (password=, --password)"
    if code == pdfium_c.FPDF_ERR_SECURITY:
        return "encrypted with an unsupported security handler"
    if code == pdfium_c.FPDF_ERR_FILE:
        return "cannot be opened"
    return "not a readable PDF (damaged, or not a PDF)"


def _open(path: str, password: str | None) -> _Document:
    # The document, or PdfProblem; OSError for a file that is not there.
    pdfium_c = _pdfium()
    if os.path.isdir(path):
        raise IsADirectoryError(path)
    with open(path, "rb"):  # the usual OSError for a missing or unreadable file
        pass
    if os.path.getsize(path) == 0:
        raise PdfProblem("an empty file")
    raw = pdfium_c.FPDF_LoadDocument(os.fsencode(path) + b"\0", None if password is None else password.encode("utf-8"))
    if not raw:
        raise PdfProblem(_open_problem(pdfium_c.FPDF_GetLastError(), password))
    document = _Document(raw)
    if len(document) < 1:
        document.close()
        raise PdfProblem("a PDF without pages")
    return document


# --- geometry ------------------------------------------------------------
#
# A page is displayed as its crop box (within its media box) turned by its
# rotation. The turning is done in C++ for characters and pictures alike
# (pdf_text::View, reached through quorlex._native); this side finds the
# box and the rotation.

#: The crop box and clockwise rotation of a page, as ``(left, bottom, right, top, rotation)``.
View = tuple[float, float, float, float, int]


def _view(page: Any) -> View:
    # The box PDFium itself shows the page as: the crop box within the media box, either of
    # them inherited from the page tree (pypdfium2's get_mediabox and get_cropbox read the
    # page's own entries only, and give US Letter for a box the page inherits), and the
    # rotation, inherited too. PDFium renders the page at this size.
    pdfium_c = _pdfium()
    page = _raw(page)
    box = pdfium_c.FS_RECTF()
    if not pdfium_c.FPDF_GetPageBoundingBox(page, box):
        raise PdfProblem("the page has no area (no media box)")
    left, right = sorted((box.left, box.right))
    bottom, top = sorted((box.bottom, box.top))
    if right <= left or top <= bottom:
        # A crop box that lies outside the media box leaves PDFium nothing to show: show the
        # media box, where the page's own one says what it is.
        ml, mb, mr, mt = ctypes.c_float(), ctypes.c_float(), ctypes.c_float(), ctypes.c_float()
        if pdfium_c.FPDFPage_GetMediaBox(page, ml, mb, mr, mt):
            left, right = sorted((ml.value, mr.value))
            bottom, top = sorted((mb.value, mt.value))
    if right <= left or top <= bottom:
        raise PdfProblem("the page has no area (empty media box, or a crop box outside it)")
    quarters = pdfium_c.FPDFPage_GetRotation(page)  # 0 to 3 clockwise, -1 for no page
    return left, bottom, right, top, max(quarters, 0) * 90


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
_DROPPED = _native.PDF_FACTS["dropped"]  # a control, surrogate or noncharacter
_RIGHT_TO_LEFT = _native.PDF_FACTS["right_to_left"]  # bidirectional class R or AL
_LEFT_TO_RIGHT = _native.PDF_FACTS["left_to_right"]  # bidirectional class L
_NUMBER = _native.PDF_FACTS["number"]  # bidirectional class EN or AN


# The blocks that Unicode sets aside for right-to-left scripts (Hebrew, Arabic, Syriac, ..., and
# their presentation forms). A code point there that this Python's tables do not assign yet is
# right-to-left by Unicode's own default, as a newer font may already use it; taken as neutral,
# it would break a right-to-left word, or a line, in two.
_RIGHT_TO_LEFT_BLOCKS = ((0x0590, 0x08FF), (0xFB1D, 0xFDCF), (0xFDF0, 0xFDFF), (0xFE70, 0xFEFF),
                         (0x10800, 0x10FFF), (0x1E800, 0x1EFFF))


def _in_right_to_left_block(code: int) -> bool:
    return any(first <= code <= last for first, last in _RIGHT_TO_LEFT_BLOCKS)


def _facts(code: int) -> int:
    """What Unicode says of ``code`` that the line builder needs, as bits.

    A private-use character counts as shown: PDFium reports one for a glyph
    of a font that says nothing of its meaning, and the glyph is there on
    the page, so the character is kept as it is. So is a code point that
    this Python's Unicode tables do not assign yet (a newer font may map a
    glyph to it). Controls, surrogates and noncharacters show nothing
    (PDFium itself uses U+FFFE to mark the hyphens it makes up).
    """
    ch = chr(code)
    facts = _SPACE if ch.isspace() else 0
    if unicodedata.category(ch) in ("Cc", "Cs") or 0xFDD0 <= code <= 0xFDEF or code & 0xFFFE == 0xFFFE:
        facts |= _DROPPED
    kind = unicodedata.bidirectional(ch)
    if kind in ("R", "AL") or (not kind and _in_right_to_left_block(code)):
        facts |= _RIGHT_TO_LEFT
    elif kind == "L":
        facts |= _LEFT_TO_RIGHT
    elif kind in ("EN", "AN"):
        facts |= _NUMBER
    return facts


# The facts of a code point, asked for once each as pages hold them: a page holds some dozens of
# the 65,536 code points of the Basic Multilingual Plane, and working them all out would take a
# good part of the command's start-up.
_astral_facts = functools.cache(_facts)


@functools.cache
def _bmp_facts() -> bytearray:
    """The facts of the code points below 0x10000 as far as they are known, ``PDF_UNKNOWN_FACTS``
    for the rest: the line builder asks `_astral_facts` for those that a page holds and fills them in."""
    return bytearray([_native.PDF_UNKNOWN_FACTS]) * 0x10000


@functools.cache
def _text_functions() -> tuple[int, int, int, int, int, int, int, int, int]:
    """The addresses of the PDFium functions that the line builder calls, from pypdfium2's bindings."""
    pdfium_c = _pdfium()
    functions = (pdfium_c.FPDFText_CountChars, pdfium_c.FPDFText_GetUnicode,
                 pdfium_c.FPDFText_IsGenerated, pdfium_c.FPDFText_GetLooseCharBox,
                 pdfium_c.FPDFText_GetMatrix, pdfium_c.FPDFText_GetTextObject, pdfium_c.FPDFTextObj_GetFont,
                 pdfium_c.FPDFFont_GetBaseFontName, pdfium_c.FPDFFont_GetFlags)
    a, b, c, d, e, f, g, h, i = (int(ctypes.cast(fn, ctypes.c_void_p).value or 0) for fn in functions)
    return a, b, c, d, e, f, g, h, i


def _text_boxes(page: Any, view: View) -> tuple[list[dict[str, Any]], str | None]:
    """The page's text lines as boxes, and the direction its text runs in (``None`` without text)."""
    pdfium_c = _pdfium()
    textpage = pdfium_c.FPDFText_LoadPage(_raw(page))
    if not textpage:
        raise PdfProblem("the page's text cannot be read")
    try:
        return _native.pdf_lines(_text_functions(), _address(textpage), view, _bmp_facts(), _astral_facts)
    finally:
        pdfium_c.FPDFText_ClosePage(textpage)


# --- pictures ------------------------------------------------------------


@functools.cache
def _object_functions() -> tuple[int, int, int, int, int, int, int]:
    """The addresses of the PDFium functions that walk a page's objects (for its images)."""
    pdfium_c = _pdfium()
    functions = (pdfium_c.FPDFPage_CountObjects, pdfium_c.FPDFPage_GetObject, pdfium_c.FPDFFormObj_CountObjects,
                 pdfium_c.FPDFFormObj_GetObject, pdfium_c.FPDFPageObj_GetType, pdfium_c.FPDFPageObj_GetMatrix,
                 pdfium_c.FPDFPageObj_GetBounds)
    a, b, c, d, e, f, g = (int(ctypes.cast(fn, ctypes.c_void_p).value or 0) for fn in functions)
    return a, b, c, d, e, f, g


def _pictures(page: Any, view: View) -> tuple[tuple[float, float], list[dict[str, Any]]]:
    """The size of the page as displayed, and its pictures as boxes on it."""
    # The page's objects (and those of the forms it holds) are walked in C++: a page holds many.
    address = _address(_raw(page))
    size, placed = _native.pdf_place(view, _native.pdf_images(_object_functions(), address))
    return size, [{"bbox": box, "label": "Picture"} for box in placed]


# --- pages ---------------------------------------------------------------


def _off_page(lines: list[dict[str, Any]], width: float, height: float) -> int:
    # How many lines hold characters off the page: only theirs reach past its edges, as the
    # line builder cuts the box of a character whose middle is on the page to the page.
    count = 0
    for box in lines:
        x1, y1, x2, y2 = box["bbox"]
        count += x1 < 0 or y1 < 0 or x2 > width or y2 > height
    return count


def read_page(page: Any, direction: str | None = None) -> dict[str, Any]:
    """One page (a PDFium page handle, or a pypdfium2 page) as a quorlex page (without ``source`` and ``page``)."""
    view = _view(page)
    lines, found = _text_boxes(page, view)
    (width, height), pictures = _pictures(page, view)
    off_page = _off_page(lines, width, height)
    boxes = lines + pictures
    for k, box in enumerate(boxes):
        box["id"] = k
    if (direction or found) != "ttb":
        # the watermarks first: the running heads and footnotes are found among the other boxes
        mark_roles(mark_watermarks(boxes, width, height), height, rtl=(direction or found) == "rtl")
    out: dict[str, Any] = {"width": width, "height": height, "boxes": boxes}
    if direction is not None or found is not None:
        out["direction"] = direction or found
    if off_page:
        out[OFF_PAGE] = off_page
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


#: A page that PDFium cannot load.
DAMAGED_PAGE = "the page cannot be read (damaged)"
#: Pages in a row that cannot be loaded before the reader looks further on for one that can.
FAILED_RUN = 64


def _damaged_from(count: int, first: int) -> str:
    # The problem of the pages from index `first` to the last, none of which can be loaded.
    return f"{count - first:,} of {count:,} pages cannot be read (damaged), from this one to the last"


def _loads(pdf: _Document, index: int) -> bool:
    # Whether PDFium can load page `index` (closed again at once).
    page = pdf.page(index)
    if page is None:
        return False
    _close_page(page)
    return True


def _loads_after(loads: Callable[[int], bool], index: int, count: int) -> int | None:
    """A page after ``index`` that loads, looked for at doubling distances and at the end, or None."""
    step = FAILED_RUN
    while index + step < count - 1:
        if loads(index + step):
            return index + step
        step *= 2
    return count - 1 if index < count - 1 and loads(count - 1) else None


def _outcomes(pdf: _Document, path: str, indices: Iterable[int], direction: str | None) -> Iterator[tuple[int, Entry | None]]:
    """Pages ``indices`` of an open document in turn, each with what reading it gives: the page, its
    error, or None when PDFium cannot load it."""
    for index in indices:
        page = pdf.page(index)
        if page is None:
            yield index, None
            continue
        try:
            raw = read_page(page, direction)
        except PdfProblem as exc:
            yield index, LayoutError(path, exc.problem, page=index)
            continue
        finally:
            _close_page(page)
        raw["source"] = path
        raw["page"] = index + 1
        # A page as check_page leaves it already: width and height positive floats, boxes
        # of 4 finite floats (those of text off the page reaching past its edges), ids
        # 0..n-1 and a label each (read_page).
        yield index, (index, raw)


def _accounted(path: str, count: int, outcomes: Iterable[tuple[int, T | None]],
               loads: Callable[[int], bool]) -> Iterator[T | LayoutError]:
    """What reading the picked pages gave, in page order, with the pages that cannot be loaded as errors.

    ``outcomes`` are the picked pages of a file of ``count`` pages in page
    order, each with what reading it gave or None; ``loads`` says whether a
    page further on can be loaded. How runs of failures are told, and where
    reading stops, is said in `read_pdf`.
    """
    held: list[LayoutError] = []  # the pages of the current run of failures, not yet reported
    loads_at = -1  # a page further on known to load
    for index, outcome in outcomes:
        if held and held[-1].page != index - 1:  # a gap in the pages picked ends a run
            yield from held
            held = []
        if outcome is None:
            held.append(LayoutError(path, DAMAGED_PAGE, page=index))
            if len(held) >= FAILED_RUN and index > loads_at:
                ahead = _loads_after(loads, index, count)
                if ahead is None:
                    first = held[0].page or 0
                    yield LayoutError(path, _damaged_from(count, first), page=first)
                    return
                loads_at = ahead
            continue
        yield from held
        held = []
        yield outcome
    if len(held) > 1 and held[-1].page == count - 1:  # a run to the end of the file: one error
        yield LayoutError(path, _damaged_from(count, held[0].page or 0), page=held[0].page)
    else:
        yield from held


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

    A page that cannot be loaded is one error. A file may claim far more
    pages than it holds (its page tree's /Count); so after `FAILED_RUN`
    pages in a row that cannot be loaded, pages further on are tried at
    doubling distances (64, 128, 256, ... pages on) and the last one: when
    none of them loads either, the rest of the file is taken as damaged,
    one error from the first page of the run on, and reading stops; when
    one loads, reading goes on page by page. The time spent so stays in
    proportion to the pages the file holds, not to the number it claims.
    A shorter run of failures that reaches the last page is one error too.
    """
    path = os.fspath(path)
    try:
        pdf = _open(path, password)
    except PdfProblem as exc:
        yield LayoutError(path, exc.problem)
        return
    try:
        count = len(pdf)
        numbers = range(1, count + 1) if pages is None else (n for n in range(1, count + 1) if n in pages)
        outcomes = _outcomes(pdf, path, (number - 1 for number in numbers), direction)
        entries: Iterator[Entry] = _accounted(path, count, outcomes, functools.partial(_loads, pdf))
        yield from entries
    finally:
        pdf.close()


# --- shares of a file's pages, read in other processes --------------------


@functools.lru_cache(maxsize=1)
def _kept_open(path: str, password: str | None, stamp: tuple[int, int, int], pid: int) -> _Document:
    # The document read_pdf_pages read last, kept open for the next share of the same file
    # (one at a time: the one it replaces is closed when it is collected). It is this process's
    # own: a worker forked from a process that holds one open shares that one's file offset with
    # its siblings, so it opens the file again.
    return _open(path, password)


def read_pdf_pages(
    path: str | os.PathLike[str],
    indices: Iterable[int],
    *,
    password: str | None = None,
    direction: str | None = None,
) -> Iterator[tuple[int, Entry | None]]:
    """Pages ``indices`` (from 0, in page order) of a PDF file, for a share of its pages.

    Each comes with what reading it gives, as `read_pdf` gives it: the page
    as ``(index, page)`` or its error; or None when PDFium cannot load the
    page, as `account_pdf_pages` then tells it, over the whole file. The
    file stays open for the next share of it, so that a process reading
    many shares of one long file opens it once (one file at a time).

    Raises
    ------
    PdfProblem, OSError
        When the file cannot be opened.
    """
    path = os.fspath(path)
    status = os.stat(path)
    pdf = _kept_open(path, password, (status.st_mtime_ns, status.st_size, status.st_ino), os.getpid())
    yield from _outcomes(pdf, path, indices, direction)


def account_pdf_pages(path: str | os.PathLike[str], count: int, outcomes: Iterable[tuple[int, T | None]], *,
                      password: str | None = None) -> Iterator[T | LayoutError]:
    """What `read_pdf_pages` gave for the picked pages of a file of ``count`` pages, as `read_pdf` gives it.

    ``outcomes`` are the pages in page order (shares put back together),
    each with its result or None. Pages that cannot be loaded become
    errors, and a run of them is told and ends the reading exactly as in
    `read_pdf`: the file is opened here only to try the pages further on
    after a long run.
    """
    path = os.fspath(path)
    opened: list[_Document] = []

    def loads(index: int) -> bool:
        if not opened:
            try:
                opened.append(_open(path, password))
            except (PdfProblem, OSError):
                return False  # gone meanwhile: nothing further on loads
        return _loads(opened[0], index)

    try:
        yield from _accounted(path, count, outcomes, loads)
    finally:
        for pdf in opened:
            pdf.close()
