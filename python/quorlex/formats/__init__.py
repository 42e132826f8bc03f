"""Readers of layout files: quorlex JSON and JSON Lines, COCO, PAGE-XML, ALTO, hOCR, PDF.

:func:`load_pages` reads any of them and yields pages in the quorlex page
format (see :mod:`quorlex.formats.quorlex_json`). Readers stream: a JSON
Lines file is read a line at a time, a PDF a page at a time, and a bad page
is reported without losing the pages around it.
"""

from __future__ import annotations

import json
import math
import os
from collections.abc import Callable, Container, Iterable, Iterator, Mapping
from typing import Any

from . import alto, coco, detections, hocr, page_xml, pdf, quorlex_json
from ._errors import NOT_A_LAYOUT_FILE, LayoutError, content_kind

__all__ = ["LayoutError", "load_pages", "read_entries", "page_count", "layout_files", "LAYOUT_SUFFIXES", "content_kind",
           "NOT_A_LAYOUT_FILE", "LEVELS", "nesting"]

Entry = tuple[int, dict[str, Any]] | LayoutError


def _markup_reader(path: str, head: bytes) -> Callable[[str, str], Iterator[Entry]]:
    # XML or HTML by its root element: HTML holding ocr_page elements (or named as HTML) is hOCR,
    # <alto> is ALTO, anything else is read as PAGE-XML (which tells what it is not).
    if hocr.root_element(head) == "html" and (
            b"ocr_page" in head or os.path.splitext(path)[1].lower() in hocr.SUFFIXES):
        return hocr.read_hocr
    root = alto.root_element(path)
    if root is not None and root[1] == "alto":
        return alto.read_alto
    return page_xml.read_page_xml


def _read_markup(path: str, level: str = "region") -> Iterator[Entry]:
    with open(path, "rb") as file:
        head = file.read(hocr.HEAD_SIZE)
    yield from _markup_reader(path, head)(path, level)


#: File name suffixes that a directory search picks up, and their readers.
_READERS: dict[str, Callable[..., Iterator[Entry]]] = {
    ".json": quorlex_json.read_json,
    ".jsonl": quorlex_json.read_json_lines,
    ".ndjson": quorlex_json.read_json_lines,
    ".xml": _read_markup,
    ".hocr": hocr.read_hocr,
    ".pdf": pdf.read_pdf,
}
LAYOUT_SUFFIXES = tuple(_READERS)


#: The readers of formats that hold their boxes at one level (JSON); every other reader but the
#: PDF's takes a level as its second argument (the XML formats: regions, lines, words).
_ONE_LEVEL: tuple[Callable[..., Iterator[Entry]], ...] = (quorlex_json.read_json, quorlex_json.read_json_lines)
#: The levels a layout file can be read at (see :func:`load_pages`).
LEVELS = page_xml.LEVELS


def _sniffed(path: str, options: detections.DetectionOptions, level: str = "region") -> Iterator[Entry]:
    # A file named on the command line with another suffix: decide by content.
    with open(path, "rb") as file:
        data = file.read()
    kind = content_kind(data)
    if kind is None:
        yield LayoutError(path, NOT_A_LAYOUT_FILE)
        return
    if kind == "xml":
        yield from _markup_reader(path, data[:hocr.HEAD_SIZE])(path, level)
        return
    if level != "region":
        yield LayoutError(path, _one_level(level, "a JSON file"))
        return
    try:
        json.loads(data)
    except json.JSONDecodeError as exc:
        if exc.msg == "Extra data":  # more than one JSON value: one page per line
            yield from quorlex_json.read_json_lines(path, options=options)
            return
    except (ValueError, RecursionError):
        pass  # reading it as JSON reports the problem
    yield from quorlex_json.read_json(path, data, options=options)


def os_problem(exc: OSError) -> str:
    """What an `OSError` met reading a file says, in the words of the readers' messages."""
    if isinstance(exc, FileNotFoundError):
        return "no such file"
    if isinstance(exc, IsADirectoryError):
        return "is a directory"
    if isinstance(exc, PermissionError):
        return "permission denied"
    return exc.strerror or str(exc)


def _is_pdf_file(path: str) -> bool:
    # By the file's first bytes, for a name without the .pdf suffix.
    if os.path.isdir(path):
        return False
    with open(path, "rb") as file:
        return pdf.is_pdf(file.read(1024))


def _chosen(entries: Iterator[Entry], pages: Container[int] | None, direction: str | None,
            nested: list[str]) -> Iterator[Entry]:
    # The pages numbered in ``pages`` (from 1), each with ``direction`` when one is given and
    # the nesting of its boxes when they nest.
    for entry in entries:
        if isinstance(entry, LayoutError):
            if pages is None or entry.page is None or entry.page + 1 in pages:
                yield entry
            continue
        if pages is not None and entry[0] + 1 not in pages:
            continue
        if direction is not None:
            entry[1]["direction"] = direction
        if nested:
            entry[1]["nesting"] = nested
        yield entry


