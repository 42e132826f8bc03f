"""atheris harness of the Python surface.

Calls every callable of ``_quorlex_core`` (and of the ``quorlex`` package
where it is installed) with arbitrary argument values and types: huge and
negative ints, NaN, str and bytes, nested lists, labels from other modules,
and objects whose ``__float__``, ``__index__``, ``__len__``, ``__iter__`` or
``__str__`` raise or lie, or that change the sequence being read. Between
calls it reconfigures ``logging`` at random levels, with handlers and
filters that may raise, and calls ``reset_log_cache()``.

Only the exceptions listed in ``ALLOWED`` may escape a call, besides the
ones that the evil objects raise themselves (they reach the caller
unchanged); anything else, a crash or a hang is a finding. A successful
ordering call must return each id of its elements exactly once.

Run: python tests/fuzz/fuzz_surface.py [libFuzzer flags] [corpus dirs or files]
"""

import enum
import logging
import math
import sys
import warnings

import atheris

with atheris.instrument_imports():
    import _quorlex_core as core

    try:
        import quorlex
    except ImportError:  # the package layer is optional here
        quorlex = None

# --- what may escape --------------------------------------------------------


class EvilError(Exception):
    """Raised on purpose by the objects below."""


class EvilBaseError(BaseException):
    """Raised on purpose; not an Exception, so nothing may swallow it."""


class EvilTypeError(TypeError):
    """A TypeError subclass: passes through unchanged (only exact TypeError is reworded)."""


RAISED_ON_PURPOSE = (EvilError, EvilBaseError, EvilTypeError)

# Per callable, the exceptions that the module documents for bad arguments.
# OverflowError: ids outside 0..2**64-1 and ints too large for a double;
# ValueError: a page_bounds tuple of another length; AttributeError: deleting
# or adding attributes.
ARGUMENT_ERRORS = (TypeError, ValueError, OverflowError)
ALLOWED = {
    "compute_order": ARGUMENT_ERRORS,
    "compute_order_paper": ARGUMENT_ERRORS,
    "compute_order_pelorin": ARGUMENT_ERRORS,
    "reset_log_cache": (TypeError,),
    "Element": (TypeError, OverflowError),
    "XYCutConfig": (TypeError, OverflowError),
    "XYCutConfig.setattr": (TypeError, OverflowError, AttributeError),
    "Element.setattr": (AttributeError,),
    "SemanticLabel": (TypeError,),
}

# --- values ----------------------------------------------------------------

L = core.SemanticLabel
LABELS = [L.CrossLayout, L.HorizontalTitle, L.VerticalTitle, L.Vision, L.Regular]


class ForeignLabel(enum.IntEnum):
    CrossLayout = 0
    HorizontalTitle = 1
    VerticalTitle = 2
    Vision = 3
    Regular = 4


class SemanticLabel:  # same name, other module
    Regular = 4


SPECIAL_FLOATS = [0.0, -0.0, math.nan, -math.nan, math.inf, -math.inf, 1e-45, 5e-324, 1e39, -1e39,
                  3.4028235e38, 3.4028236e38, 0.1, 612.0, 792.0]
SPECIAL_INTS = [0, 1, -1, 2**63, 2**64 - 1, 2**64, -(2**64), 2**1024, 10**400, True, False]


class BadStr:
    def __str__(self):
        raise EvilError("no text")


def pick_exception(fdp):
    kind = fdp.ConsumeIntInRange(0, 4)
    if kind == 0:
        return EvilError("on purpose")
    if kind == 1:
        return EvilBaseError("on purpose")
    if kind == 2:
        return EvilTypeError("on purpose")
    if kind == 3:
        return TypeError(BadStr())  # reworded, and its text cannot be read
    return TypeError("plain, reworded")


