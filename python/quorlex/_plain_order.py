"""The automatic ordering of a plain page with its blocks, from buffers of the standard library.

``quorlex.text`` and ``quorlex text`` order each page of a PDF (or of a layout
file of plain values) with the automatic ordering and its blocks. This makes
the same native call as ``order_converted(..., engine="auto", blocks=True)``
with the same values, in flat `array.array` buffers instead of NumPy arrays,
so that reading text does not load NumPy (a good part of the command's
start-up) and the order is the same.
"""

from __future__ import annotations

from array import array
from . import _native
from ._direction import check_direction, flat_to_left_to_right
from ._order import page_bounds
from ._page import PlainPageParts

__all__ = ["auto_blocks"]


def _boxes_view(values: array[float]) -> memoryview[float]:
    # The flat coordinates as the (n, 4) buffer of 64-bit floats that the native module reads.
    return memoryview(values).cast("B").cast("d", (len(values) // 4, 4))


def auto_blocks(parts: PlainPageParts, roles: array[int], direction: str) -> list[list[int]]:
    """The blocks of a page in reading order, each the indices of its boxes in reading order.

    ``roles`` holds each box's role number (an index into `quorlex.ROLES`);
    ``direction`` is how the page is written. Raises as
    ``quorlex.order(..., engine="auto")`` does for a bad page size or
    direction.
    """
    values = parts.bboxes
    boxes = _boxes_view(values)
    # page_bounds reads the boxes only for no page, which is left to the native module here
    bounds = None if parts.size is None else page_bounds(parts.size, boxes)  # type: ignore[arg-type]
    if check_direction(direction) != "ltr":
        turned_page = _native.page_union(boxes) if bounds is None else bounds
        values, bounds = flat_to_left_to_right(values, turned_page, direction)
        boxes = _boxes_view(values)
    count = len(values) // 4
    out = array("q", bytes(8 * count))
    numbers = array("q", bytes(8 * count))
    written = _native.order_auto(boxes, out, bounds, roles, numbers, direction == "ttb")
    # a block ends where the block number of the next position changes
    cuts = [0, *(k for k in range(1, written) if numbers[k] != numbers[k - 1]), written]
    return [out[start:end].tolist() for start, end in zip(cuts, cuts[1:]) if end > start]
