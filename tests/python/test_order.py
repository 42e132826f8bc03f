"""quorlex.order: the input forms it accepts, the page it picks, its errors."""

from __future__ import annotations

import math
from collections.abc import Callable
from typing import Any

import numpy as np
import numpy.typing as npt
import pytest

import _quorlex_core as core
import quorlex
from quorlex import SemanticLabel as L

# Title over two columns, boxes listed out of order.
PAGE_BOXES = [[316.0, 120.0, 540.0, 700.0], [72.0, 60.0, 540.0, 96.0], [72.0, 120.0, 296.0, 700.0]]
PAGE_NAMES = ["Text", "Title", "Text"]
PAGE_ORDER = [1, 2, 0]


def core_order(
    boxes: Any,
    labels: list[L] | None,
    page: tuple[float, float, float, float],
    engine: str = "reference",
    config: core.XYCutConfig | None = None,
) -> list[int]:
    """The order of the Element route, with the box indices as ids."""
    rows = np.asarray(boxes, dtype=np.float64).reshape(-1, 4).tolist()
    labels = labels or [L.Regular] * len(rows)
    elements = [core.Element(i, x1, y1, x2, y2, labels[i]) for i, (x1, y1, x2, y2) in enumerate(rows)]
    entry = core.compute_order if engine == "reference" else core.compute_order_pelorin
    return entry(elements, page, config)


BOX_FORMS: list[tuple[str, Callable[[], Any]]] = [
    ("float64 array", lambda: np.array(PAGE_BOXES)),
    ("float32 array", lambda: np.array(PAGE_BOXES, dtype=np.float32)),
    ("int32 array", lambda: np.array(PAGE_BOXES, dtype=np.int32)),
    ("big-endian float64", lambda: np.array(PAGE_BOXES, dtype=">f8")),
    ("Fortran-ordered array", lambda: np.asfortranarray(np.array(PAGE_BOXES))),
    ("strided view", lambda: np.hstack([np.array(PAGE_BOXES), np.zeros((3, 4))])[:, :4]),
    ("object array", lambda: np.array(PAGE_BOXES, dtype=object)),
    ("memoryview", lambda: np.array(PAGE_BOXES).data),
    ("list of lists", lambda: PAGE_BOXES),
    ("tuple of tuples of ints", lambda: tuple(tuple(int(v) for v in row) for row in PAGE_BOXES)),
    ("list of arrays", lambda: [np.array(row) for row in PAGE_BOXES]),
    ("dicts", lambda: [{"bbox": row} for row in PAGE_BOXES]),
]


@pytest.mark.parametrize("make", [m for _, m in BOX_FORMS], ids=[n for n, _ in BOX_FORMS])
@pytest.mark.parametrize("engine", ["reference", "density"])
def test_every_box_form_gives_the_same_int64_order(make: Callable[[], Any], engine: str) -> None:
    result = quorlex.order(make(), PAGE_NAMES, page=(612, 792), engine=engine)
    assert result.dtype == np.int64
    assert result.tolist() == PAGE_ORDER


def test_labels_by_name_by_variant_and_from_dicts_agree() -> None:
    # Three stacked boxes: as titles the reference engine reads them bottom-up.
    boxes = [[0, 0, 100, 20], [0, 50, 100, 70], [0, 100, 100, 120]]
    names = ["HorizontalTitle", "horizontal_title", "Horizontal Title"]
    variants = [L.HorizontalTitle] * 3
    page = (200, 300)
    by_name = quorlex.order(boxes, names, page=page, engine="reference")
    by_variant = quorlex.order(boxes, variants, page=page, engine="reference")
    from_dicts = quorlex.order([{"bbox": b, "label": n} for b, n in zip(boxes, names)], page=page, engine="reference")
    assert by_name.tolist() == by_variant.tolist() == from_dicts.tolist() == [2, 1, 0]
    assert by_name.tolist() == core_order(boxes, variants, (0, 0, 200, 300))


def test_explicit_labels_win_over_the_dicts_labels() -> None:
    # Three stacked boxes; as titles only, the engine orders them bottom-up.
    boxes = [[0, 0, 100, 20], [0, 50, 100, 70], [0, 100, 100, 120]]
    dicts = [{"bbox": b, "label": "horizontal-title"} for b in boxes]
    page = (200, 300)
    assert quorlex.order(dicts, page=page, engine="reference").tolist() == [2, 1, 0]
    assert quorlex.order(dicts, ["text"] * 3, page=page, engine="reference").tolist() == [0, 1, 2]
    # A dict without a label is Regular.
    assert quorlex.order([{"bbox": b} for b in boxes], page=page, engine="reference").tolist() == [0, 1, 2]