class Number:
    """An object with __float__ and __index__ that may raise or lie."""

    def __init__(self, fdp):
        self.float_mode = fdp.ConsumeIntInRange(0, 4)
        self.index_mode = fdp.ConsumeIntInRange(0, 4)
        self.value = fdp.ConsumeFloat()
        self.exc = pick_exception(fdp)

    def __float__(self):
        if self.float_mode == 0:
            raise self.exc
        if self.float_mode == 1:
            return "not a float"  # the interpreter refuses it
        if self.float_mode == 2:
            return 10**400  # an int: refused as well
        return self.value

    def __index__(self):
        if self.index_mode == 0:
            raise self.exc
        if self.index_mode == 1:
            return 1.5
        if self.index_mode == 2:
            return -(2**70)
        return 7


class FloatOnly:
    def __init__(self, value):
        self.value = value

    def __float__(self):
        return self.value


class IndexOnly:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class Sequence:
    """A sequence (it has __getitem__) whose length and items may lie or
    raise, and that may change itself while being read."""

    def __init__(self, fdp, items):
        self.items = list(items)
        self.len_mode = fdp.ConsumeIntInRange(0, 5)
        self.iter_mode = fdp.ConsumeIntInRange(0, 5)
        self.exc = pick_exception(fdp)
        self.extra = make_value(fdp, 2)

    def __len__(self):
        if self.len_mode == 0:
            raise self.exc
        if self.len_mode == 1:
            return 2**62  # far more than there are
        if self.len_mode == 2:
            return -1  # refused by len()
        if self.len_mode == 3:
            self.items.append(self.extra)
        return len(self.items)

    def __getitem__(self, i):
        if self.iter_mode == 0 and i == 1:
            raise self.exc
        if self.iter_mode == 1 and i < 3:
            self.items.insert(0, self.extra)  # grows under the reader
        if self.iter_mode == 2 and self.items and i == 0:
            self.items.clear()
        return self.items[i]

    def __iter__(self):
        if self.iter_mode == 3:
            raise self.exc
        if self.iter_mode == 4:
            return self  # not an iterator
        return self._walk()

    def _walk(self):
        for i, item in enumerate(list(self.items)):
            if i == 1 and self.iter_mode == 5:
                self.items.reverse()
                raise self.exc
            yield item


class MutatingList(list):
    """A list whose __iter__ changes it while the caller reads."""

    def __iter__(self):
        for i in range(len(self)):
            if i < len(self):
                yield self[i]
            if i == 0:
                self.append(self[0] if self else None)
                del self[0]


def make_float(fdp):
    kind = fdp.ConsumeIntInRange(0, 6)
    if kind == 0:
        return fdp.PickValueInList(SPECIAL_FLOATS)
    if kind == 1:
        return fdp.ConsumeFloat()
    if kind == 2:
        return fdp.PickValueInList(SPECIAL_INTS)
    if kind == 3:
        return Number(fdp)
    if kind == 4:
        return FloatOnly(fdp.ConsumeFloat())
    return float(fdp.ConsumeIntInRange(-50, 1000))


def make_id(fdp):
    kind = fdp.ConsumeIntInRange(0, 4)
    if kind == 0:
        return fdp.PickValueInList(SPECIAL_INTS)
    if kind == 1:
        return fdp.ConsumeInt(fdp.ConsumeIntInRange(1, 12))
    if kind == 2:
        return IndexOnly(fdp.ConsumeIntInRange(0, 5))
    if kind == 3:
        return Number(fdp)
    return fdp.ConsumeIntInRange(0, 6)


def make_label(fdp):
    kind = fdp.ConsumeIntInRange(0, 7)
    if kind <= 3:
        return fdp.PickValueInList(LABELS)
    if kind == 4:
        return fdp.PickValueInList(list(ForeignLabel))
    if kind == 5:
        return SemanticLabel
    if kind == 6 and quorlex is not None:
        return getattr(quorlex, "SemanticLabel", None)
    return fdp.ConsumeIntInRange(0, 5)


