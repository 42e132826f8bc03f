"""Right-to-left and vertical pages order like the left-to-right page they mirror or turn."""

from __future__ import annotations

import warnings
from collections.abc import Callable
from pathlib import Path

import numpy as np
import numpy.typing as npt
import pytest

import _quorlex_core as core
import quorlex
from quorlex_tools import synthetic
from native_auto import order_auto
from quorlex._direction import check_direction, to_left_to_right


Boxes = npt.NDArray[np.float64]
Page = tuple[float, float, float, float]
Runner = Callable[[Boxes, Page], list[int]]
Turn = Callable[[Boxes, Page], tuple[Boxes, Page]]


def _engine(name: str) -> Runner:
    def run(boxes: Boxes, page: Page) -> list[int]:
        if name == "auto":
            return [int(i) for i in order_auto(boxes, page)]
        regular = core.SemanticLabel.Regular
        elements = [core.Element(i, x1, y1, x2, y2, regular)
                    for i, (x1, y1, x2, y2) in enumerate(boxes.tolist())]
        fn = core.compute_order if name == "reference" else core.compute_order_pelorin
        return [int(i) for i in fn(elements, page)]
    return run


def _integer_page(family: str, seed: int) -> tuple[Boxes, Page]:
    page = synthetic.generate_page(family, seed)
    boxes: Boxes = np.array([b["bbox"] for b in page["boxes"]], dtype=np.float64).round()
    return boxes, (0.0, 0.0, float(round(page["width"])), float(round(page["height"])))


def _mirror(boxes: Boxes, page: Page) -> tuple[Boxes, Page]:
    w = page[2]
    mirrored: Boxes = np.column_stack([w - boxes[:, 2], boxes[:, 1], w - boxes[:, 0], boxes[:, 3]])
    return mirrored, page


def _vertical(boxes: Boxes, page: Page) -> tuple[Boxes, Page]:
    # lines run down the page, the first column at the right edge
    h = page[3]
    turned: Boxes = np.column_stack([h - boxes[:, 3], boxes[:, 0], h - boxes[:, 1], boxes[:, 2]])
    return turned, (0.0, 0.0, h, page[2])


@pytest.mark.parametrize("engine", ["reference", "density", "auto"])
@pytest.mark.parametrize("turn, direction", [(_mirror, "rtl"), (_vertical, "ttb")])
@pytest.mark.parametrize("family", ["article-3", "newspaper", "form", "book"])
def test_turned_page_orders_like_the_original(engine: str, turn: Turn, direction: str, family: str) -> None:
    run = _engine(engine)
    for seed in range(2):
        boxes, page = _integer_page(family, seed)
        turned, turned_page = turn(boxes, page)
        back, back_page = to_left_to_right(turned, turned_page, direction)
        np.testing.assert_array_equal(back, boxes)
        assert run(back, back_page) == run(boxes, page)


def test_mirror_keeps_an_offset_page_in_place() -> None:
    boxes = np.array([[110.0, 0.0, 130.0, 5.0]])
    out, page = to_left_to_right(boxes, (100.0, 0.0, 200.0, 50.0), "rtl")
    assert out.tolist() == [[170.0, 0.0, 190.0, 5.0]]
    assert page == (100.0, 0.0, 200.0, 50.0)


def test_vertical_columns_become_rows_read_right_column_first() -> None:
    # two vertical columns: the right one (x 60..90) is read first
    boxes = np.array([[10.0, 0.0, 40.0, 100.0], [60.0, 0.0, 90.0, 100.0]])
    out, page = to_left_to_right(boxes, (0.0, 0.0, 100.0, 100.0), "ttb")
    assert out.tolist() == [[0.0, 60.0, 100.0, 90.0], [0.0, 10.0, 100.0, 40.0]]
    assert page == (0.0, 0.0, 100.0, 100.0)
    assert order_auto(out, page).tolist() == [1, 0]


def test_ltr_returns_its_input_and_unknown_direction_fails() -> None:
    boxes = np.zeros((1, 4))
    assert to_left_to_right(boxes, (0, 0, 1, 1), "ltr")[0] is boxes
    for bad in ("LTR", "btt", None, 1):
        with pytest.raises(ValueError, match="direction: expected one of 'ltr', 'rtl', 'ttb'"):
            check_direction(bad)


def test_order_takes_direction_and_defaults_to_auto() -> None:
    import quorlex

    boxes, page = _integer_page("article-3", 4)
    labels = ["Text"] * len(boxes)
    want = quorlex.order(boxes, labels, page=page)
    assert want.tolist() == order_auto(boxes, page).tolist()
    for turn, direction in ((_mirror, "rtl"), (_vertical, "ttb")):
        turned, turned_page = turn(boxes, page)
        for engine in ("auto", "reference", "density"):
            assert (quorlex.order(turned, labels, page=turned_page, engine=engine, direction=direction).tolist()
                    == quorlex.order(boxes, labels, page=page, engine=engine).tolist())
    with pytest.raises(ValueError, match="direction"):
        quorlex.order(boxes, labels, page=page, direction="up")


def test_command_line_direction_orders_a_mirrored_page_like_the_original(
    tmp_path: Path, capsys: pytest.CaptureFixture[str]
) -> None:
    import json

    from quorlex._cli import main

    boxes, page = _integer_page("article-3", 1)
    mirrored, _ = _mirror(boxes, page)

    def write(name: str, rows: Boxes) -> str:
        doc = {"width": page[2], "height": page[3],
               "boxes": [{"id": i, "bbox": r} for i, r in enumerate(rows.tolist())]}
        (tmp_path / name).write_text(json.dumps(doc))
        return str(tmp_path / name)

    assert main(["order", write("ltr.json", boxes)]) == 0
    plain = json.loads(capsys.readouterr().out)["order"]
    assert main(["order", "--direction", "rtl", write("rtl.json", mirrored)]) == 0
    assert json.loads(capsys.readouterr().out)["order"] == plain
    assert main(["order", "--direction", "rtl", write("ltr2.json", boxes)]) == 0
    assert json.loads(capsys.readouterr().out)["order"] != plain
    with pytest.raises(SystemExit):
        main(["order", "--direction", "up", str(tmp_path / "ltr.json")])


@pytest.mark.parametrize("direction", ["rtl", "ttb"])
def test_turning_coordinates_near_the_largest_float_warns_of_nothing(direction: str) -> None:
    # mirrored or turned about the page's edges, 32-bit boxes near the float
    # limit may go infinite (and are then read last): no numpy overflow
    # warning reaches the caller
    boxes = np.array([[10, 10, 50, 20], [-3.4e38, 30, -3.3e38, 40], [10, 30, 3.4e38, 40]], dtype=np.float32)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        got = quorlex.order(boxes, direction=direction)
    assert sorted(got.tolist()) == [0, 1, 2]
