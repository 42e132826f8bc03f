"""The quorlex JSON page format: one page, a list of pages, or JSON Lines.

A page is ``{"width": W, "height": H, "boxes": [{"id": 7, "bbox": [x1, y1,
x2, y2], "label": "Section-header"}, ...]}``. ``id`` defaults to the box's
index and ``label`` to ``"Regular"``; ``width`` and ``height`` may both be
left out (the page is then the extent of its boxes). A ``.json`` file holds
one page or a list of pages; a ``.jsonl`` file holds one page per line.
"""

from __future__ import annotations

import json
import os
from collections.abc import Iterator
from typing import Any

from . import coco
from ._errors import NOT_A_LAYOUT_FILE, LayoutError, content_kind
from .._page import PageProblem, check_page, type_name

Entry = tuple[int, dict[str, Any]] | LayoutError


def _text(path: str, data: bytes) -> str:
    try:
        return data.decode("utf-8-sig")
    except UnicodeDecodeError as exc:
        raise LayoutError(path, "not UTF-8 text", field=f"byte {exc.start}") from None


def _page_entry(path: str, index: int, raw: object) -> Entry:
    try:
        return index, check_page(raw)
    except PageProblem as exc:
        return LayoutError(path, exc.problem, page=index, field=exc.field)


def read_json(path: str | os.PathLike[str], data: bytes | None = None) -> Iterator[Entry]:
    """Pages of a ``.json`` file: one page, a list of pages, or COCO."""
    path = os.fspath(path)
    if data is None:
        with open(path, "rb") as file:
            data = file.read()
    try:
        document = json.loads(_text(path, data))
    except (LayoutError, json.JSONDecodeError) as exc:
        if content_kind(data) is None:  # not JSON that went wrong, but something else altogether
            yield LayoutError(path, NOT_A_LAYOUT_FILE)
        elif isinstance(exc, LayoutError):
            yield exc
        else:
            yield LayoutError(path, f"malformed JSON: {exc.msg}", field=f"line {exc.lineno}, column {exc.colno}")
        return
    except (RecursionError, ValueError) as exc:  # nesting or a number's digits beyond the parser's limits
        yield LayoutError(path, f"malformed JSON: {'nested too deeply' if isinstance(exc, RecursionError) else exc}")
        return
    if isinstance(document, dict) and coco.looks_like_coco(document):
        yield from coco.read_document(path, document)
    elif isinstance(document, dict):
        yield _page_entry(path, 0, document)
    elif isinstance(document, list):
        for index, raw in enumerate(document):
            yield _page_entry(path, index, raw)
    else:
        yield LayoutError(path, f"expected a page object or an array of pages, got {type_name(document)}")


def read_json_lines(path: str | os.PathLike[str]) -> Iterator[Entry]:
    """Pages of a JSON Lines file, one per non-blank line, read as they come."""
    path = os.fspath(path)
    index = 0
    with open(path, "rb") as file:
        for line_number, line in enumerate(file, start=1):
            if not line.strip():
                continue
            try:
                raw = json.loads(_text(path, line))
            except LayoutError as exc:
                yield LayoutError(path, exc.problem, page=index, field=f"line {line_number}")
            except json.JSONDecodeError as exc:
                yield LayoutError(
                    path, f"malformed JSON: {exc.msg}", page=index,
                    field=f"line {line_number}, column {exc.colno}",
                )
            except (RecursionError, ValueError) as exc:
                problem = "nested too deeply" if isinstance(exc, RecursionError) else str(exc)
                yield LayoutError(path, f"malformed JSON: {problem}", page=index, field=f"line {line_number}")
            else:
                entry = _page_entry(path, index, raw)
                if isinstance(entry, LayoutError):
                    entry.field = f"line {line_number}" + (f", {entry.field}" if entry.field else "")
                yield entry
            index += 1