def make_element(fdp):
    """A real Element, mostly; None when the arguments were refused."""
    try:
        if fdp.ConsumeBool():
            x1, y1 = float(fdp.ConsumeIntInRange(0, 600)), float(fdp.ConsumeIntInRange(0, 800))
            return core.Element(fdp.ConsumeIntInRange(0, 6), x1, y1, x1 + fdp.ConsumeIntInRange(0, 300),
                                y1 + fdp.ConsumeIntInRange(0, 100), fdp.PickValueInList(LABELS))
        return core.Element(make_id(fdp), make_float(fdp), make_float(fdp), make_float(fdp), make_float(fdp),
                            make_label(fdp))
    except ARGUMENT_ERRORS + RAISED_ON_PURPOSE:
        return None


def make_config(fdp):
    try:
        return core.XYCutConfig(*[make_float(fdp) for _ in range(fdp.ConsumeIntInRange(0, 3))])
    except ARGUMENT_ERRORS + RAISED_ON_PURPOSE:
        return core.XYCutConfig()


def make_value(fdp, depth=0):
    kind = fdp.ConsumeIntInRange(0, 14)
    if kind == 0:
        return make_element(fdp)
    if kind == 1:
        return make_float(fdp)
    if kind == 2:
        return make_id(fdp)
    if kind == 3:
        return make_label(fdp)
    if kind == 4:
        return make_config(fdp)
    if kind == 5:
        return fdp.ConsumeUnicode(fdp.ConsumeIntInRange(0, 8))
    if kind == 6:
        return fdp.ConsumeBytes(fdp.ConsumeIntInRange(0, 8))
    if kind == 7:
        return None
    if kind == 8:
        return tuple(make_float(fdp) for _ in range(fdp.ConsumeIntInRange(0, 5)))
    if kind == 9:
        return {"x": 1}
    if depth < 3:
        items = [make_value(fdp, depth + 1) for _ in range(fdp.ConsumeIntInRange(0, 4))]
        if kind == 10:
            return items
        if kind == 11:
            return tuple(items)
        if kind == 12:
            return Sequence(fdp, items)
        if kind == 13:
            return MutatingList(items)
        return iter(items)
    return object()


def make_elements(fdp):
    """Mostly a list of real Elements, so that orders get computed."""
    kind = fdp.ConsumeIntInRange(0, 5)
    if kind <= 2:
        items = [e for e in (make_element(fdp) for _ in range(fdp.ConsumeIntInRange(0, 24))) if e is not None]
        return tuple(items) if kind == 2 else items
    if kind == 3:
        return Sequence(fdp, [make_element(fdp) for _ in range(fdp.ConsumeIntInRange(0, 6))])
    if kind == 4:
        return MutatingList(make_element(fdp) for _ in range(fdp.ConsumeIntInRange(0, 6)))
    return make_value(fdp)


def make_bounds(fdp):
    kind = fdp.ConsumeIntInRange(0, 4)
    if kind <= 1:
        return (0, 0, 612, 792)
    if kind == 2:
        return tuple(make_float(fdp) for _ in range(4))
    return make_value(fdp)


# --- logging ------------------------------------------------------------------

LOG_LEVELS = [0, 1, 5, 9, 10, 11, 20, 30, 40, 50, 100]


class RaisingFilter(logging.Filter):
    def filter(self, record):
        raise EvilError("filter")


class CountingHandler(logging.Handler):
    def __init__(self, raises):
        super().__init__(logging.NOTSET)
        self.raises = raises
        self.count = 0

    def emit(self, record):
        self.count += 1
        record.getMessage()
        if self.raises:
            raise EvilError("handler")

    def handleError(self, record):  # let the exception through to the module
        raise


LOGGERS = [logging.getLogger(name) for name in ("quorlexy", "quorlexy.paper", "quorlexy.pelorin")]
for lg in LOGGERS:
    lg.propagate = False
    lg.addHandler(logging.NullHandler())