@pytest.mark.parametrize("engine", ["reference", "density"])
@pytest.mark.parametrize(
    "boxes",
    [[], np.empty((0, 4)), np.empty((0,)), np.empty((0, 4), dtype=np.float32)],
    ids=["list", "array (0, 4)", "array (0,)", "float32"],
)
def test_no_boxes_give_an_empty_int64_array(boxes: Any, engine: str) -> None:
    result = quorlex.order(boxes, engine=engine)
    assert result.dtype == np.int64 and result.shape == (0,)


def test_page_as_width_height_is_the_page_from_the_origin() -> None:
    assert (
        quorlex.order(PAGE_BOXES, PAGE_NAMES, page=(612, 792), engine="reference").tolist()
        == quorlex.order(PAGE_BOXES, PAGE_NAMES, page=(0, 0, 612, 792), engine="reference").tolist()
    )


NAN, INF = math.nan, math.inf
# boxes -> the page that page=None stands for
UNION_CASES = [
    ([[10, 20, 30, 40], [5, 50, 15, 60]], (5, 20, 30, 60)),
    ([[10, 20, 30, 40], [NAN, 0, 50, NAN]], (10, 0, 50, 40)),
    ([[10, 20, 30, 40], [-INF, 20, INF, 40]], (10, 20, 30, 40)),
    ([[30, 40, 10, 20]], (10, 20, 30, 40)),  # corners given the wrong way round
    ([[10, 20, 10, 20]], (10, 20, 11, 21)),  # a point: sides widened to one unit
    ([[NAN, NAN, NAN, NAN], [INF, INF, INF, INF]], (0, 0, 1, 1)),  # nothing finite
    ([[1e30, 0, 1e30, 1]], (1e30, 0, float(np.nextafter(np.float32(1e30), np.float32(INF))), 1)),
    ([[-3e38, 0, 3e38, 1]], (-1.7e38, 0, 1.7e38, 1)),  # a width beyond the float range
    ([[0.1, 0.2, 0.3, 0.4]], tuple(float(np.float32(v)) for v in (0.1, 0.2, 0.3, 0.4))),
]


@pytest.mark.parametrize(("boxes", "page"), UNION_CASES)
def test_page_none_is_the_union_of_the_finite_coordinates(
    boxes: list[list[float]], page: tuple[float, float, float, float], captured: list[Any]
) -> None:
    got = quorlex.order(boxes, engine="reference")
    got_records = [r.getMessage() for r in captured]
    captured.clear()
    expected = core_order(boxes, None, page)
    assert got.tolist() == expected
    assert sorted(got.tolist()) == list(range(len(boxes)))
    assert got_records == [r.getMessage() for r in captured]


