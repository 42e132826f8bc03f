"""`order`: the reading order of the boxes of one page, as an index array.

The function validates and converts its arguments once (boxes to a C-contiguous
``(n, 4)`` float array, labels to one byte per box, the page to four floats)
and hands them to an engine runner. Every runner receives exactly the values
that ``_quorlex_core`` would receive from `Element` objects built from the same
boxes, with the box indices as ids, so both routes give the same order.
"""

from __future__ import annotations

import math
import warnings
from array import array
from collections.abc import Callable, Mapping, Sequence
from typing import TYPE_CHECKING, Any, Literal, TypeAlias, overload

from _quorlex_core import SemanticLabel, XYCutConfig

from . import _native
from ._direction import check_direction, to_left_to_right
from ._labels import LabelTarget, labels_of, packed_role_label_codes, roles_of

if TYPE_CHECKING:  # NumPy is imported where arrays are made, so that importing the package does not load it
    import numpy as np
    import numpy.typing as npt

__all__ = ["order", "order_converted", "ENGINES", "CONFIG_ENGINES", "EngineRunner", "as_boxes", "page_bounds",
           "as_config", "config_ignored"]

BoxArray: TypeAlias = "npt.NDArray[np.float32] | npt.NDArray[np.float64]"
LabelCodes: TypeAlias = "npt.NDArray[np.uint8]"
PageBounds: TypeAlias = tuple[float, float, float, float]
IndexArray: TypeAlias = "npt.NDArray[np.int64]"
#: An engine runner: boxes, label codes (each box's role number times 8 plus
#: its label number, see `quorlex._labels.packed_role_label_codes`; None: all
#: Regular text), page bounds
#: (None: the union of the boxes, see `page_bounds`) and configuration in,
#: indices in reading order out.
EngineRunner: TypeAlias = (
    "Callable[[BoxArray, LabelCodes | None, PageBounds | None, XYCutConfig | None], IndexArray]"
)

_CONFIG_FIELDS = ("min_cut_threshold", "histogram_resolution_scale", "same_row_tolerance")
_NOT_NUMBERS = (str, bytes, bytearray, memoryview)


# --- boxes -----------------------------------------------------------------


def _real(value: object, where: str) -> float:
    """Return `value` as a float the way the core reads a coordinate."""
    if isinstance(value, _NOT_NUMBERS) or isinstance(value, complex):
        raise TypeError(f"{where} is not a real number: {value!r}")
    try:
        return float(value)  # type: ignore[arg-type]
    except OverflowError:
        raise ValueError(f"{where} is too large for a float: {value!r}") from None
    except (TypeError, ValueError):
        raise TypeError(f"{where} is not a real number: {value!r}") from None


def _rows_slowly(rows: Sequence[object], where: str = "boxes[{}]") -> npt.NDArray[np.float64]:
    """Check every row and value, naming the first that is wrong."""
    import numpy as np

    out = np.empty((len(rows), 4), dtype=np.float64)
    for i, row in enumerate(rows):
        name = where.format(i)
        if isinstance(row, _NOT_NUMBERS) or not isinstance(row, (Sequence, np.ndarray)):
            raise TypeError(f"{name} is not a sequence of 4 numbers: {type(row).__name__}")
        if len(row) != 4:
            raise ValueError(f"{name} has {len(row)} values, expected 4")
        for j in range(4):
            out[i, j] = _real(row[j], f"{name}[{j}]")
    return out


def _from_rows(rows: Sequence[object], where: str = "boxes[{}]") -> npt.NDArray[np.float64]:
    import numpy as np

    try:
        with np.errstate(all="ignore"):
            arr = np.asarray(rows)
    except (ValueError, TypeError, OverflowError):
        arr = None
    if arr is not None and arr.dtype.kind in "biuf" and arr.ndim == 2 and arr.shape[1] == 4:
        return np.ascontiguousarray(arr, dtype=np.float64)
    return _rows_slowly(rows, where)


