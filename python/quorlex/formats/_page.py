"""Validation of one page in the quorlex page format.

A page is a dict ``{"width": W, "height": H, "boxes": [box, ...]}`` and a
box is ``{"id": ID, "bbox": [x1, y1, x2, y2], "label": NAME}``. The readers
of every format hand their pages to :func:`check_page`, which normalises
it in place: coordinates as floats, ``id`` defaulting to the box's index,
``label`` to ``"Regular"``, and any other keys kept as they were.
"""

from __future__ import annotations

import math
from typing import Any

DEFAULT_LABEL = "Regular"
#: The engines read coordinates as 32-bit floats: a number whose magnitude is
#: at least this (halfway between the largest 32-bit float and 2**128)
#: would round to an infinity there, so files may not hold it.
FLOAT32_LIMIT = float(2**128 - 2**103)
# JSON numbers as the parser gives them (bool, a subclass of int, is left out).
_NUMBER_TYPES = frozenset((int, float))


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


def in_float32_range(number: float, shown: str, field: str) -> float:
    """``number`` if it is finite as a 32-bit float; ``shown`` is how messages show it."""
    if not math.isfinite(number):
        raise PageProblem(f"expected a finite number, got {shown}", field)
    if not -FLOAT32_LIMIT < number < FLOAT32_LIMIT:
        raise PageProblem(f"expected a number within the 32-bit float range (below 3.4e38), got {shown}", field)
    return number


def finite_number(value: object, field: str) -> float:
    """``value`` as a float, if it is a JSON number finite as a 32-bit float."""
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise PageProblem(f"expected a number, got {type_name(value)}", field)
    try:
        number = float(value)
    except OverflowError:
        raise PageProblem("expected a finite number, got an integer too large", field) from None
    return in_float32_range(number, repr(value), field)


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


def _checked_box(raw: object, index: int) -> dict[str, Any]:
    # Full checks of one box, naming the first problem.
    where = f"boxes[{index}]"
    if not isinstance(raw, dict):
        raise PageProblem(f"a box must be an object, got {type_name(raw)}", where)
    if "bbox" not in raw:
        raise PageProblem("missing", f"{where}.bbox")
    raw["bbox"] = check_bbox(raw["bbox"], f"{where}.bbox")
    raw["id"] = check_id(raw["id"], f"{where}.id") if "id" in raw else index
    label = raw.setdefault("label", DEFAULT_LABEL)
    if not isinstance(label, str):
        raise PageProblem(f"expected a string, got {type_name(label)}", f"{where}.label")
    return raw


def check_page(page: object) -> dict[str, Any]:
    """``page`` normalised in place (readers own their pages); raises :class:`PageProblem`.

    Most boxes take a fast path of exact type tests; anything unusual goes
    through the full checks, which name the first problem.
    """
    if not isinstance(page, dict):
        raise PageProblem(f"a page must be an object, got {type_name(page)}")
    page["width"], page["height"] = page_size(page.get("width"), page.get("height"))
    if "boxes" not in page:
        raise PageProblem('no "boxes" list')
    boxes = page["boxes"]
    if not isinstance(boxes, list):
        raise PageProblem(f"expected an array, got {type_name(boxes)}", "boxes")
    seen: set[int | str] = set()
    limit = FLOAT32_LIMIT
    numbers = _NUMBER_TYPES
    for index, raw in enumerate(boxes):
        try:
            # The common case, tested with exact types and no message building.
            bbox = raw["bbox"]
            box_id = raw.get("id", index)
            x1, y1, x2, y2 = bbox
            fast = (
                type(bbox) is list
                and type(x1) in numbers and type(y1) in numbers and type(x2) in numbers and type(y2) in numbers
                # within the 32-bit range (NaN fails every comparison)
                and -limit < x1 < limit and -limit < y1 < limit and -limit < x2 < limit and -limit < y2 < limit
                and ((type(box_id) is int and box_id >= 0) or (type(box_id) is str and box_id != ""))
                and type(raw.setdefault("label", DEFAULT_LABEL)) is str
            )
        except (TypeError, KeyError, ValueError, AttributeError, OverflowError):
            fast = False  # not a dict, no bbox, not 4 values, or an integer too large for a float
        if fast:
            raw["bbox"] = [float(x1), float(y1), float(x2), float(y2)]
            raw["id"] = box_id
        else:
            box_id = _checked_box(raw, index)["id"]
        if box_id in seen:
            first = next(k for k, b in enumerate(boxes) if b["id"] == box_id)
            raise PageProblem(f"duplicate id {box_id!r} (first at boxes[{first}])", f"boxes[{index}].id")
        seen.add(box_id)
    return page
