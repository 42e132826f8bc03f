"""Writing directions: turn a page so that it reads like a left-to-right one.

The engines read columns left to right and lines top to bottom. A
right-to-left page is mirrored left to right; a vertical page (lines top to
bottom, columns from right to left) is turned a quarter so that its columns
become rows read top to bottom. Orders found on the turned page are orders
of the original boxes, since only coordinates change, never the indices.
"""

from __future__ import annotations

from array import array
from collections.abc import Iterable
from typing import TYPE_CHECKING, Literal, TypeVar, overload

if TYPE_CHECKING:  # NumPy is imported where arrays are turned, not with the package
    import numpy as np
    import numpy.typing as npt

Direction = Literal["ltr", "rtl", "ttb"]
DIRECTIONS: tuple[str, ...] = ("ltr", "rtl", "ttb")

_Boxes = TypeVar("_Boxes", "npt.NDArray[np.float32]", "npt.NDArray[np.float64]")


def check_direction(direction: object) -> Direction:
    """Return ``direction`` if it is a known direction, else raise ValueError."""
    if direction not in DIRECTIONS:
        raise ValueError(
            f"direction: expected one of 'ltr', 'rtl', 'ttb', got {direction!r}")
    return direction  # type: ignore[return-value]


_Page = tuple[float, float, float, float]


@overload
def to_left_to_right(boxes: npt.NDArray[np.float32], page: _Page,  # type: ignore[overload-overlap]
                     direction: str) -> tuple[npt.NDArray[np.float32], _Page]: ...
@overload
def to_left_to_right(boxes: npt.NDArray[np.float64], page: _Page,
                     direction: str) -> tuple[npt.NDArray[np.float64], _Page]: ...
def to_left_to_right(boxes: _Boxes, page: _Page, direction: str) -> tuple[_Boxes, _Page]:
    """Boxes (n, 4) and page bounds as they look read from left to right.

    Parameters
    ----------
    boxes : ndarray of shape (n, 4)
        x1, y1, x2, y2 per box, float32 or float64 (kept).
    page : tuple of 4 floats
        x1, y1, x2, y2 of the page.
    direction : {"ltr", "rtl", "ttb"}
        How the page is written.

    Returns
    -------
    boxes, page
        New arrays for "rtl" and "ttb"; the inputs themselves for "ltr".

    Examples
    --------
    >>> import numpy as np
    >>> b, p = to_left_to_right(np.array([[0., 0., 10., 5.]]), (0, 0, 100, 50), "rtl")
    >>> b.tolist(), p
    ([[90.0, 0.0, 100.0, 5.0]], (0, 0, 100, 50))
    """
    check_direction(direction)
    if direction == "ltr":
        return boxes, page
    import numpy as np

    with np.errstate(over="ignore", invalid="ignore"):
        # coordinates near the largest float may turn infinite: such boxes
        # cannot be placed and are read last, as given non-finite
        return _turned(boxes, page, direction)


def _turned(boxes: _Boxes, page: _Page, direction: str) -> tuple[_Boxes, _Page]:
    import numpy as np

    px1, py1, px2, py2 = page
    out = np.empty_like(boxes)
    if direction == "rtl":
        # x -> px1 + px2 - x keeps the page where it is and swaps the sides
        out[:, 0] = (px1 + px2) - boxes[:, 2]
        out[:, 2] = (px1 + px2) - boxes[:, 0]
        out[:, 1] = boxes[:, 1]
        out[:, 3] = boxes[:, 3]
        return out, page
    # ttb: reading down a column becomes reading along a row (y -> x), and
    # columns that follow from right to left become rows that follow from
    # top to bottom (x -> px2 - x, measured from the page's right edge)
    out[:, 0] = boxes[:, 1]
    out[:, 2] = boxes[:, 3]
    out[:, 1] = px2 - boxes[:, 2]
    out[:, 3] = px2 - boxes[:, 0]
    return out, (py1, 0.0, py2, px2 - px1)


def flat_to_left_to_right(values: array[float], page: _Page, direction: str) -> tuple[array[float], _Page]:
    """:func:`to_left_to_right` of boxes given as a flat array of 64-bit floats (x1, y1, x2, y2 of
    each box in turn), without NumPy: the same values, computed in the same order."""
    check_direction(direction)
    if direction == "ltr":
        return values, page
    px1, py1, px2, py2 = page
    x1, y1, x2, y2 = values[0::4], values[1::4], values[2::4], values[3::4]
    out = array("d", bytes(8 * len(values)))
    if direction == "rtl":
        edge = px1 + px2
        out[0::4] = array("d", [edge - x for x in x2])
        out[1::4] = y1
        out[2::4] = array("d", [edge - x for x in x1])
        out[3::4] = y2
        return out, page
    out[0::4] = y1
    out[1::4] = array("d", [px2 - x for x in x2])
    out[2::4] = y2
    out[3::4] = array("d", [px2 - x for x in x1])
    return out, (py1, 0.0, py2, px2 - px1)


def script_direction(texts: Iterable[str]) -> str | None:
    """The direction that most letters of ``texts`` are written in: ``"rtl"`` when more of them
    belong to right-to-left scripts (Arabic, Hebrew, Syriac, Thaana, N'Ko, ...: bidirectional class
    R or AL) than to left-to-right ones (class L), else ``"ltr"``; ``None`` without letters.

    Vertical writing cannot be told from the characters (Chinese is written both ways), so it is
    never the answer: a file says so itself.
    """
    import unicodedata

    right = left = 0
    for text in texts:
        for ch in text:
            if ch < "\x80":  # ASCII: a Latin letter, or no letter at all
                left += ch.isalpha()
                continue
            kind = unicodedata.bidirectional(ch)
            if kind in ("R", "AL"):
                right += 1
            elif kind == "L":
                left += 1
    if not right and not left:
        return None
    return "rtl" if right > left else "ltr"