def _from_array(arr: npt.NDArray[Any]) -> BoxArray:
    import numpy as np

    dtype = arr.dtype
    if dtype.char in "fd" and dtype.isnative and arr.ndim == 2 and arr.shape[1] == 4 and arr.flags.c_contiguous:
        return arr  # already what the native module reads
    if arr.dtype.kind == "O":
        return _rows_slowly(list(arr))
    if arr.dtype.kind not in "biuf":
        raise TypeError(f"boxes has dtype {arr.dtype}, expected real numbers")
    if arr.size == 0 and arr.ndim <= 2 and (arr.ndim < 2 or arr.shape[1] == 4):
        return np.empty((0, 4), dtype=np.float64)
    if arr.ndim != 2:
        raise ValueError(f"boxes must have shape (n, 4), got {arr.shape}")
    if arr.shape[1] != 4:
        raise ValueError(f"boxes[0] has {arr.shape[1]} values, expected 4")
    if arr.dtype == np.float32 or arr.dtype == np.float64:
        return np.ascontiguousarray(arr)
    return np.ascontiguousarray(arr, dtype=np.float64)


def as_boxes(boxes: object) -> tuple[BoxArray, list[object] | None]:
    """Convert `boxes` to a C-contiguous ``(n, 4)`` float32 or float64 array.

    Parameters
    ----------
    boxes : array_like or sequence
        A NumPy array of real numbers shaped ``(n, 4)``, anything NumPy turns
        into one, a sequence of 4-sequences, or a sequence of mappings with a
        ``"bbox"`` key and an optional ``"label"`` key.

    Returns
    -------
    tuple
        The array (float32 arrays stay float32, everything else becomes
        float64) and, for mappings, the ``"label"`` of each (``None`` where
        absent); otherwise ``None``.

    Raises
    ------
    TypeError
        A row is no sequence, or a value is not a real number.
    ValueError
        A row has another number of values than 4.
    """
    import numpy as np

    if isinstance(boxes, np.ndarray):
        return _from_array(boxes), None
    if isinstance(boxes, memoryview):
        return _from_array(np.asarray(boxes)), None
    if isinstance(boxes, _NOT_NUMBERS) or not isinstance(boxes, Sequence):
        if hasattr(boxes, "__array__") or hasattr(boxes, "__array_interface__"):
            return _from_array(np.asarray(boxes)), None
        raise TypeError(
            "boxes must be an (n, 4) array, a sequence of 4-sequences or a sequence of dicts "
            f"with a 'bbox' key, not {type(boxes).__name__}"
        )
    if len(boxes) == 0:
        return np.empty((0, 4), dtype=np.float64), None
    if not isinstance(boxes[0], Mapping):
        return _from_rows(boxes), None
    rows: list[object] = []
    labels: list[object] = []
    for i, item in enumerate(boxes):
        if not isinstance(item, Mapping):
            raise TypeError(f"boxes[{i}] is not a dict with a 'bbox' key: {type(item).__name__}")
        if "bbox" not in item:
            raise ValueError(f"boxes[{i}] has no 'bbox' key")
        rows.append(item["bbox"])
        labels.append(item.get("label"))
    return _from_rows(rows, "boxes[{}]['bbox']"), labels


# --- page ------------------------------------------------------------------


def _f32(values: Sequence[float]) -> list[float]:
    """`values` rounded to 32-bit floats (out-of-range values become infinities)."""
    return array("f", values).tolist()