def reconfigure_logging(fdp):
    for lg in LOGGERS:
        for h in list(lg.handlers):
            lg.removeHandler(h)
        for f in list(lg.filters):
            lg.removeFilter(f)
        lg.addHandler(logging.NullHandler())  # keeps logging's last-resort printer away
        lg.setLevel(fdp.PickValueInList(LOG_LEVELS))
        if fdp.ConsumeBool():
            lg.addHandler(CountingHandler(raises=fdp.ConsumeIntInRange(0, 7) == 0))
        if fdp.ConsumeIntInRange(0, 9) == 0:
            lg.addFilter(RaisingFilter())
    if fdp.ConsumeBool():
        core.reset_log_cache()


# Exceptions from handlers and filters are reported as unraisable by the
# bridge; only those raised on purpose may show up there.
unexpected_unraisable = []


def unraisable_hook(info):
    if not isinstance(info.exc_value, RAISED_ON_PURPOSE):
        unexpected_unraisable.append(repr(info.exc_value))


sys.unraisablehook = unraisable_hook

# --- calls --------------------------------------------------------------------


def ids_of(elements):
    """The ids the result must hold, when `elements` is a plain list or tuple
    of Elements (otherwise None: the oracle does not apply)."""
    if type(elements) not in (list, tuple):
        return None
    if not all(type(e) is core.Element for e in elements):
        return None
    return sorted(e.id for e in elements)


def check_call(name, fn, *args, **kwargs):
    try:
        return True, fn(*args, **kwargs)
    except RAISED_ON_PURPOSE:
        return False, None
    except ALLOWED[name] as e:
        if isinstance(e, TypeError) and type(e) is TypeError and not str(e):
            raise AssertionError(f"{name}: TypeError without a message") from e
        return False, None


def call_order(fdp, name):
    fn = getattr(core, name)
    elements = make_elements(fdp)
    bounds = make_bounds(fdp)
    form = fdp.ConsumeIntInRange(0, 5)
    if form == 0:
        ok, result = check_call(name, fn, elements, bounds)
    elif form == 1:
        ok, result = check_call(name, fn, elements, bounds, make_config(fdp) if fdp.ConsumeBool() else None)
    elif form == 2:
        ok, result = check_call(name, fn, elements=elements, page_bounds=bounds, config=make_value(fdp))
    elif form == 3:
        ok, result = check_call(name, fn, *[make_value(fdp) for _ in range(fdp.ConsumeIntInRange(0, 5))])
    elif form == 4:
        kw = {fdp.ConsumeUnicode(4): make_value(fdp) for _ in range(fdp.ConsumeIntInRange(0, 3))}
        ok, result = check_call(name, fn, elements, **kw)
    else:
        ok, result = check_call(name, fn, elements, bounds, elements=elements)
    if not ok:
        return
    if type(result) is not list or not all(type(i) is int and 0 <= i < 2**64 for i in result):
        raise AssertionError(f"{name} returned {result!r}")
    expected = ids_of(elements)
    if expected is None or form >= 3:
        return
    # The reference engine returns nothing for invalid page bounds; the
    # letter-size page is valid.
    must_order = name == "compute_order_pelorin" or (type(bounds) is tuple and bounds == (0, 0, 612, 792))
    if (result or must_order) and sorted(result) != expected:
        raise AssertionError(f"{name}: ids {sorted(result)} for elements with ids {expected}")


