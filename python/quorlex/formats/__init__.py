"""Readers of layout files: quorlex JSON and JSON Lines, COCO, PAGE-XML.

:func:`load_pages` reads any of them and yields pages in the quorlex page
format (see :mod:`quorlex.formats.quorlex_json`). Readers stream: a JSON
Lines file is read a line at a time, and a bad page is reported without
losing the pages around it.
"""

from __future__ import annotations

import json
import os
from collections.abc import Callable, Iterable, Iterator
from typing import Any

from . import coco, page_xml, quorlex_json
from ._errors import NOT_A_LAYOUT_FILE, LayoutError, content_kind

__all__ = ["LayoutError", "load_pages", "read_entries", "layout_files", "LAYOUT_SUFFIXES"]

Entry = tuple[int, dict[str, Any]] | LayoutError

#: File name suffixes that a directory search picks up, and their readers.
_READERS: dict[str, Callable[[str], Iterator[Entry]]] = {
    ".json": quorlex_json.read_json,
    ".jsonl": quorlex_json.read_json_lines,
    ".ndjson": quorlex_json.read_json_lines,
    ".xml": page_xml.read_page_xml,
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
        yield from page_xml.read_page_xml(path)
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


def read_entries(path: str | os.PathLike[str]) -> Iterator[Entry]:
    """Every page of a layout file as ``(index, page)``, or a :class:`LayoutError`.

    The index counts the pages of the file from 0, bad ones included. A file
    that cannot be read at all gives a single error with ``page=None``.
    Nothing is raised for bad input, so one bad page never hides the rest.
    """
    path = os.fspath(path)
    reader = _READERS.get(os.path.splitext(path)[1].lower(), _sniffed)
    try:
        yield from reader(path)
    except OSError as exc:
        yield LayoutError(path, _os_problem(exc))


def load_pages(
    path: str | os.PathLike[str],
    *,
    on_error: Callable[[LayoutError], object] | None = None,
) -> Iterator[dict[str, Any]]:
    """Yield the pages of a layout file in the quorlex page format.

    Parameters
    ----------
    path : str or os.PathLike
        A quorlex JSON file (``.json``: one page or a list of pages), a JSON
        Lines file (``.jsonl``, ``.ndjson``: one page per line), a COCO-style
        detection JSON file (``.json`` with ``images`` and ``annotations``:
        one page per image) or a PAGE-XML file (``.xml``, 2013 or 2019
        schema: one page). Other names are recognised by their content.
    on_error : callable, optional
        Called with a :class:`LayoutError` for each bad page (or unreadable
        file), after which reading goes on. By default the error is raised.

    Yields
    ------
    dict
        ``{"width": W, "height": H, "boxes": [{"id": ..., "bbox": [x1, y1,
        x2, y2], "label": ...}, ...]}`` with floats for coordinates; ``id``
        defaults to the box's index and ``label`` to ``"Regular"``; other
        keys of the file are kept.

    Raises
    ------
    LayoutError
        For a missing, unreadable or malformed file or page (unless
        ``on_error`` is given); its message names the file, the page and
        the field.

    Examples
    --------
    >>> for page in quorlex.load_pages("examples/pages/two_column_article.json"):
    ...     print(quorlex.order(page["boxes"], page=(page["width"], page["height"])))
    """
    for entry in read_entries(path):
        if isinstance(entry, LayoutError):
            if on_error is None:
                raise entry
            on_error(entry)
        else:
            yield entry[1]


def layout_files(paths: Iterable[str | os.PathLike[str]]) -> Iterator[str]:
    """The files named by ``paths``: files as given, directories searched recursively.

    A directory contributes its files with a layout suffix (``.json``,
    ``.jsonl``, ``.ndjson``, ``.xml``) in sorted path order; hidden files and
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