ERROR_CASES: list[tuple[dict[str, Any], type[Exception], str]] = [
    # boxes
    ({"boxes": 5}, TypeError, "boxes must be an (n, 4) array, a sequence of 4-sequences or a sequence of dicts with a 'bbox' key, not int"),
    ({"boxes": "abcd"}, TypeError, "boxes must be an (n, 4) array, a sequence of 4-sequences or a sequence of dicts with a 'bbox' key, not str"),
    ({"boxes": [[0, 0, 1, 1], [0, 0, 1]]}, ValueError, "boxes[1] has 3 values, expected 4"),
    ({"boxes": [[0, 0, 1, 1], [0, 0, 1, 1, 5], [1]]}, ValueError, "boxes[1] has 5 values, expected 4"),
    ({"boxes": [[0, 0, 1, 1], 7]}, TypeError, "boxes[1] is not a sequence of 4 numbers: int"),
    ({"boxes": [[0, 0, 1, 1], "abcd"]}, TypeError, "boxes[1] is not a sequence of 4 numbers: str"),
    ({"boxes": [[0, 0, 1, 1], [0, "1", 1, 1]]}, TypeError, "boxes[1][1] is not a real number: '1'"),
    ({"boxes": [[0, 0, 1, 1], [0, 0, 1j, 1]]}, TypeError, "boxes[1][2] is not a real number: 1j"),
    ({"boxes": [[0, 0, 1, None]]}, TypeError, "boxes[0][3] is not a real number: None"),
    ({"boxes": [[0, 0, 1, 10**400]]}, ValueError, f"boxes[0][3] is too large for a float: {10**400!r}"),
    ({"boxes": np.zeros((3, 5))}, ValueError, "boxes[0] has 5 values, expected 4"),
    ({"boxes": np.zeros((2, 4, 1))}, ValueError, "boxes must have shape (n, 4), got (2, 4, 1)"),
    ({"boxes": np.zeros(8)}, ValueError, "boxes must have shape (n, 4), got (8,)"),
    ({"boxes": np.zeros((2, 4), dtype=complex)}, TypeError, "boxes has dtype complex128, expected real numbers"),
    ({"boxes": np.array([["a", "b", "c", "d"]])}, TypeError, "boxes has dtype <U1, expected real numbers"),
    ({"boxes": [{"bbox": [0, 0, 1, 1]}, {"box": [0, 0, 1, 1]}]}, ValueError, "boxes[1] has no 'bbox' key"),
    ({"boxes": [{"bbox": [0, 0, 1, 1]}, [0, 0, 1, 1]]}, TypeError, "boxes[1] is not a dict with a 'bbox' key: list"),
    ({"boxes": [{"bbox": [0, 0, 1, 1]}, {"bbox": [0, 0, 1]}]}, ValueError, "boxes[1]['bbox'] has 3 values, expected 4"),
    # labels
    ({"labels": ["text"]}, ValueError, "labels has 1 items but boxes has 3"),
    ({"labels": "text"}, TypeError, "labels must be a sequence of labels or label names, not str"),
    ({"labels": 3}, TypeError, "labels must be a sequence of labels or label names, not int"),
    ({"labels": ["text", 4, "x"]}, TypeError, "labels[1] is neither a SemanticLabel nor a label name: 4"),
    ({"labels": ["text", None, "x"]}, TypeError, "labels[1] is neither a SemanticLabel nor a label name: None"),
    (
        {"labels": ["text", "Title", "Sidebar"]},
        ValueError,
        "labels[2] is an unknown label name: 'Sidebar'; the known names are listed in "
        "quorlex.LABEL_NAMES (add your own with label_map=, or read unknown names as text with "
        'unknown_labels="text")',
    ),
    (
        {"boxes": [{"bbox": [0, 0, 1, 1], "label": "text"}, {"bbox": [0, 0, 1, 1], "label": "blob"}]},
        ValueError,
        "boxes[1]['label'] is an unknown label name: 'blob'; the known names are listed in "
        "quorlex.LABEL_NAMES (add your own with label_map=, or read unknown names as text with "
        'unknown_labels="text")',
    ),
    ({"label_map": {"x": 4}}, TypeError, "label_map['x'] is not a SemanticLabel, a role or a label name: 4"),
    (
        {"label_map": {"x": "Sidebar"}},
        ValueError,
        "label_map['x'] is neither a role nor a known label name: 'Sidebar'; the roles are paragraph, title, "
        "heading, list-item, caption, picture, table, formula, page-header, page-footer, page-number, footnote, "
        "separator, line, key, value, watermark",
    ),
    ({"unknown_labels": "ignore"}, ValueError, "unknown_labels must be 'error' or 'text', not 'ignore'"),
    ({"label_map": {3: L.Vision}}, TypeError, "label_map key 3 is not a str"),
    (
        {"label_map": [("x", L.Vision)]},
        TypeError,
        "label_map must be a mapping of names to a SemanticLabel, a role or a label name, not list",
    ),
    # page
    ({"page": (612,)}, ValueError, "page has 1 values, expected 2 (width, height) or 4 (x1, y1, x2, y2)"),
    ({"page": 612}, TypeError, "page must be (x1, y1, x2, y2) or (width, height), not int"),
    ({"page": "ab"}, TypeError, "page must be (x1, y1, x2, y2) or (width, height), not str"),
    ({"page": (612, "792")}, TypeError, "page[1] is not a real number: '792'"),
    ({"page": (612, NAN)}, ValueError, "page[1] is not finite as a 32-bit float: nan"),
    ({"page": (INF, 792)}, ValueError, "page[0] is not finite as a 32-bit float: inf"),
    ({"page": (0, 0, 1e39, 5)}, ValueError, "page[2] is not finite as a 32-bit float: 1e+39"),
    ({"page": (0, 792)}, ValueError, "page has width 0.0; it must be positive and finite"),
    ({"page": (10, 10, 20, 5)}, ValueError, "page has height -5.0; it must be positive and finite"),
    ({"page": (-3e38, 0, 3e38, 1)}, ValueError, "page has width inf; it must be positive and finite"),
    # config
    ({"config": 15}, TypeError, "config must be an XYCutConfig, a dict of its fields or None, not int"),
    ({"config": {"min_cut": 1}}, TypeError, "config has no field 'min_cut'; the fields are min_cut_threshold, histogram_resolution_scale, same_row_tolerance"),
    ({"config": {"same_row_tolerance": "x"}}, TypeError, "config['same_row_tolerance'] is not a real number: 'x'"),
    # engine
    ({"engine": "fast"}, ValueError, "engine must be one of 'reference', 'density', 'auto', not 'fast'"),
    ({"engine": ["reference"]}, ValueError, "engine must be one of 'reference', 'density', 'auto', not ['reference']"),
]


