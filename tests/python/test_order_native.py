"""The package's native module called directly: it refuses bad buffers with an
exception and never reads or writes past them."""

from __future__ import annotations

from typing import Any

import numpy as np
import pytest

import _quorlex_core as core
from quorlex import _native

BOXES = np.array([[0, 0, 100, 100], [0, 200, 100, 300], [0, 110, 100, 190]], dtype=np.float64)
CODES = np.array([4, 4, 3], dtype=np.uint8)
PAGE = (0.0, 0.0, 200.0, 400.0)


def out(n: int = 3, dtype: Any = np.int64) -> Any:
    return np.full(n, -1, dtype=dtype)


def test_orders_into_the_output_buffer_and_returns_the_count() -> None:
    result = out()
    assert _native.order_reference(BOXES, CODES, result, PAGE, None) == 3
    assert result.tolist() == [0, 2, 1]  # the Vision box goes between the two others
    result32 = out()
    assert _native.order_reference(BOXES.astype(np.float32), CODES, result32, PAGE, (15.0, 0.5, 10.0)) == 3
    assert result32.tolist() == [0, 2, 1]
    assert _native.order_density(BOXES, result) == 3 and sorted(result.tolist()) == [0, 1, 2]


def test_an_invalid_page_writes_nothing_like_the_core() -> None:
    result = out()
    assert _native.order_reference(BOXES, CODES, result, (0.0, 0.0, 0.0, 0.0), None) == 0
    assert result.tolist() == [-1, -1, -1]
    elements = [core.Element(i, x1, y1, x2, y2, core.SemanticLabel.Regular)
                for i, (x1, y1, x2, y2) in enumerate(BOXES.tolist())]
    assert core.compute_order(elements, (0, 0, 0, 0)) == []


def test_page_union_matches_what_order_reference_uses_for_none() -> None:
    assert _native.page_union(BOXES) == (0.0, 0.0, 100.0, 300.0)
    by_none, by_union = out(), out()
    _native.order_reference(BOXES, None, by_none, None, None)
    _native.order_reference(BOXES, None, by_union, _native.page_union(BOXES), None)
    assert by_none.tolist() == by_union.tolist()


BAD_CALLS: list[tuple[str, tuple[Any, ...], type[Exception], str]] = [
    ("int boxes", (BOXES.astype(np.int64), CODES, out(), PAGE, None), TypeError, "boxes must hold float32 or float64 values"),
    ("float16 boxes", (BOXES.astype(np.float16), CODES, out(), PAGE, None), TypeError, "boxes must hold float32 or float64 values"),
    ("big-endian boxes", (BOXES.astype(">f8"), CODES, out(), PAGE, None), TypeError, "boxes must hold float32 or float64 values"),
    ("(n, 3) boxes", (BOXES[:, :3].copy(), CODES, out(), PAGE, None), ValueError, "boxes must have shape (n, 4)"),
    ("flat boxes", (BOXES.ravel(), CODES, out(), PAGE, None), ValueError, "boxes must have shape (n, 4)"),
    # NumPy itself refuses these views, with its own messages
    ("strided boxes", (np.hstack([BOXES, BOXES])[:, ::2], CODES, out(), PAGE, None), ValueError, ""),
    ("boxes no buffer", ([[0, 0, 1, 1]], CODES, out(1), PAGE, None), TypeError, ""),
    ("short labels", (BOXES, CODES[:2].copy(), out(), PAGE, None), ValueError, "labels has 2 items but boxes has 3"),
    ("label 5", (BOXES, np.array([4, 5, 4], dtype=np.uint8), out(), PAGE, None), ValueError, "labels[1] is not a label number: 5"),
    ("int64 labels", (BOXES, CODES.astype(np.int64), out(), PAGE, None), TypeError, "labels must be a 1-D uint8 buffer"),
    ("short out", (BOXES, CODES, out(2), PAGE, None), ValueError, "out has 2 items but boxes has 3"),
    ("int32 out", (BOXES, CODES, out(dtype=np.int32), PAGE, None), TypeError, "out must be a writable 1-D int64 buffer"),
    ("read-only out", (BOXES, CODES, np.frombuffer(bytes(24), dtype=np.int64), PAGE, None), ValueError, ""),
    ("bytes out", (BOXES, CODES, bytes(24), PAGE, None), BufferError, ""),
    ("page list", (BOXES, CODES, out(), list(PAGE), None), TypeError, "page must be a tuple of 4 floats"),
    ("page str", (BOXES, CODES, out(), (0, 0, "1", 1), None), TypeError, "must be real number, not str"),
    ("config dict", (BOXES, CODES, out(), PAGE, {}), TypeError, "config must be a tuple of 3 floats"),
    ("four arguments", (BOXES, CODES, out(), PAGE), TypeError, "order_reference() takes 5 positional arguments but 4 were given"),
]