def page_bounds(page: object, boxes: BoxArray) -> PageBounds:
    """Return the page bounds ``(x1, y1, x2, y2)`` to hand to the engines.

    Parameters
    ----------
    page : sequence of 2 or 4 real numbers, or None
        ``(x1, y1, x2, y2)``, or ``(width, height)`` meaning
        ``(0, 0, width, height)``. ``None`` means the smallest box that holds
        every finite coordinate of `boxes` (as 32-bit floats); a side of zero
        length is widened to one unit, a side longer than the 32-bit float
        range is clamped to +-1.7e38, and a side without any finite
        coordinate is 0..1, so that the page is always valid.
    boxes : numpy.ndarray
        The converted boxes.

    Returns
    -------
    tuple of 4 float

    Raises
    ------
    TypeError
        `page` is no sequence, or a value is not a real number.
    ValueError
        `page` has another length than 2 or 4, a value that is not finite as
        a 32-bit float, or a width or height that is not positive and finite.
    """
    if page is None:
        return _native.page_union(boxes)
    if type(page) is tuple and len(page) == 2 and type(page[0]) is float and type(page[1]) is float:
        # The common (width, height): valid when both are positive and finite
        # as 32-bit floats.
        width, height = _f32(page)
        if 0 < width < math.inf and 0 < height < math.inf:
            return (0.0, 0.0, page[0], page[1])
    import numpy as np

    if isinstance(page, _NOT_NUMBERS) or not isinstance(page, (Sequence, np.ndarray)):
        raise TypeError(f"page must be (x1, y1, x2, y2) or (width, height), not {type(page).__name__}")
    if len(page) not in (2, 4):
        raise ValueError(f"page has {len(page)} values, expected 2 (width, height) or 4 (x1, y1, x2, y2)")
    values = [v if type(v) is float else _real(v, f"page[{i}]") for i, v in enumerate(page)]
    rounded = _f32(values)
    if not all(map(math.isfinite, rounded)):
        i = next(i for i, v in enumerate(rounded) if not math.isfinite(v))
        raise ValueError(f"page[{i}] is not finite as a 32-bit float: {values[i]!r}")
    if len(values) == 2:
        values = [0.0, 0.0, values[0], values[1]]
        rounded = [0.0, 0.0, rounded[0], rounded[1]]
    x1, y1, x2, y2 = rounded
    # The difference of two 32-bit floats computed in double precision and
    # rounded to 32 bits is the 32-bit difference, overflow included.
    width, height = _f32((x2 - x1, y2 - y1))
    if not (0 < width < math.inf and 0 < height < math.inf):
        name, size = ("width", width) if not 0 < width < math.inf else ("height", height)
        raise ValueError(f"page has {name} {size!r}; it must be positive and finite")
    return (values[0], values[1], values[2], values[3])


# --- config ----------------------------------------------------------------


def as_config(config: object) -> XYCutConfig | None:
    """Return `config` as an `XYCutConfig` (or ``None`` for the defaults).

    Parameters
    ----------
    config : XYCutConfig, mapping or None
        A mapping gives some or all of the fields ``min_cut_threshold``,
        ``histogram_resolution_scale`` and ``same_row_tolerance``.

    Returns
    -------
    XYCutConfig or None

    Raises
    ------
    TypeError
        `config` is of another type, a key is not a field, or a value is not
        a real number.
    """
    if config is None or type(config) is XYCutConfig:
        return config
    if not isinstance(config, Mapping):
        raise TypeError(f"config must be an XYCutConfig, a dict of its fields or None, not {type(config).__name__}")
    values: dict[str, float] = {}
    for key, value in config.items():
        if key not in _CONFIG_FIELDS:
            raise TypeError(f"config has no field {key!r}; the fields are {', '.join(_CONFIG_FIELDS)}")
        values[key] = _real(value, f"config[{key!r}]")
    return XYCutConfig(**values)


# --- engines ---------------------------------------------------------------

def _config_values(config: XYCutConfig | None) -> tuple[float, float, float] | None:
    if config is None:
        return None
    return (config.min_cut_threshold, config.histogram_resolution_scale, config.same_row_tolerance)


def _reference(boxes: BoxArray, codes: LabelCodes | None, page: PageBounds | None, config: XYCutConfig | None) -> IndexArray:
    import numpy as np

    out = np.empty(boxes.shape[0], dtype=np.int64)
    labels = None if codes is None else labels_of(codes)
    written = _native.order_reference(boxes, labels, out, page, _config_values(config))
    return out[:written]


def _density(boxes: BoxArray, codes: LabelCodes | None, page: PageBounds | None, config: XYCutConfig | None) -> IndexArray:
    import numpy as np

    out = np.empty(boxes.shape[0], dtype=np.int64)
    written = _native.order_density(boxes, out)
    return out[:written]


