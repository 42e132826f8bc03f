"""Readers of layout files: quorlex JSON and JSON Lines, COCO, PAGE-XML, hOCR, PDF.

:func:`load_pages` reads any of them and yields pages in the quorlex page
format (see :mod:`quorlex.formats.quorlex_json`). Readers stream: a JSON
Lines file is read a line at a time, a PDF a page at a time, and a bad page
is reported without losing the pages around it.
"""

from __future__ import annotations

import json
import os
from collections.abc import Callable, Container, Iterable, Iterator
from typing import Any

from . import coco, hocr, page_xml, pdf, quorlex_json
from ._errors import NOT_A_LAYOUT_FILE, LayoutError, content_kind

__all__ = ["LayoutError", "load_pages", "read_entries", "page_count", "layout_files", "LAYOUT_SUFFIXES", "content_kind",
           "NOT_A_LAYOUT_FILE"]

Entry = tuple[int, dict[str, Any]] | LayoutError


def _markup_reader(path: str, head: bytes) -> Callable[[str], Iterator[Entry]]:
    # XML or HTML by its root element: HTML holding ocr_page elements (or named as HTML) is hOCR.
    if hocr.root_element(head) == "html" and (
            b"ocr_page" in head or os.path.splitext(path)[1].lower() in hocr.SUFFIXES):
        return hocr.read_hocr
    return page_xml.read_page_xml


def _read_markup(path: str) -> Iterator[Entry]:
    with open(path, "rb") as file:
        head = file.read(hocr.HEAD_SIZE)
    yield from _markup_reader(path, head)(path)


#: File name suffixes that a directory search picks up, and their readers.
_READERS: dict[str, Callable[[str], Iterator[Entry]]] = {
    ".json": quorlex_json.read_json,
    ".jsonl": quorlex_json.read_json_lines,
    ".ndjson": quorlex_json.read_json_lines,
    ".xml": _read_markup,
    ".hocr": hocr.read_hocr,
    ".pdf": pdf.read_pdf,
}
LAYOUT_SUFFIXES = tuple(_READERS)


def _sniffed(path: str) -> Iterator[Entry]:
    # A file named on the command line with another suffix: decide by content.
    with open(path, "rb") as file:
        data = file.read()
    kind = content_kind(data)
    if kind is None:
        yield LayoutError(path, NOT_A_LAYOUT_FILE)
        return
    if kind == "xml":
        yield from _markup_reader(path, data[:hocr.HEAD_SIZE])(path)
        return
    try:
        json.loads(data)
    except json.JSONDecodeError as exc:
        if exc.msg == "Extra data":  # more than one JSON value: one page per line
            yield from quorlex_json.read_json_lines(path)
            return
    except (ValueError, RecursionError):
        pass  # reading it as JSON reports the problem
    yield from quorlex_json.read_json(path, data)


def _os_problem(exc: OSError) -> str:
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


def _chosen(entries: Iterator[Entry], pages: Container[int] | None, direction: str | None) -> Iterator[Entry]:
    # The pages numbered in ``pages`` (from 1), each with ``direction`` when one is given.
    for entry in entries:
        if isinstance(entry, LayoutError):
            if pages is None or entry.page is None or entry.page + 1 in pages:
                yield entry
            continue
        if pages is not None and entry[0] + 1 not in pages:
            continue
        if direction is not None:
            entry[1]["direction"] = direction
        yield entry


def read_entries(
    path: str | os.PathLike[str],
    *,
    password: str | None = None,
    pages: Container[int] | None = None,
    direction: str | None = None,
) -> Iterator[Entry]:
    """Every page of a layout file as ``(index, page)``, or a :class:`LayoutError`.

    The index counts the pages of the file from 0, bad ones included. A file
    that cannot be read at all gives a single error with ``page=None``.
    Nothing is raised for bad input, so one bad page never hides the rest.
    ``pages`` (numbers from 1, as PDF viewers count) picks pages;
    ``password`` opens an encrypted PDF; ``direction`` is set on every page
    (for a PDF, in place of the direction found from its text).
    """
    path = os.fspath(path)
    if direction is not None and direction not in pdf.DIRECTIONS:
        raise ValueError(f"direction must be one of {', '.join(pdf.DIRECTIONS)}, got {direction!r}")
    reader = _READERS.get(os.path.splitext(path)[1].lower())
    try:
        if reader is pdf.read_pdf or (reader is None and _is_pdf_file(path)):
            yield from pdf.read_pdf(path, password=password, pages=pages, direction=direction)
        else:
            yield from _chosen((reader or _sniffed)(path), pages, direction)
    except OSError as exc:
        yield LayoutError(path, _os_problem(exc))


def load_pages(
    path: str | os.PathLike[str],
    *,
    on_error: Callable[[LayoutError], object] | None = None,
    password: str | None = None,
    pages: Container[int] | None = None,
    direction: str | None = None,
) -> Iterator[dict[str, Any]]:
    """Yield the pages of a layout file in the quorlex page format.

    Parameters
    ----------
    path : str or os.PathLike
        A quorlex JSON file (``.json``: one page or a list of pages), a JSON
        Lines file (``.jsonl``, ``.ndjson``: one page per line), a COCO-style
        detection JSON file (``.json`` with ``images`` and ``annotations``:
        one page per image), a PAGE-XML file (``.xml``, 2013 or 2019
        schema: one page), an hOCR file (``.hocr``, or HTML by its content:
        one page per ``ocr_page``, its blocks as boxes) or a PDF file
        (``.pdf``: one page per PDF page,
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
        footnotes are labelled ``"Page-header"``, ``"Page-footer"``,
        ``"page-number"`` and ``"Footnote"``) and pictures (``"label":
        "Picture"``), in PDF points with y downward on the page as displayed
        (rotated upright).

    Raises
    ------
    LayoutError
        For a missing, unreadable or malformed file or page (unless
        ``on_error`` is given); its message names the file, the page and
        the field. A damaged or empty PDF, or an encrypted one without the
        right password, is one error for the whole file.

    Examples
    --------
    >>> for page in quorlex.load_pages("examples/pages/two_column_article.json"):
    ...     print(quorlex.order(page["boxes"], page=(page["width"], page["height"])))
    >>> for page in quorlex.load_pages("paper.pdf", pages={1, 2}):
    ...     print(page["page"], [box["text"] for box in page["boxes"] if box["label"] == "TextLine"][:3])
    """
    for entry in read_entries(path, password=password, pages=pages, direction=direction):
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