@pytest.mark.parametrize(("args", "exc", "message"), [c[1:] for c in BAD_CALLS], ids=[c[0] for c in BAD_CALLS])
def test_bad_arguments_raise_and_leave_the_output_alone(args: tuple[Any, ...], exc: type[Exception], message: str) -> None:
    with pytest.raises(exc) as info:
        _native.order_reference(*args)
    if message:
        assert str(info.value) == message
    if len(args) > 2 and isinstance(args[2], np.ndarray) and args[2].flags.writeable:
        assert (args[2] == -1).all()


def test_density_refuses_the_same_buffers() -> None:
    with pytest.raises(ValueError, match=r"^out has 2 items but boxes has 3$"):
        _native.order_density(BOXES, out(2))
    with pytest.raises(TypeError, match=r"^boxes must hold float32 or float64 values$"):
        _native.order_density(BOXES.astype(np.int32), out())  # type: ignore[arg-type]
    with pytest.raises(TypeError, match=r"^order_density\(\) takes 2 positional arguments but 1 was given$"):
        _native.order_density(BOXES)  # type: ignore[call-arg]


@pytest.mark.parametrize(("module", "symbol"), [(_native, "PyInit__native"), (core, "PyInit__quorlex_core")])
def test_each_shared_object_exports_only_its_init_function(module: Any, symbol: str) -> None:
    import shutil
    import subprocess

    nm = shutil.which("nm")
    if nm is None:
        pytest.skip("nm (binutils) is not installed")
    listing = subprocess.run([nm, "-D", "--defined-only", module.__file__], capture_output=True, text=True, check=True)
    exported = [line.split()[-1] for line in listing.stdout.splitlines() if line.split()[1] not in ("w", "V")]
    assert exported == [symbol]


def _auto_pages() -> list[Any]:
    from quorlex_tools import synthetic

    pages: list[Any] = [BOXES, BOXES.astype(np.float32), np.empty((0, 4))]
    for page in synthetic.generate(["article-2", "book", "table", "form", "scan-report"], range(3)):
        pages.append(np.array([b["bbox"] for b in page["boxes"]], dtype=np.float64))
    odd = pages[-1].copy()  # coordinates without a place, and one past the float range
    odd[0, 1], odd[1, 2], odd[2, 3] = np.nan, np.inf, 1e39
    pages.append(odd)
    pages.append(np.array([[5.0, 5.0, 5.0, 5.0], [5.0, 5.0, 5.0, 5.0]]))  # a page of no extent
    return pages


def test_auto_without_a_page_takes_the_page_the_package_took() -> None:
    from quorlex._order import page_bounds

    differs_on_a_unit_page = False
    for boxes in _auto_pages():
        n = boxes.shape[0]
        by_none, by_bounds, by_unit = out(n), out(n), out(n)
        assert _native.order_auto(boxes, by_none, None, None) == n
        _native.order_auto(boxes, by_bounds, page_bounds(None, boxes), None)
        assert by_none.tolist() == by_bounds.tolist()
        _native.order_auto(boxes, by_unit, (0.0, 0.0, 1.0, 1.0), None)
        differs_on_a_unit_page = differs_on_a_unit_page or by_unit.tolist() != by_none.tolist()
    # the page given counts: the pages above tell a made-up page from their own
    assert differs_on_a_unit_page