def _auto(boxes: BoxArray, codes: LabelCodes | None, page: PageBounds | None,
          config: XYCutConfig | None) -> IndexArray:
    import numpy as np

    out = np.empty(boxes.shape[0], dtype=np.int64)
    written = _native.order_auto(boxes, out, page, None if codes is None else roles_of(codes))
    return out[:written]


def _auto_blocks(boxes: BoxArray, codes: LabelCodes | None, page: PageBounds | None,
                 vertical: bool) -> tuple[IndexArray, list[IndexArray]]:
    """The order of `_auto` with its blocks, as the engine gives them; `vertical`: a ttb page, turned."""
    import numpy as np

    out = np.empty(boxes.shape[0], dtype=np.int64)
    numbers = np.empty(boxes.shape[0], dtype=np.int64)
    written = _native.order_auto(boxes, out, page, None if codes is None else roles_of(codes), numbers, vertical)
    return out[:written], _split(out[:written], numbers[:written])


def _split(ids: IndexArray, numbers: npt.NDArray[np.int64]) -> list[IndexArray]:
    """`ids` cut where the block number of the next position changes."""
    import numpy as np

    if ids.shape[0] == 0:
        return []
    cuts = [0, *(np.flatnonzero(np.diff(numbers)) + 1).tolist(), ids.shape[0]]
    return [ids[start:end] for start, end in zip(cuts, cuts[1:])]


#: The engines by name. Every runner gets validated, converted arguments:
#: C-contiguous (n, 4) float32 or float64 boxes, one uint8 label number per
#: box (or None for all Regular), a valid page (or None for the union of the
#: boxes, which the native module computes as `page_bounds` does) and an
#: optional configuration.
ENGINES: dict[str, EngineRunner] = {
    "reference": _reference,
    "density": _density,
    "auto": _auto,
}


#: The engines that read `config`; the others ignore it.
CONFIG_ENGINES = frozenset({"reference"})


def config_ignored(engine: object) -> str:
    """What to tell a caller who gave `config` to an engine that ignores it."""
    return f"config is ignored by the {engine!r} engine; only the 'reference' engine uses it"


@overload
def order(
    boxes: npt.ArrayLike | Sequence[Mapping[str, Any]],
    labels: Sequence[SemanticLabel | str] | npt.NDArray[np.str_] | None = None,
    *,
    page: Sequence[float] | npt.NDArray[np.floating[Any]] | None = None,
    engine: str = "auto",
    config: XYCutConfig | Mapping[str, float] | None = None,
    label_map: Mapping[str, LabelTarget] | None = None,
    direction: str = "ltr",
    unknown_labels: str = "error",
    blocks: Literal[False] = False,
) -> IndexArray: ...


@overload
def order(
    boxes: npt.ArrayLike | Sequence[Mapping[str, Any]],
    labels: Sequence[SemanticLabel | str] | npt.NDArray[np.str_] | None = None,
    *,
    page: Sequence[float] | npt.NDArray[np.floating[Any]] | None = None,
    engine: str = "auto",
    config: XYCutConfig | Mapping[str, float] | None = None,
    label_map: Mapping[str, LabelTarget] | None = None,
    direction: str = "ltr",
    unknown_labels: str = "error",
    blocks: Literal[True],
) -> tuple[IndexArray, list[IndexArray]]: ...


@overload
def order(
    boxes: npt.ArrayLike | Sequence[Mapping[str, Any]],
    labels: Sequence[SemanticLabel | str] | npt.NDArray[np.str_] | None = None,
    *,
    page: Sequence[float] | npt.NDArray[np.floating[Any]] | None = None,
    engine: str = "auto",
    config: XYCutConfig | Mapping[str, float] | None = None,
    label_map: Mapping[str, LabelTarget] | None = None,
    direction: str = "ltr",
    unknown_labels: str = "error",
    blocks: bool,
) -> IndexArray | tuple[IndexArray, list[IndexArray]]: ...