def call_classes(fdp):
    kind = fdp.ConsumeIntInRange(0, 6)
    if kind == 0:
        args = [make_value(fdp) for _ in range(fdp.ConsumeIntInRange(0, 7))]
        ok, e = check_call("Element", core.Element, *args)
        if ok:
            (e.id, e.x1, e.y1, e.x2, e.y2, e.label)
            if e.label not in LABELS:
                raise AssertionError("Element.label is not a shared label object")
            check_call("Element.setattr", setattr, e, fdp.PickValueInList(["id", "x1", "label", "foo"]), 1)
    elif kind == 1:
        ok, e = check_call("Element", core.Element, make_id(fdp), make_float(fdp), make_float(fdp),
                           make_float(fdp), make_float(fdp), make_label(fdp))
        if ok and not (0 <= e.id < 2**64):
            raise AssertionError(f"Element id {e.id}")
    elif kind == 2:
        args = [make_float(fdp) for _ in range(fdp.ConsumeIntInRange(0, 4))]
        kw = {fdp.PickValueInList(["min_cut_threshold", "same_row_tolerance", "x"]): make_value(fdp)} \
            if fdp.ConsumeBool() else {}
        check_call("XYCutConfig", core.XYCutConfig, *args, **kw)
    elif kind == 3:
        cfg = make_config(fdp)
        attr = fdp.PickValueInList(["min_cut_threshold", "histogram_resolution_scale", "same_row_tolerance", "x"])
        if fdp.ConsumeBool():
            check_call("XYCutConfig.setattr", setattr, cfg, attr, make_value(fdp))
        else:
            check_call("XYCutConfig.setattr", delattr, cfg, attr)
        (cfg.min_cut_threshold, cfg.histogram_resolution_scale, cfg.same_row_tolerance)
    elif kind == 4:
        check_call("SemanticLabel", core.SemanticLabel, *[make_value(fdp) for _ in range(fdp.ConsumeIntInRange(0, 2))])
        label = fdp.PickValueInList(LABELS)
        if int(label) != LABELS.index(label) or repr(label) != f"SemanticLabel.{['CrossLayout', 'HorizontalTitle', 'VerticalTitle', 'Vision', 'Regular'][int(label)]}":
            raise AssertionError(f"label {label!r}")
    elif kind == 5:
        check_call("reset_log_cache", core.reset_log_cache, *[make_value(fdp) for _ in range(fdp.ConsumeIntInRange(0, 1))])
    else:
        reconfigure_logging(fdp)


# --- the quorlex package -------------------------------------------------------
#
# quorlex.order and its native array module (quorlex._native) document
# TypeError and ValueError for bad arguments. The private native functions
# read the page and configuration tuples like the core reads numbers (so an
# int too large for a double is an OverflowError) and let the buffer
# protocol's own BufferError through (a read-only `out`).

PACKAGE_ALLOWED = {
    "order": (TypeError, ValueError),
    "_native": (TypeError, ValueError, OverflowError, BufferError),
    "order_pages": (TypeError, ValueError),
}


def make_array(fdp):
    """An array for the box arguments: mostly (n, 4) floats, else any dtype,
    shape, stride or writability."""
    import numpy as np

    n = fdp.ConsumeIntInRange(0, 10)
    values = [make_plain_float(fdp) for _ in range(n * 4)]
    with np.errstate(all="ignore"):
        arr = np.array(values, dtype=np.float64).reshape(n, 4)
        kind = fdp.ConsumeIntInRange(0, 9)
        if kind == 0:
            arr = arr.astype(np.float32)
        elif kind == 1:
            arr = arr.astype(fdp.PickValueInList([np.int64, np.uint8, np.float16, np.complex64, bool, object]))
        elif kind == 2:
            arr = arr[::2]  # not contiguous
        elif kind == 3:
            arr = arr.reshape(-1) if n else arr.reshape(0)
        elif kind == 4:
            arr = arr.T
        elif kind == 5:
            arr = arr[:, :3]
        elif kind == 6:
            arr.flags.writeable = False
        elif kind == 7:
            arr = arr.astype(">f8")  # foreign byte order
    return arr


def make_plain_float(fdp):
    kind = fdp.ConsumeIntInRange(0, 3)
    if kind == 0:
        return fdp.PickValueInList(SPECIAL_FLOATS)
    if kind == 1:
        return fdp.ConsumeFloat()
    return float(fdp.ConsumeIntInRange(-50, 1000))