@pytest.mark.parametrize(("kwargs", "exc", "message"), ERROR_CASES)
def test_bad_input_raises_naming_the_argument_and_index(kwargs: dict[str, Any], exc: type[Exception], message: str) -> None:
    kwargs = {"boxes": PAGE_BOXES, **kwargs}
    boxes = kwargs.pop("boxes")
    with pytest.raises(exc) as info:
        quorlex.order(boxes, **kwargs)
    assert type(info.value) is exc
    assert str(info.value) == message


def test_config_as_dict_equals_the_xy_cut_config() -> None:
    rng = np.random.default_rng(7)
    xy = rng.uniform(0, 500, size=(40, 2))
    boxes = np.hstack([xy, xy + rng.uniform(5, 80, size=(40, 2))])
    fields = {"min_cut_threshold": 3, "histogram_resolution_scale": 2.0, "same_row_tolerance": 1}
    by_dict = quorlex.order(boxes, page=(600, 600), config=fields, engine="reference")
    by_object = quorlex.order(boxes, page=(600, 600), config=quorlex.XYCutConfig(**fields), engine="reference")
    assert by_dict.tolist() == by_object.tolist()
    assert by_dict.tolist() == core_order(boxes, None, (0, 0, 600, 600), config=quorlex.XYCutConfig(3, 2.0, 1))
    # The engine sees the new values: the default order differs on this page.
    assert by_dict.tolist() != quorlex.order(boxes, page=(600, 600), engine="reference").tolist()


def test_the_input_array_is_left_unchanged() -> None:
    boxes: npt.NDArray[np.float64] = np.array(PAGE_BOXES)
    before = boxes.copy()
    quorlex.order(boxes, PAGE_NAMES, engine="reference")
    assert np.array_equal(boxes, before) and boxes.flags.writeable


@pytest.mark.parametrize("module", ["quorlex._order", "quorlex._labels"])
def test_docstring_examples_hold(module: str) -> None:
    import doctest
    import importlib

    result = doctest.testmod(importlib.import_module(module))
    assert result.attempted > 0 and result.failed == 0


def test_auto_reads_headings_with_their_text_and_separators_last() -> None:
    # the bundled newspaper page: each section header right before its
    # text; the same page with a separator between two columns reads it last
    import json
    from pathlib import Path

    page = json.loads((Path(__file__).resolve().parents[2] / "examples" / "pages" / "newspaper.jsonl").read_text())
    boxes = np.array([b["bbox"] for b in page["boxes"]], dtype=np.float64)
    labels = [b["label"] for b in page["boxes"]]
    got = quorlex.order(boxes, labels, page=(page["width"], page["height"])).tolist()
    assert got == [0, 1, 2, 3, 4, 5, 6, 7, 14, 15, 16, 17, 18, 19, 8, 9, 10, 11, 12, 13, 20, 21]
    assert quorlex.order(boxes, ["Text"] * len(labels), page=(page["width"], page["height"])).tolist() != got
    with_rule = np.vstack([boxes, [[810, 150, 814, 990]]])
    got = quorlex.order(with_rule, labels + ["SeparatorRegion"], page=(page["width"], page["height"])).tolist()
    assert got[-1] == len(labels) and sorted(got) == list(range(len(labels) + 1))


