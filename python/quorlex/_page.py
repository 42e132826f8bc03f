"""One page in the quorlex page format: its checks, and its parts as the ordering reads them.

A page is a dict ``{"width": W, "height": H, "boxes": [box, ...]}`` and a
box is ``{"id": ID, "bbox": [x1, y1, x2, y2], "label": NAME}``. Every reader
of a layout file hands its pages to :func:`check_page`, which normalises a
page in place: coordinates as floats, ``id`` defaulting to the box's index,
``label`` to :data:`DEFAULT_LABEL`, and any other keys kept as they were.
The batches and the text of pages take a page apart with
:func:`page_parts`, which checks it by the same rules, in the same words,
and leaves it unchanged. The rules and their messages stand here once.
"""

from __future__ import annotations

import itertools
import math
import numbers
import sys
from array import array
from collections.abc import Mapping, Sequence
from typing import TYPE_CHECKING, Any, NamedTuple, cast

from _quorlex_core import SemanticLabel

if TYPE_CHECKING:  # NumPy is imported where arrays are made, not with the package
    import numpy as np
    import numpy.typing as npt

__all__ = ["DEFAULT_LABEL", "FLOAT32_LIMIT", "PageParts", "PageProblem", "check_built_page", "check_page",
           "finite_number",
           "in_float32_range", "page_parts", "plain_page_parts", "type_name"]

#: The label of a box that gives none: plain text.
DEFAULT_LABEL = "Regular"
#: The engines read coordinates as 32-bit floats: a number whose magnitude is
#: at least this (halfway between the largest 32-bit float and 2**128)
#: would round to an infinity there, so pages may not hold it.
FLOAT32_LIMIT = float(2**128 - 2**103)
# JSON numbers as the parser gives them (bool, a subclass of int, is left out).
_NUMBER_TYPES = frozenset((int, float))
_NO_BOXES = 'no "boxes" list'


class PageProblem(Exception):
    """A problem in one page: what is wrong, and the field where it is.

    ``wrong_type`` tells a value of the wrong type (a `TypeError` to a
    caller of the Python API) from a wrong value (a `ValueError`).
    """

    def __init__(self, problem: str, field: str | None = None, *, wrong_type: bool = False) -> None:
        super().__init__(problem, field)
        self.problem = problem
        self.field = field
        self.wrong_type = wrong_type

    def as_error(self) -> TypeError | ValueError:
        """The problem as the Python API raises it: ``"problem (field)"``."""
        message = self.problem + (f" ({self.field})" if self.field else "")
        return TypeError(message) if self.wrong_type else ValueError(message)


def _numpy_type(name: str) -> type | None:
    # A NumPy type, if NumPy is loaded: a value of it can only be there if it is.
    numpy = sys.modules.get("numpy")
    found: type | None = None if numpy is None else getattr(numpy, name)
    return found


def _is_bool(value: object) -> bool:
    # A Python or NumPy bool, which is not taken for a number or an id.
    numpy_bool = _numpy_type("bool_")
    return isinstance(value, bool) or (numpy_bool is not None and isinstance(value, numpy_bool))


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
    """``value`` as a float, if it is a real number (not a bool) finite as a 32-bit float."""
    if _is_bool(value) or not isinstance(value, numbers.Real):
        raise PageProblem(f"expected a number, got {type_name(value)}", field, wrong_type=True)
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
    ndarray = _numpy_type("ndarray")
    if not (isinstance(value, (list, tuple)) or (ndarray is not None and isinstance(value, ndarray))):
        raise PageProblem(f"expected an array of 4 numbers, got {type_name(value)}", field, wrong_type=True)
    values = cast("Sequence[object]", value)
    if len(values) != 4:
        raise PageProblem(f"expected 4 numbers, got {len(values)}", field)
    return [finite_number(v, f"{field}[{i}]") for i, v in enumerate(values)]


def check_id(value: object, field: str) -> Any:
    """A checked box id: a non-negative integer or a non-empty string."""
    if _is_bool(value) or not isinstance(value, (numbers.Integral, str)):
        raise PageProblem(f"expected an integer or a string, got {type_name(value)}", field, wrong_type=True)
    if isinstance(value, numbers.Integral) and value < 0:
        raise PageProblem(f"must not be negative, got {value}", field)
    if isinstance(value, str) and not value:
        raise PageProblem("must not be empty", field)
    return value


def check_label(value: object, field: str) -> Any:
    """A checked box label: a label name (or, from Python, a `SemanticLabel`)."""
    if not isinstance(value, str) and type(value) is not SemanticLabel:
        raise PageProblem(f"expected a string, got {type_name(value)}", field, wrong_type=True)
    return value


