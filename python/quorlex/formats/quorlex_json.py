"""The quorlex JSON page format: one page, a list of pages, or JSON Lines.

A page is ``{"width": W, "height": H, "boxes": [{"id": 7, "bbox": [x1, y1,
x2, y2], "label": "Section-header"}, ...]}``. ``id`` defaults to the box's
index and ``label`` to ``"Regular"``; ``width`` and ``height`` may both be
left out (the page is then the extent of its boxes). A ``.json`` file holds
one page or a list of pages; a ``.jsonl`` file holds one page per line.

Other JSON is told apart by the keys that mark it: COCO annotations
(``images`` and ``annotations``, :mod:`.coco`), COCO results lists and
OmniDocBench-style pages (:mod:`.detections`). JSON of none of these shapes
is one error that says what it found and which shapes are read.
"""

from __future__ import annotations

import itertools
import json
import os
from collections.abc import Iterator
from typing import Any

from . import coco, detections
from ._errors import NOT_A_LAYOUT_FILE, LayoutError, content_kind
from .._page import PageProblem, check_page, type_name

Entry = tuple[int, dict[str, Any]] | LayoutError

#: What a JSON file of none of the shapes below is, and the shapes, each by the keys that mark it.
UNKNOWN_JSON = "not a known layout JSON"
KNOWN_JSON_SHAPES = ('expected quorlex pages ({"boxes": [...]}), COCO annotations ({"images", "annotations"}), '
                     'COCO results ([{"image_id", "category_id", "bbox"}, ...]) or OmniDocBench pages '
                     '({"layout_dets"})')


def _text(path: str, data: bytes) -> str:
    try:
        return data.decode("utf-8-sig")
    except UnicodeDecodeError as exc:
        raise LayoutError(path, "not UTF-8 text", field=f"byte {exc.start}") from None


def _page_entry(path: str, index: int, raw: object, options: detections.DetectionOptions | None = None) -> Entry:
    try:
        if detections.is_omnidocbench_page(raw):  # as a line of JSON Lines
            assert isinstance(raw, dict)
            return index, detections.omnidocbench_page(raw, options or detections.DetectionOptions())
        return index, check_page(raw)
    except PageProblem as exc:
        return LayoutError(path, exc.problem, page=index, field=exc.field)


def parse_json(path: str, data: bytes) -> Any:
    """The JSON value of a file's content; raises :class:`LayoutError` naming what is wrong."""
    try:
        return json.loads(_text(path, data))
    except (LayoutError, json.JSONDecodeError) as exc:
        if content_kind(data) is None:  # not JSON that went wrong, but something else altogether
            raise LayoutError(path, NOT_A_LAYOUT_FILE) from None
        if isinstance(exc, LayoutError):
            raise
        raise LayoutError(path, f"malformed JSON: {exc.msg}", field=f"line {exc.lineno}, column {exc.colno}") from None
    except (RecursionError, ValueError) as exc:  # nesting or a number's digits beyond the parser's limits
        problem = "nested too deeply" if isinstance(exc, RecursionError) else str(exc)
        raise LayoutError(path, f"malformed JSON: {problem}") from None


def _item_shape(item: object) -> str | None:
    """Which shape an object of a JSON array belongs to, by the keys that mark it, if any."""
    if not isinstance(item, dict):
        return None
    if "boxes" in item:
        return "pages"
    if detections.is_omnidocbench_page(item):
        return "omnidocbench"
    if detections.is_detection(item):
        return "results"
    return None


def _shape(document: object) -> str | None:
    """The shape of a JSON document: "coco", "results", "omnidocbench", "pages", or None for none of them."""
    if isinstance(document, dict):
        if coco.looks_like_coco(document):
            return "coco"
        return _item_shape(document)
    if isinstance(document, list):
        if not document:
            return "pages"
        # the first object that shows its shape decides (the others are pages of it, good or bad)
        return next(filter(None, map(_item_shape, document)), None)
    return None


def _described(value: object, outer: bool = True) -> str:
    """A JSON value as the message about an unknown shape shows it: its type, an object's first keys,
    an array's first item."""
    if isinstance(value, dict):
        if not value:
            return "an empty object"
        keys = ", ".join(json.dumps(key) for key in itertools.islice(value, 6))
        return f"an object with {keys}{', ...' if len(value) > 6 else ''}"
    if isinstance(value, list):
        return "an array" + (f" whose first item is {_described(value[0], False)}" if value and outer else "")
    kind = type_name(value)
    return f"{'an' if kind[0] in 'aeiou' else 'a'} {kind}"


def read_json(
    path: str | os.PathLike[str], data: bytes | None = None, *, options: detections.DetectionOptions | None = None,
) -> Iterator[Entry]:
    """Pages of a ``.json`` file: one page or a list of pages, COCO annotations or results, OmniDocBench pages.

    ``options`` (categories, a minimum score) apply to detections.
    """
    path = os.fspath(path)
    if data is None:
        with open(path, "rb") as file:
            data = file.read()
    try:
        document = parse_json(path, data)
    except LayoutError as exc:
        yield exc
        return
    options = options or detections.DetectionOptions()
    shape = _shape(document)
    if shape == "coco":
        yield from coco.read_document(path, document, options.min_score)
    elif shape in ("results", "omnidocbench"):  # a list, or one detection or page alone
        read = detections.read_results if shape == "results" else detections.read_omnidocbench
        yield from read(path, document if isinstance(document, list) else [document], options)
    elif shape == "pages" and isinstance(document, dict):
        yield _page_entry(path, 0, document)
    elif shape == "pages" and isinstance(document, list):
        for index, raw in enumerate(document):
            yield _page_entry(path, index, raw)
    else:
        yield LayoutError(path, f"{UNKNOWN_JSON}: {_described(document)}; {KNOWN_JSON_SHAPES}")


def read_json_lines(
    path: str | os.PathLike[str], *, options: detections.DetectionOptions | None = None,
) -> Iterator[Entry]:
    """Pages of a JSON Lines file, one per non-blank line, read as they come.

    A line is a quorlex page or an OmniDocBench-style page (read with ``options``).
    """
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
                entry = _page_entry(path, index, raw, options)
                if isinstance(entry, LayoutError):
                    entry.field = f"line {line_number}" + (f", {entry.field}" if entry.field else "")
                yield entry
            index += 1