@pytest.mark.parametrize("roles, error, message", [
    (np.zeros(2, dtype=np.uint8), ValueError, "roles has 2 items but boxes has 3"),
    # the first number past the engine's roles: a watermark, the last role, reaches it as a separator
    (np.array([0, quorlex.ROLES.index("watermark"), 0], dtype=np.uint8), ValueError,
     f"roles[1] is not a role number: {quorlex.ROLES.index('watermark')}"),
    (np.zeros(3, dtype=np.int64), TypeError, "roles must be a 1-D uint8 buffer"),
])
def test_native_auto_refuses_bad_roles(roles: Any, error: type[Exception], message: str) -> None:
    from quorlex import _native

    boxes = np.array([[0, 0, 10, 10], [0, 20, 10, 30], [0, 40, 10, 50]], dtype=np.float64)
    with pytest.raises(error) as caught:
        _native.order_auto(boxes, np.empty(3, dtype=np.int64), None, roles)
    assert str(caught.value) == message


def test_auto_reads_a_page_header_before_the_body_under_it() -> None:
    # a real newspaper page (reichsanzeiger, page 60 of the set): from
    # geometry alone the running head over the right-hand columns is read
    # after the column under it; with its role it comes before
    import json
    from pathlib import Path

    path = Path(__file__).resolve().parents[2] / "examples" / "real-pages" / "reichsanzeiger.jsonl"
    page = json.loads(path.read_text(encoding="utf-8").splitlines()[60])
    regions = [b for b in page["boxes"] if b["order"] is not None]  # the printed rules left out
    boxes = np.array([b["bbox"] for b in regions], dtype=np.float64)
    labels = [b["label"] for b in regions]
    truth = [b["order"] for b in regions]
    size = (page["width"], page["height"])
    head, body = truth.index(7), truth.index(15)  # the head, the column under it
    assert labels[head] == "header" and boxes[body][1] > boxes[head][3]
    with_roles = quorlex.order(boxes, labels, page=size).tolist()
    without = quorlex.order(boxes, ["text"] * len(labels), page=size).tolist()
    assert with_roles.index(head) < with_roles.index(body)
    assert without.index(head) > without.index(body)


@pytest.mark.parametrize("engine", ["auto", "density"])
def test_config_given_to_an_engine_that_ignores_it_warns_naming_the_engine(engine: str) -> None:
    boxes = [[90, 20, 98, 40], [50, 26, 82, 57], [1, 75, 12, 133]]
    config = {"min_cut_threshold": 60.0}
    with pytest.warns(UserWarning) as record:
        got = quorlex.order(boxes, page=(200, 200), engine=engine, config=config)
    assert [str(w.message) for w in record] == [
        f"config is ignored by the {engine!r} engine; only the 'reference' engine uses it"]
    assert record[0].filename == __file__  # points at the caller
    assert got.tolist() == quorlex.order(boxes, page=(200, 200), engine=engine).tolist()
    # the engine that reads it does not warn (warnings are errors in these tests)
    assert quorlex.order(boxes, page=(200, 200), engine="reference", config=config).tolist() != \
        quorlex.order(boxes, page=(200, 200), engine="reference", config={"min_cut_threshold": 1.0}).tolist()


# --- blocks ------------------------------------------------------------------


def _lines(x: float, top: float, count: int) -> list[list[float]]:
    """`count` lines of text 200 wide and 10 tall at `x` from `top` down, 4 apart."""
    return [[x, top + 14 * k, x + 200, top + 14 * k + 10] for k in range(count)]


# Two columns of lines given bottom line first, the left one in two
# paragraphs, and a picture under them; a page of paragraph regions.
LINES_PAGE = _lines(300, 100, 5)[::-1] + _lines(60, 100, 3)[::-1] + _lines(60, 160, 3)[::-1] + [[60, 300, 500, 500]]


