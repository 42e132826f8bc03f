"""Validation of one page in the quorlex page format.

A page is a dict ``{"width": W, "height": H, "boxes": [box, ...]}`` and a
box is ``{"id": ID, "bbox": [x1, y1, x2, y2], "label": NAME}``. The readers
of every format hand their pages to :func:`check_page`, which returns a
normalised copy: coordinates as floats, ``id`` defaulting to the box's index,
``label`` to ``"Regular"``, and any other keys kept as they were.
"""

from __future__ import annotations

import math
from typing import Any

DEFAULT_LABEL = "Regular"


class PageProblem(Exception):
    """A problem in one page: what is wrong, and the field where it is."""

    def __init__(self, problem: str, field: str | None = None) -> None:
        super().__init__(problem, field)
        self.problem = problem
        self.field = field


def type_name(value: object) -> str:
    """The JSON name of a value's type, for messages."""
    if value is None:
        return "null"
    if isinstance(value, bool):
        return "boolean"
    if isinstance(value, (int, float)):
        return "number"
    if isinstance(value, str):
        return "string"
    if isinstance(value, (list, tuple)):
        return "array"
    if isinstance(value, dict):
        return "object"
    return type(value).__name__


def finite_number(value: object, field: str) -> float:
    """``value`` as a float, if it is a finite JSON number."""
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise PageProblem(f"expected a number, got {type_name(value)}", field)
    number = float(value)
    if not math.isfinite(number):
        raise PageProblem(f"expected a finite number, got {value!r}", field)
    return number


def page_size(width: object, height: object) -> tuple[float | None, float | None]:
    """Checked page width and height; both absent means 'the boxes' extent'."""
    if width is None and height is None:
        return None, None
    if width is None:
        raise PageProblem("height is given without width", "width")
    if height is None:
        raise PageProblem("width is given without height", "height")
    w = finite_number(width, "width")
    h = finite_number(height, "height")
    if w <= 0:
        raise PageProblem(f"must be positive, got {width!r}", "width")
    if h <= 0:
        raise PageProblem(f"must be positive, got {height!r}", "height")
    return w, h


def check_bbox(value: object, field: str) -> list[float]:
    """A checked ``[x1, y1, x2, y2]`` of finite numbers."""
    if not isinstance(value, (list, tuple)):
        raise PageProblem(f"expected an array of 4 numbers, got {type_name(value)}", field)
    if len(value) != 4:
        raise PageProblem(f"expected 4 numbers, got {len(value)}", field)
    return [finite_number(v, f"{field}[{i}]") for i, v in enumerate(value)]


def check_id(value: object, field: str) -> int | str:
    """A checked box id: a non-negative integer or a non-empty string."""
    if isinstance(value, bool) or not isinstance(value, (int, str)):
        raise PageProblem(f"expected an integer or a string, got {type_name(value)}", field)
    if isinstance(value, int) and value < 0:
        raise PageProblem(f"must not be negative, got {value}", field)
    if isinstance(value, str) and not value:
        raise PageProblem("must not be empty", field)
    return value


def check_page(page: object) -> dict[str, Any]:
    """A normalised copy of ``page``; raises :class:`PageProblem`."""
    if not isinstance(page, dict):
        raise PageProblem(f"a page must be an object, got {type_name(page)}")
    width, height = page_size(page.get("width"), page.get("height"))
    if "boxes" not in page:
        raise PageProblem("missing", "boxes")
    raw_boxes = page["boxes"]
    if not isinstance(raw_boxes, list):
        raise PageProblem(f"expected an array, got {type_name(raw_boxes)}", "boxes")
    boxes: list[dict[str, Any]] = []
    seen: dict[int | str, int] = {}
    for index, raw in enumerate(raw_boxes):
        where = f"boxes[{index}]"
        if not isinstance(raw, dict):
            raise PageProblem(f"a box must be an object, got {type_name(raw)}", where)
        if "bbox" not in raw:
            raise PageProblem("missing", f"{where}.bbox")
        bbox = check_bbox(raw["bbox"], f"{where}.bbox")
        box_id = check_id(raw["id"], f"{where}.id") if "id" in raw else index
        if box_id in seen:
            raise PageProblem(f"duplicate id {box_id!r} (first at boxes[{seen[box_id]}])", f"{where}.id")
        seen[box_id] = index
        label = raw.get("label", DEFAULT_LABEL)
        if not isinstance(label, str):
            raise PageProblem(f"expected a string, got {type_name(label)}", f"{where}.label")
        boxes.append({**raw, "id": box_id, "bbox": bbox, "label": label})
    return {**page, "width": width, "height": height, "boxes": boxes}