def make_buffer(fdp, n):
    """A buffer for `out` or `labels`: right or wrong size, type, writability."""
    import array as pyarray

    import numpy as np

    kind = fdp.ConsumeIntInRange(0, 7)
    size = n if fdp.ConsumeIntInRange(0, 3) else fdp.ConsumeIntInRange(0, 12)
    if kind <= 2:
        return np.zeros(size, dtype=np.int64)
    if kind == 3:
        return np.zeros(size, dtype=fdp.PickValueInList([np.uint8, np.int32, np.uint64, np.float64]))
    if kind == 4:
        return bytes(size * 8)
    if kind == 5:
        return bytearray(size * 8)
    if kind == 6:
        return pyarray.array("q", [0] * size)
    return make_value(fdp)


def make_box_rows(fdp, n):
    kind = fdp.ConsumeIntInRange(0, 5)
    if kind <= 1:
        return make_array(fdp)
    if kind == 2:
        return [[make_float(fdp) for _ in range(4)] for _ in range(n)]
    if kind == 3:
        return [{"bbox": [make_plain_float(fdp) for _ in range(4)], "label": make_label_name(fdp)} for _ in range(n)]
    if kind == 4:
        return Sequence(fdp, [[make_plain_float(fdp) for _ in range(4)] for _ in range(n)])
    return make_value(fdp)


def make_label_name(fdp):
    kind = fdp.ConsumeIntInRange(0, 4)
    if kind <= 1 and quorlex is not None:
        return fdp.PickValueInList(sorted(quorlex.LABEL_NAMES))
    if kind == 2:
        return fdp.ConsumeUnicode(6)
    return make_label(fdp)


def rows_of(boxes):
    """How many boxes `order` must return, when that can be told."""
    try:
        return len(boxes)
    except (Exception, EvilBaseError):  # noqa: BLE001 - evil lengths
        return None


def check_package(name, fn, *args, **kwargs):
    try:
        return True, fn(*args, **kwargs)
    except RAISED_ON_PURPOSE:
        return False, None
    except PACKAGE_ALLOWED[name]:
        return False, None


def call_order_package(fdp):
    import numpy as np

    n = fdp.ConsumeIntInRange(0, 10)
    boxes = make_box_rows(fdp, n)
    kwargs = {}
    if fdp.ConsumeBool():
        kwargs["page"] = fdp.PickValueInList([None, (612.0, 792.0), (0, 0, 612, 792)]) if fdp.ConsumeBool() \
            else make_value(fdp)
    if fdp.ConsumeBool():
        kwargs["engine"] = fdp.PickValueInList(sorted(_order_engines()) + ["", None, "Reference"])
    if fdp.ConsumeBool():
        kwargs["config"] = fdp.PickValueInList([None, {"min_cut_threshold": make_float(fdp)}, {"x": 1}]) \
            if fdp.ConsumeBool() else make_config(fdp)
    if fdp.ConsumeIntInRange(0, 5) == 0:
        kwargs["label_map"] = {fdp.ConsumeUnicode(5): fdp.PickValueInList(LABELS + [3, None])}
    if "direction" in _order_parameters() and fdp.ConsumeBool():
        kwargs["direction"] = fdp.PickValueInList(["ltr", "rtl", "ttb", "LTR", "", None, 0])
    labels = None
    if fdp.ConsumeBool():
        # One label per box, mostly; a lying length is not followed far.
        count = min(rows_of(boxes) or 0, 64) if fdp.ConsumeIntInRange(0, 3) else fdp.ConsumeIntInRange(0, 10)
        labels = [make_label_name(fdp) for _ in range(count)]
    ok, result = check_package("order", quorlex.order, boxes, labels, **kwargs)
    if not ok:
        return
    if not isinstance(result, np.ndarray) or result.dtype != np.int64 or result.ndim != 1:
        raise AssertionError(f"order returned {result!r}")
    count = rows_of(boxes)
    if type(boxes) in (list, np.ndarray) and count is not None and sorted(result.tolist()) != list(range(count)):
        raise AssertionError(f"order returned {result.tolist()} for {count} boxes")


def _order_parameters():
    import inspect

    return inspect.signature(quorlex.order).parameters