def _box_fields(raw: object, index: int) -> tuple[list[float], Any, Any]:
    """The checked bbox, id and label of one box (defaults filled in), naming the first problem."""
    where = f"boxes[{index}]"
    if not isinstance(raw, Mapping):
        raise PageProblem(f"a box must be an object, got {type_name(raw)}", where, wrong_type=True)
    if "bbox" not in raw:
        raise PageProblem("missing", f"{where}.bbox")
    bbox = check_bbox(raw["bbox"], f"{where}.bbox")
    box_id = check_id(raw["id"], f"{where}.id") if "id" in raw else index
    return bbox, box_id, check_label(raw.get("label", DEFAULT_LABEL), f"{where}.label")


def _duplicate(ids: Sequence[Any], index: int) -> PageProblem:
    """The problem of ``ids[index]``, which an earlier box has already."""
    first = next(k for k, box_id in enumerate(ids) if box_id == ids[index])
    return PageProblem(f"duplicate id {ids[index]!r} (first at boxes[{first}])", f"boxes[{index}].id")


def _boxes_of(page: Mapping[str, Any]) -> object:
    if "boxes" not in page:
        raise PageProblem(_NO_BOXES)
    return page["boxes"]


def check_page(page: object) -> dict[str, Any]:
    """``page`` normalised in place (readers own their pages); raises :class:`PageProblem`.

    Most boxes take a fast path of exact type tests; anything unusual goes
    through the full checks, which name the first problem.
    """
    if not isinstance(page, dict):
        raise PageProblem(f"a page must be an object, got {type_name(page)}", wrong_type=True)
    page["width"], page["height"] = page_size(page.get("width"), page.get("height"))
    boxes = _boxes_of(page)
    if not isinstance(boxes, list):
        raise PageProblem(f"expected an array, got {type_name(boxes)}", "boxes", wrong_type=True)
    seen: set[Any] = set()
    limit = FLOAT32_LIMIT
    numbers_ = _NUMBER_TYPES
    ids: list[Any] = []
    for index, raw in enumerate(boxes):
        try:
            # The common case, tested with exact types and no message building.
            bbox = raw["bbox"]
            box_id = raw.get("id", index)
            x1, y1, x2, y2 = bbox
            fast = (
                type(bbox) is list
                and type(x1) in numbers_ and type(y1) in numbers_ and type(x2) in numbers_ and type(y2) in numbers_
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
            # Only a dict gets here without a problem being raised.
            raw["bbox"], raw["id"], raw["label"] = _box_fields(raw, index)
            box_id = raw["id"]
        ids.append(box_id)
        if box_id in seen:
            raise _duplicate(ids, index)
        seen.add(box_id)
    return page


def check_built_page(page: dict[str, Any]) -> dict[str, Any]:
    """:func:`check_page` for a page whose boxes a reader built right: only what building cannot
    promise is checked.

    The reader promises that ``page["boxes"]`` is a list of dicts, each with
    an ``"id"`` (a non-empty string or a non-negative integer), a
    ``"bbox"`` list of 4 floats within the 32-bit range and a string
    ``"label"``: :func:`check_page` would leave such boxes as they are. Left
    to check are the page's size and that no two boxes share an id (one
    set, instead of the checks of each box; on a page of words they took
    about a tenth of the reading time). A page with a problem goes through
    :func:`check_page`, which names it in the same words.
    """
    ids = [box["id"] for box in page["boxes"]]
    if len(set(ids)) != len(ids):
        return check_page(page)
    page["width"], page["height"] = page_size(page.get("width"), page.get("height"))
    return page


class PageParts(NamedTuple):
    """What ordering needs of one page: its boxes' ids, coordinates and labels, its size and direction."""

    #: Each box's id (its index where it gives none).
    ids: list[Any]
    #: The boxes as a C-contiguous ``(n, 4)`` float64 array, every value finite as a 32-bit float.
    bboxes: npt.NDArray[np.float64]
    #: Each box's label (:data:`DEFAULT_LABEL` where it gives none).
    labels: list[Any]
    #: ``(width, height)``, or None for the extent of the boxes.
    size: tuple[float, float] | None
    #: The page's ``"direction"``, unchecked, or None.
    direction: Any


def _plain_values(boxes: list[Any]) -> tuple[list[Any], list[Any], list[Any]] | None:
    """The ids, the coordinates (4 a box, in one list) and the labels of a list of boxes that are
    plain JSON-like values of the right types, ids unique; else None. The coordinates' range is
    not checked.

    A handful of passes that run in C over the whole list, as most pages
    (all that the readers give) are such; anything else, right or wrong,
    goes through the checks of one box at a time.
    """
    if not set(map(type, boxes)) <= {dict}:
        return None
    try:
        rows = [box["bbox"] for box in boxes]
        ids = [box.get("id", index) for index, box in enumerate(boxes)]
    except KeyError:
        return None
    labels = [box.get("label", DEFAULT_LABEL) for box in boxes]
    if not set(map(type, rows)) <= {list} or not set(map(len, rows)) <= {4}:
        return None
    values = list(itertools.chain.from_iterable(rows))
    if not set(map(type, values)) <= _NUMBER_TYPES or not set(map(type, labels)) <= {str}:
        return None
    id_types = set(map(type, ids))
    if id_types == {int}:
        if min(ids) < 0:
            return None
    elif id_types == {str}:
        if "" in ids:
            return None
    elif ids:
        return None
    if len(set(ids)) != len(ids):
        return None
    return ids, values, labels


def _plain_parts(boxes: list[Any]) -> tuple[list[Any], npt.NDArray[np.float64], list[Any]] | None:
    """The parts of a list of boxes that are plain JSON-like values with nothing wrong, else None
    (`_plain_values`, the coordinates as an array and within the 32-bit range)."""
    import numpy as np

    plain = _plain_values(boxes)
    if plain is None:
        return None
    ids, values, labels = plain
    try:
        bboxes = np.array(values, dtype=np.float64).reshape(len(ids), 4)
    except OverflowError:
        return None
    # Within the 32-bit range (NaN fails the comparison).
    if not np.abs(bboxes).max(initial=0.0) < FLOAT32_LIMIT:
        return None
    return ids, bboxes, labels


def _checked_parts(boxes: object) -> tuple[list[Any], npt.NDArray[np.float64], list[Any]]:
    """The parts of any sequence of boxes, checked one box at a time; raises :class:`PageProblem`."""
    if isinstance(boxes, (str, bytes)) or not isinstance(boxes, Sequence):
        raise PageProblem(f"expected an array, got {type_name(boxes)}", "boxes", wrong_type=True)
    rows: list[list[float]] = []
    ids: list[Any] = []
    labels: list[Any] = []
    seen: set[Any] = set()
    for index, raw in enumerate(boxes):
        bbox, box_id, label = _box_fields(raw, index)
        rows.append(bbox)
        ids.append(box_id)
        labels.append(label)
        if box_id in seen:
            raise _duplicate(ids, index)
        seen.add(box_id)
    import numpy as np

    return ids, np.array(rows, dtype=np.float64).reshape(len(rows), 4), labels


def page_parts(page: object) -> PageParts:
    """The parts of a page in the quorlex page format, checked as the readers check a page.

    Parameters
    ----------
    page : mapping
        A page; any mapping of the page format (its boxes any sequence of
        mappings, their coordinates any real numbers). It is not changed.

    Returns
    -------
    PageParts

    Raises
    ------
    TypeError, ValueError
        A value of the wrong type, or a wrong value: ``"problem (field)"``
        in the words of the layout file readers, for example ``"expected a
        finite number, got nan (boxes[2].bbox[1])"``. Anything else that
        reading the caller's mapping raises is raised as it is.
    """
    try:
        if not isinstance(page, Mapping):
            raise PageProblem(f"a page must be an object, got {type_name(page)}", wrong_type=True)
        width, height = page_size(page.get("width"), page.get("height"))
        boxes = _boxes_of(page)
        parts = _plain_parts(boxes) if type(boxes) is list else None
        if parts is None:
            parts = _checked_parts(boxes)
    except PageProblem as exc:
        raise exc.as_error() from None
    size = None if width is None or height is None else (width, height)
    return PageParts(*parts, size, page.get("direction"))


class PlainPageParts(NamedTuple):
    """`PageParts` of a plain page, its boxes in a flat array instead of a NumPy one."""

    ids: list[Any]
    #: The boxes' coordinates, 4 a box, as 64-bit floats, every value finite as a 32-bit float.
    bboxes: array[float]
    labels: list[str]
    size: tuple[float, float] | None
    direction: Any


def plain_page_parts(page: Mapping[str, Any]) -> PlainPageParts | None:
    """The parts of a page as :func:`page_parts` gives them, without NumPy, when the page is plain:
    its boxes a list of dicts of JSON-like values, as the readers give them, with nothing wrong.
    None for any other page, right or wrong (:func:`page_parts` reads it, or says what is wrong).
    """
    boxes = page.get("boxes")
    if type(boxes) is not list:
        return None
    try:
        width, height = page_size(page.get("width"), page.get("height"))
    except PageProblem:
        return None
    plain = _plain_values(boxes)
    if plain is None:
        return None
    ids, values, labels = plain
    try:
        bboxes = array("d", values)
    except OverflowError:
        return None
    limit = FLOAT32_LIMIT
    if not all([-limit < v < limit for v in bboxes]):  # NaN fails the comparison
        return None
    size = None if width is None or height is None else (width, height)
    return PlainPageParts(ids, bboxes, labels, size, page.get("direction"))