def _min_score(value: object) -> float | None:
    """A checked ``min_score``: a finite number, or None."""
    if value is None:
        return None
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise TypeError(f"min_score must be a number, not {type(value).__name__}")
    if not math.isfinite(value):
        raise ValueError(f"min_score must be a finite number, got {value!r}")
    return float(value)


def read_entries(
    path: str | os.PathLike[str],
    *,
    password: str | None = None,
    pages: Container[int] | None = None,
    direction: str | None = None,
    categories: str | os.PathLike[str] | Mapping[int | str, str] | detections.Categories | None = None,
    min_score: float | None = None,
    level: str = "region",
    within_regions: bool = False,
) -> Iterator[Entry]:
    """Every page of a layout file as ``(index, page)``, or a :class:`LayoutError`.

    The index counts the pages of the file from 0, bad ones included. A file
    that cannot be read at all gives a single error with ``page=None``.
    Nothing is raised for bad input, so one bad page never hides the rest.
    ``pages`` (numbers from 1, as PDF viewers count) picks pages;
    ``password`` opens an encrypted PDF; ``direction`` is set on every page
    (for a PDF, in place of the direction found from its text); ``level``,
    ``within_regions``, ``categories`` and ``min_score`` are those of :func:`load_pages`.
    """
    path = os.fspath(path)
    if direction is not None and direction not in pdf.DIRECTIONS:
        raise ValueError(f"direction must be one of {', '.join(pdf.DIRECTIONS)}, got {direction!r}")
    options = detections.DetectionOptions(detections.Categories.of(categories), _min_score(min_score))
    nested = nesting(page_xml.check_level(level), within_regions)
    reader = _READERS.get(os.path.splitext(path)[1].lower())
    try:
        if reader is pdf.read_pdf or (reader is None and _is_pdf_file(path)):
            if level != "region":
                yield LayoutError(path, _one_level(level, "a PDF"))
                return
            yield from pdf.read_pdf(path, password=password, pages=pages, direction=direction)
        elif reader in _ONE_LEVEL:
            if level != "region":
                yield LayoutError(path, _one_level(level, "a JSON file"))
                return
            yield from _chosen(reader(path, options=options), pages, direction, [])
        elif reader is None:
            yield from _chosen(_sniffed(path, options, level), pages, direction, nested)
        else:
            yield from _chosen(reader(path, level), pages, direction, nested)
    except OSError as exc:
        yield LayoutError(path, os_problem(exc))


def nesting(level: str, within_regions: bool) -> list[str]:
    """How the boxes of a page read at ``level`` nest (see :mod:`quorlex._nested`)."""
    if not isinstance(within_regions, bool):
        raise TypeError(f"within_regions: expected a bool, got {type(within_regions).__name__}")
    if within_regions and level == "region":
        raise ValueError("within_regions: reads lines or words within their regions: give level='line' or 'word'")
    return (["region"] if within_regions else []) + (["line"] if level == "word" else [])


def _one_level(level: str, what: str) -> str:
    # Only the XML formats hold boxes at more than one level: asking for the lines of a JSON
    # file or a PDF (whose boxes are its lines already) is a mistake to report, not to ignore.
    return f"level {level} is for PAGE-XML, ALTO and hOCR files; {what} holds its boxes at one level"