def order(
    boxes: npt.ArrayLike | Sequence[Mapping[str, Any]],
    labels: Sequence[SemanticLabel | str] | npt.NDArray[np.str_] | None = None,
    *,
    page: Sequence[float] | npt.NDArray[np.floating[Any]] | None = None,
    engine: str = "auto",
    config: XYCutConfig | Mapping[str, float] | None = None,
    label_map: Mapping[str, LabelTarget] | None = None,
    direction: str = "ltr",
    unknown_labels: str = "error",
    blocks: bool = False,
) -> IndexArray | tuple[IndexArray, list[IndexArray]]:
    """Return the indices of `boxes` in reading order.

    Parameters
    ----------
    boxes : array_like
        ``(n, 4)`` boxes as x1, y1, x2, y2 (x to the right, y downward): a
        NumPy array of any real dtype, a sequence of 4-sequences, or a
        sequence of dicts with a ``"bbox"`` key and an optional ``"label"``.
    labels : sequence of SemanticLabel or str, optional
        One label per box, as `SemanticLabel` values or label names (see
        `quorlex.LABEL_NAMES`). ``None`` takes the dicts' ``"label"`` values,
        else every box is ``Regular``.
    page : sequence of float, optional
        ``(x1, y1, x2, y2)`` or ``(width, height)``; ``None`` means the
        smallest box holding every finite coordinate of the boxes.
    engine : {"auto", "reference", "density"}
        ``"auto"`` (the default) orders from the page's geometry by columns,
        bands and rows (its rules: ``docs/auto.md``); ``"reference"`` runs the
        XY-cut engine (``compute_order``), ``"density"`` the density-aware
        sorter (``compute_order_pelorin``).
    config : XYCutConfig or dict, optional
        Tuning of the reference engine; the other engines ignore it, with a
        `UserWarning` naming the engine.
    label_map : mapping of str to SemanticLabel or str, optional
        Label names added to or overriding the built-in table, each mapped
        to a `SemanticLabel`, a role (see `quorlex.ROLES`) or a name the
        table knows.
    direction : {"ltr", "rtl", "ttb"}
        How the page is written: left to right (the default), right to
        left (columns and lines from the right), or vertically (lines top
        to bottom, columns from right to left). The boxes are mirrored or
        turned to read left to right before the engine sees them.
    unknown_labels : {"error", "text"}
        What a label name that neither the table nor `label_map` knows is:
        an error (the default), or plain text.
    blocks : bool
        Also return the blocks the boxes are read in. The ``"auto"`` engine
        chains lines of text (boxes at least eight times as wide as tall,
        stacked one under the other) into the blocks of the paragraphs they
        make up, each read from its top line down, when most boxes of the
        page are such lines, and a paragraph's short last line (read right
        after it, starting where its last line starts) joins it unless the
        page is vertical, as does the short second line of an entry set
        with a hanging indent (starting up to four line heights right of a
        block of one line, ending no further right); any other box is a
        block of its own. With the
        other engines every box is a block of its own. The order is the same
        as without `blocks`.

    Returns
    -------
    numpy.ndarray
        ``int64`` array holding every index of `boxes` once, in reading
        order; empty for no boxes.
    list of numpy.ndarray
        Only with ``blocks=True``, after the order: the blocks in reading
        order, each the ``int64`` indices of its boxes in reading order
        (views of the order, which they cut into consecutive pieces); an
        empty list for no boxes.

    Raises
    ------
    TypeError
        An argument or one of its items has the wrong type.
    ValueError
        A wrong shape or length, an unknown label name, an unusable page or
        an unknown engine. Messages name the argument and the first
        offending index.

    Examples
    --------
    >>> import numpy as np, quorlex
    >>> boxes = np.array([[316, 120, 540, 700], [72, 60, 540, 96], [72, 120, 296, 700]])
    >>> quorlex.order(boxes, ["Text", "Title", "Text"], page=(612, 792))
    array([1, 2, 0])
    >>> lines = [[72, 100 + 14 * k, 296, 110 + 14 * k] for k in range(3)] + [[316, 100, 540, 110]]
    >>> ids, blocks = quorlex.order(lines, page=(612, 792), blocks=True)
    >>> [b.tolist() for b in blocks]
    [[0, 1, 2], [3]]
    """
    coords, box_labels = as_boxes(boxes)
    count = coords.shape[0]
    codes: LabelCodes | None = None
    if labels is not None:
        codes = packed_role_label_codes(labels, count, label_map, unknown_labels=unknown_labels)
    elif box_labels is not None:
        codes = packed_role_label_codes(box_labels, count, label_map, item_name="boxes[{}]['label']",
                                        unknown_labels=unknown_labels)
    elif label_map is not None:
        packed_role_label_codes(None, 0, label_map, unknown_labels=unknown_labels)  # still checked
    elif unknown_labels not in ("error", "text"):
        packed_role_label_codes(None, 0, None, unknown_labels=unknown_labels)  # raises
    return order_converted(coords, codes, page=page, engine=engine, config=config, direction=direction,
                           blocks=blocks, stacklevel=3)


