"""The automatic ordering called straight through the package's native module, for the tests.

`quorlex.order(..., engine="auto")` validates labels, pages and directions
before it calls the same function; the tests that look at the engine
itself (its rules are written out in ``docs/auto.md``) give it boxes and
roles as they are.
"""

from __future__ import annotations

import numpy as np
import numpy.typing as npt

from quorlex import _native

_NATIVE_DTYPES = (np.dtype(np.float32), np.dtype(np.float64))


def order_auto(
    boxes: npt.NDArray[np.floating],
    page: tuple[float, float, float, float] | None = None,
    roles: npt.NDArray[np.uint8] | None = None,
) -> npt.NDArray[np.int64]:
    """Reading order of ``boxes`` by the automatic ordering.

    Parameters
    ----------
    boxes : ndarray of shape (n, 4)
        Boxes x1, y1, x2, y2, y downward, read left to right; float32 and
        float64 go to the engine as they are, other dtypes as float64.
    page : tuple of 4 floats, optional
        Page bounds: its height sets the running-head strip and how closely
        cells of a row line up. ``None`` means the smallest box holding
        every finite coordinate of the boxes, as `quorlex.order` takes it.
    roles : ndarray of uint8, optional
        The role of each box as its index in `quorlex.ROLES`; ``None``
        means every box is a paragraph.

    Returns
    -------
    ndarray of int64
        Every index of ``boxes`` once, in reading order.

    Examples
    --------
    >>> boxes = np.array([[316., 120, 540, 700], [72, 60, 540, 96], [72, 120, 296, 700]])
    >>> order_auto(boxes, (0, 0, 612, 792)).tolist()
    [1, 2, 0]
    """
    arr = boxes
    if not (type(arr) is np.ndarray and arr.dtype in _NATIVE_DTYPES and arr.flags.c_contiguous):
        arr = np.ascontiguousarray(boxes)
        if arr.dtype not in _NATIVE_DTYPES:
            arr = arr.astype(np.float64)
    out = np.empty(arr.shape[0], dtype=np.int64)
    bounds = None
    if page is not None:
        x1, y1, x2, y2 = page
        bounds = (float(x1), float(y1), float(x2), float(y2))
    if roles is not None:
        roles = np.ascontiguousarray(roles, dtype=np.uint8)
    written = _native.order_auto(arr, out, bounds, roles)
    return out if written == out.shape[0] else out[:written]