def load_pages(
    path: str | os.PathLike[str],
    *,
    on_error: Callable[[LayoutError], object] | None = None,
    password: str | None = None,
    pages: Container[int] | None = None,
    direction: str | None = None,
    categories: str | os.PathLike[str] | Mapping[int | str, str] | detections.Categories | None = None,
    min_score: float | None = None,
    level: str = "region",
    within_regions: bool = False,
) -> Iterator[dict[str, Any]]:
    """Yield the pages of a layout file in the quorlex page format.

    Parameters
    ----------
    path : str or os.PathLike
        A quorlex JSON file (``.json``: one page or a list of pages), a JSON
        Lines file (``.jsonl``, ``.ndjson``: one page per line), a COCO-style
        detection JSON file (``.json`` with ``images`` and ``annotations``:
        one page per image), a COCO results list (``.json``, a list of
        ``{"image_id", "category_id", "bbox", "score"}``: one page per
        image), OmniDocBench-style JSON (``.json`` or ``.jsonl`` pages with
        ``layout_dets``), a PAGE-XML file (``.xml``, 2013 or 2019
        schema: one page), an ALTO file (``.xml`` whose root element is
        ``alto``, versions 2 to 4: one page per ``Page``, its blocks as
        boxes, see :mod:`quorlex.formats.alto`), an hOCR file (``.hocr``, or HTML by
        its content: one page per ``ocr_page``, its blocks as boxes) or a PDF
        file (``.pdf``: one page per PDF page,
        its text lines and pictures as boxes, read a page at a time). Other
        names are recognised by their content.
    on_error : callable, optional
        Called with a :class:`LayoutError` for each bad page (or unreadable
        file), after which reading goes on. By default the error is raised.
    password : str, optional
        The password of an encrypted PDF.
    pages : container of int, optional
        The pages to read, numbered from 1 as PDF viewers number them (the
        first page of any file is 1); numbers beyond the file's pages are
        ignored. By default every page.
    direction : {"ltr", "rtl", "ttb"}, optional
        Set as every page's ``"direction"``, in place of the one the file
        gives or, for a PDF, the one found from the page's text.
    level : {"region", "line", "word"}
        The boxes of an XML file (PAGE-XML, ALTO, hOCR): its regions
        (blocks), its text lines, or its words. Below regions, a region
        without lines (a picture, a separator) stays one box, and each box
        names its region (``"region"``: the region's id) and a word its line
        (``"line"``). Words are always read within their lines (the page
        says so in ``"nesting"``); lines are ordered freely across the page,
        the automatic ordering making blocks of them itself. JSON files and
        PDFs hold their boxes at one level: another level than
        ``"region"`` is an error for them.
    within_regions : bool
        Below regions, read the lines (or words) of each region together, as
        the file groups them: the regions are ordered, then the lines within
        each (``"nesting"`` starts with ``"region"``).

    categories : str, os.PathLike or mapping, optional
        What names the classes of a COCO results list: the path of a COCO
        annotation file (its ``categories``, and its ``images`` for the
        pages' sizes and file names), or a mapping of class ids to names.
        Without it a detection's label is its class id as a string
        (``"3"``) and a page is the extent of its boxes.
    min_score : float, optional
        Detections (COCO results and annotations, OmniDocBench entries)
        whose ``score`` is below it are left out; by default all are kept.

    Yields
    ------
    dict
        ``{"width": W, "height": H, "boxes": [{"id": ..., "bbox": [x1, y1,
        x2, y2], "label": ...}, ...]}`` with floats for coordinates; ``id``
        defaults to the box's index and ``label`` to ``"Regular"``; other
        keys of the file are kept. A PDF page also has ``"source"`` (the
        path), ``"page"`` (its number, from 1) and, when it has text,
        ``"direction"``; its boxes are text lines (``"label": "TextLine"``
        with their ``"text"``; running heads and feet, page numbers and
        footnotes and watermarks are labelled ``"Page-header"``,
        ``"Page-footer"``, ``"page-number"``, ``"Footnote"`` and
        ``"Watermark"``) and pictures (``"label":
        "Picture"``), in PDF points with y downward on the page as displayed
        (rotated upright).

    Raises
    ------
    LayoutError
        For a missing, unreadable or malformed file or page (unless
        ``on_error`` is given); its message names the file, the page and
        the field. A damaged or empty PDF, or an encrypted one without the
        right password, is one error for the whole file. Raised also
        (whatever ``on_error``) for a ``categories`` file that cannot be read.
    ValueError, TypeError
        An unknown ``level`` or ``direction``; ``within_regions`` at region
        level; ``categories`` or ``min_score`` of the wrong type.

    Examples
    --------
    >>> for page in quorlex.load_pages("examples/pages/two_column_article.json"):
    ...     print(quorlex.order(page["boxes"], page=(page["width"], page["height"])))
    >>> for page in quorlex.load_pages("paper.pdf", pages={1, 2}):
    ...     print(page["page"], [box["text"] for box in page["boxes"] if box["label"] == "TextLine"][:3])
    """
    for entry in read_entries(path, password=password, pages=pages, direction=direction, level=level,
                              within_regions=within_regions, categories=categories, min_score=min_score):
        if isinstance(entry, LayoutError):
            if on_error is None:
                raise entry
            on_error(entry)
        else:
            yield entry[1]


def page_count(path: str | os.PathLike[str], *, password: str | None = None) -> int:
    """How many pages a layout file has, bad ones included (a PDF's are counted without reading them)."""
    path = os.fspath(path)
    try:
        if os.path.splitext(path)[1].lower() == ".pdf" or _is_pdf_file(path):
            return pdf.page_count(path, password)
    except OSError:
        return 0
    return sum(1 for entry in read_entries(path) if not isinstance(entry, LayoutError) or entry.page is not None)


def layout_files(paths: Iterable[str | os.PathLike[str]]) -> Iterator[str]:
    """The files named by ``paths``: files as given, directories searched recursively.

    A directory contributes its files with a layout suffix (``.json``,
    ``.jsonl``, ``.ndjson``, ``.xml``, ``.hocr``, ``.pdf``) in sorted path order; hidden files and
    directories are skipped. A path that does not exist is passed through so
    that reading it reports the problem.
    """
    for path in paths:
        path = os.fspath(path)
        if not os.path.isdir(path):
            yield path
            continue
        found = []
        for root, dirs, files in os.walk(path):
            dirs[:] = [d for d in dirs if not d.startswith(".")]
            for name in files:
                if not name.startswith(".") and os.path.splitext(name)[1].lower() in _READERS:
                    found.append(os.path.join(root, name))
        yield from sorted(found)