@overload
def order_converted(
    coords: BoxArray,
    codes: LabelCodes | None,
    *,
    page: Sequence[float] | npt.NDArray[np.floating[Any]] | None = None,
    engine: str = "auto",
    config: XYCutConfig | Mapping[str, float] | None = None,
    direction: str = "ltr",
    blocks: Literal[False] = False,
    stacklevel: int = 2,
) -> IndexArray: ...


@overload
def order_converted(
    coords: BoxArray,
    codes: LabelCodes | None,
    *,
    page: Sequence[float] | npt.NDArray[np.floating[Any]] | None = None,
    engine: str = "auto",
    config: XYCutConfig | Mapping[str, float] | None = None,
    direction: str = "ltr",
    blocks: Literal[True],
    stacklevel: int = 2,
) -> tuple[IndexArray, list[IndexArray]]: ...


@overload
def order_converted(
    coords: BoxArray,
    codes: LabelCodes | None,
    *,
    page: Sequence[float] | npt.NDArray[np.floating[Any]] | None = None,
    engine: str = "auto",
    config: XYCutConfig | Mapping[str, float] | None = None,
    direction: str = "ltr",
    blocks: bool,
    stacklevel: int = 2,
) -> IndexArray | tuple[IndexArray, list[IndexArray]]: ...


def order_converted(
    coords: BoxArray,
    codes: LabelCodes | None,
    *,
    page: Sequence[float] | npt.NDArray[np.floating[Any]] | None = None,
    engine: str = "auto",
    config: XYCutConfig | Mapping[str, float] | None = None,
    direction: str = "ltr",
    blocks: bool = False,
    stacklevel: int = 2,
) -> IndexArray | tuple[IndexArray, list[IndexArray]]:
    """`order` of boxes and labels already converted, for callers that need the label codes too.

    `coords` are boxes as `as_boxes` gives them and `codes` the labels as
    `quorlex._labels.packed_role_label_codes` gives them (None: all Regular
    text); the other arguments are those of `order`, checked here. A
    `UserWarning` is given `stacklevel` levels up from here.
    """
    bounds = None if page is None else page_bounds(page, coords)
    cfg = as_config(config)
    if check_direction(direction) != "ltr":
        # mirror or turn within the page the caller gave, else the boxes' union
        turned_page = page_bounds(None, coords) if bounds is None else bounds
        coords, bounds = to_left_to_right(coords, turned_page, direction)
    try:
        run = ENGINES[engine]
    except (KeyError, TypeError):
        names = ", ".join(repr(name) for name in ENGINES)
        raise ValueError(f"engine must be one of {names}, not {engine!r}") from None
    if cfg is not None and engine not in CONFIG_ENGINES:
        warnings.warn(config_ignored(engine), UserWarning, stacklevel=stacklevel)
    if not blocks:
        return run(coords, codes, bounds, cfg)
    if engine == "auto":
        return _auto_blocks(coords, codes, bounds, direction == "ttb")
    import numpy as np

    ids = run(coords, codes, bounds, cfg)
    return ids, _split(ids, np.arange(ids.shape[0], dtype=np.int64))