@pytest.mark.parametrize("boxes, kwargs, want", [
    (LINES_PAGE, {}, [[7, 6, 5], [10, 9, 8], [4, 3, 2, 1, 0], [11]]),
    # a picture's role does not break the blocks of lines
    (LINES_PAGE, {"labels": ["Text"] * 11 + ["Picture"]}, [[7, 6, 5], [10, 9, 8], [4, 3, 2, 1, 0], [11]]),
    # mirrored, the right column is read first
    (LINES_PAGE, {"direction": "rtl"}, [[4, 3, 2, 1, 0], [7, 6, 5], [10, 9, 8], [11]]),
    (LINES_PAGE, {"engine": "density"}, "singletons"),
    (LINES_PAGE, {"engine": "reference"}, "singletons"),
    (PAGE_BOXES, {"labels": PAGE_NAMES}, [[1], [2], [0]]),
    ([], {}, []),
], ids=["lines", "with labels", "rtl", "density", "reference", "regions", "empty"])
def test_blocks_cut_the_order_into_its_blocks(boxes: Any, kwargs: dict[str, Any], want: Any) -> None:
    ids, blocks = quorlex.order(boxes, page=(612, 792), blocks=True, **kwargs)
    assert ids.tolist() == quorlex.order(boxes, page=(612, 792), **kwargs).tolist()
    assert all(b.dtype == np.int64 for b in blocks)
    got = [b.tolist() for b in blocks]
    assert got == ([[i] for i in ids.tolist()] if want == "singletons" else want)


def test_lines_named_as_lines_chain_beside_a_table() -> None:
    # three lines beside twelve small cells: too few to show that the page is
    # made of lines, unless their label says so (OCR lines, the PDF reader's)
    cells = [[300 + 70 * c, 100 + 14 * r, 350 + 70 * c, 110 + 14 * r] for r in range(4) for c in range(3)]
    boxes = _lines(60, 100, 3)[::-1] + cells
    for label, paragraph in [("Text", [[0], [1], [2]]), ("TextLine", [[2, 1, 0]]), ("ocr_line", [[2, 1, 0]])]:
        ids, blocks = quorlex.order(boxes, [label] * 3 + ["Text"] * 12, page=(612, 792), blocks=True)
        assert sorted(b.tolist() for b in blocks if b[0] < 3) == paragraph
        assert sorted(b.tolist() for b in blocks if b[0] >= 3) == [[i] for i in range(3, 15)]


def test_blocks_keep_the_order_on_generated_pages() -> None:
    # every engine, lines and regions, with labels: the blocks laid end to
    # end are the order, which is the order without blocks
    rng = np.random.default_rng(5)
    chained = 0
    for _ in range(120):
        boxes = np.array(_lines(40, rng.uniform(0, 200), int(rng.integers(0, 9)))
                         + _lines(300, rng.uniform(0, 200), int(rng.integers(0, 9)))
                         + [[x, y, x + w, y + h] for x, y, w, h in rng.uniform(1, 300, (int(rng.integers(0, 6)), 4))],
                         dtype=np.float64).reshape(-1, 4)
        labels = [str(rng.choice(["Text", "Title", "Picture", "Page-header", "SeparatorRegion"]))
                  for _ in range(len(boxes))]
        for engine in quorlex._order.ENGINES:
            ids, blocks = quorlex.order(boxes, labels, engine=engine, blocks=True)
            assert ids.tolist() == quorlex.order(boxes, labels, engine=engine).tolist()
            assert [i for b in blocks for i in b.tolist()] == ids.tolist()
            assert all(len(b) > 0 for b in blocks)
            chained += engine == "auto" and len(blocks) < len(ids)
    assert chained > 0  # the pages did chain lines


@pytest.mark.parametrize("args, error, message", [
    ((np.empty(2, dtype=np.int64),), ValueError, "blocks has 2 items but boxes has 3"),
    ((np.empty(3, dtype=np.int32),), TypeError, "blocks must be a writable 1-D int64 buffer"),
    ((None, 1), TypeError, "vertical must be a bool"),
    ((None, False, None), TypeError, "order_auto() takes from 4 to 6 positional arguments but 7 were given"),
])
def test_native_auto_refuses_bad_blocks(args: tuple[Any, ...], error: type[Exception], message: str) -> None:
    from quorlex import _native

    boxes = np.array([[0, 0, 10, 10], [0, 20, 10, 30], [0, 40, 10, 50]], dtype=np.float64)
    with pytest.raises(error) as caught:
        _native.order_auto(boxes, np.empty(3, dtype=np.int64), None, None, *args)
    assert str(caught.value) == message