def _order_engines():
    try:
        from quorlex._order import ENGINES
    except ImportError:
        return ["reference", "density"]
    return list(ENGINES)


def call_native(fdp):
    import numpy as np

    native = quorlex._native
    boxes = make_array(fdp) if fdp.ConsumeIntInRange(0, 4) else make_value(fdp)
    n = boxes.shape[0] if isinstance(boxes, np.ndarray) and boxes.ndim else 0
    out = make_buffer(fdp, n)
    kind = fdp.ConsumeIntInRange(0, 4)
    if kind == 4 and hasattr(native, "order_auto"):
        page = (0.0, 0.0, 612.0, 792.0) if fdp.ConsumeBool() \
            else tuple(make_float(fdp) for _ in range(fdp.ConsumeIntInRange(3, 4)))
        roles = None if fdp.ConsumeBool() else make_buffer(fdp, n)
        ok, written = check_package("_native", native.order_auto, boxes, out, page, roles)
        if ok and (type(written) is not int or not 0 <= written <= n):
            raise AssertionError(f"order_auto wrote {written!r} of {n}")
        return
    if kind == 0:
        labels = None if fdp.ConsumeBool() else make_buffer(fdp, n)
        if isinstance(labels, np.ndarray) and fdp.ConsumeBool():
            labels = np.array([fdp.ConsumeIntInRange(0, 6) for _ in range(n)], dtype=np.uint8)
        page = fdp.PickValueInList([None, (0.0, 0.0, 612.0, 792.0)]) if fdp.ConsumeBool() \
            else tuple(make_float(fdp) for _ in range(fdp.ConsumeIntInRange(3, 4)))
        config = None if fdp.ConsumeBool() else tuple(make_float(fdp) for _ in range(fdp.ConsumeIntInRange(2, 3)))
        ok, written = check_package("_native", native.order_reference, boxes, labels, out, page, config)
    elif kind == 1:
        ok, written = check_package("_native", native.order_density, boxes, out)
    elif kind == 2:
        ok, bounds = check_package("_native", native.page_union, boxes)
        if ok:
            x1, y1, x2, y2 = bounds
            width, height = np.float32(x2) - np.float32(x1), np.float32(y2) - np.float32(y1)
            if not (np.isfinite(width) and width > 0 and np.isfinite(height) and height > 0):
                raise AssertionError(f"page_union gave an invalid page {bounds}")
        return
    else:
        check_package("_native", getattr(native, fdp.PickValueInList(["order_reference", "order_density",
                                                                      "page_union"])),
                      *[make_value(fdp) for _ in range(fdp.ConsumeIntInRange(0, 6))])
        return
    if not ok:
        return
    if type(written) is not int or not 0 <= written <= n:
        raise AssertionError(f"native order wrote {written!r} of {n}")
    if isinstance(out, np.ndarray) and (kind == 1 or page is None) and written == n:
        if sorted(out[:n].tolist()) != list(range(n)):
            raise AssertionError(f"native order wrote {out.tolist()} for {n} boxes")
    if kind == 1 or page is None:
        if written != n:
            raise AssertionError(f"native order wrote {written} of {n} indices on a page it chose itself")


def call_pickle(fdp):
    import pickle

    obj = fdp.PickValueInList(LABELS) if fdp.ConsumeBool() else (make_element(fdp) or make_config(fdp))
    copy = pickle.loads(pickle.dumps(obj, protocol=fdp.ConsumeIntInRange(0, pickle.HIGHEST_PROTOCOL)))
    if type(obj) is core.SemanticLabel:
        if copy is not obj:
            raise AssertionError("an unpickled label is not the shared object")
        return
    fields = ("id", "x1", "y1", "x2", "y2", "label") if type(obj) is core.Element else \
        ("min_cut_threshold", "histogram_resolution_scale", "same_row_tolerance")
    for f in fields:
        a, b = getattr(obj, f), getattr(copy, f)
        if not (a is b or a == b or (a != a and b != b)):
            raise AssertionError(f"pickled {f} {a!r} came back as {b!r}")


def call_order_pages(fdp):
    pages = []
    for _ in range(fdp.ConsumeIntInRange(0, 3)):
        n = fdp.ConsumeIntInRange(0, 5)
        page = {"boxes": [{"bbox": [make_plain_float(fdp) for _ in range(4)], "label": make_label_name(fdp),
                           "id": fdp.ConsumeIntInRange(0, 9)} for _ in range(n)]}
        if fdp.ConsumeBool():
            page["width"], page["height"] = make_plain_float(fdp), make_plain_float(fdp)
        pages.append(page)
    engine = fdp.PickValueInList(sorted(_order_engines()))
    try:
        results = list(quorlex.order_pages(pages, engine=engine))
    except RAISED_ON_PURPOSE:
        return
    except PACKAGE_ALLOWED["order_pages"]:
        return
    if len(results) != len(pages):
        raise AssertionError(f"order_pages gave {len(results)} results for {len(pages)} pages")


def call_synthetic(fdp):
    """A generated page (any family name, any seed), ordered by every engine.

    The generator is in the project's tools (``pip install -e tools``); without
    them this call does nothing.
    """
    try:
        from quorlex_tools import synthetic
    except ImportError:
        return
    family = fdp.PickValueInList(list(synthetic.FAMILIES)) if fdp.ConsumeIntInRange(0, 5) else fdp.ConsumeUnicode(6)
    seed = fdp.ConsumeIntInRange(0, 2**16) if fdp.ConsumeIntInRange(0, 5) else make_id(fdp)
    try:
        page = synthetic.generate_page(family, seed)
    except RAISED_ON_PURPOSE + (TypeError, ValueError, OverflowError):
        return
    boxes = [box["bbox"] for box in page["boxes"]]
    labels = [box["label"] for box in page["boxes"]]
    for engine in _order_engines():
        kwargs = {"page": (page["width"], page["height"]), "engine": engine}
        if "direction" in _order_parameters():
            kwargs["direction"] = page.get("direction", "ltr")
        result = quorlex.order(boxes, labels, **kwargs)
        if sorted(result.tolist()) != list(range(len(boxes))):
            raise AssertionError(f"order({family!r}, seed {seed}, {engine}) gave {result.tolist()}")


def call_package(fdp):
    """The quorlex package's own callables, as far as they are installed."""
    if quorlex is None:
        return
    kind = fdp.ConsumeIntInRange(0, 6)
    if kind <= 1:
        call_order_package(fdp)
    elif kind == 2:
        call_native(fdp)
    elif kind == 3:
        call_pickle(fdp)
    elif kind == 4:
        call_order_pages(fdp)
    elif kind == 5:
        call_synthetic(fdp)
    else:
        quorlex.reset_log_cache()

ORDER_NAMES = ["compute_order", "compute_order_paper", "compute_order_pelorin"]


def TestOneInput(data):
    fdp = atheris.FuzzedDataProvider(data)
    for _ in range(fdp.ConsumeIntInRange(1, 4)):
        what = fdp.ConsumeIntInRange(0, 5)
        if what <= 2:
            call_order(fdp, ORDER_NAMES[what])
        elif what <= 4:
            call_classes(fdp)
        else:
            call_package(fdp)
    if unexpected_unraisable:
        raise AssertionError(f"unexpected unraisable exceptions: {unexpected_unraisable}")


def main():
    # NumPy's casts of NaN to ints warn; the values are what is fuzzed here.
    warnings.simplefilter("ignore", RuntimeWarning)
    # The native module gives no coverage feedback (it is built without
    # instrumentation); the branches of this harness and of the package's
    # Python code do, so that the fuzzer keeps inputs that reach new kinds of
    # values and calls.
    atheris.instrument_all()
    atheris.Setup(sys.argv, TestOneInput)
    atheris.Fuzz()


if __name__ == "__main__":
    main()
