"""Generated pages: deterministic, well formed, and each family the turn of its base page."""

from __future__ import annotations

import inspect
from typing import Any

import numpy as np
import numpy.typing as npt
import pytest

from quorlex._direction import to_left_to_right
from quorlex_tools import synthetic
from quorlex_tools.synthetic import _articles, _columns, _grids, _lines, _newspapers, _single, _variants

LABELS = {"Title", "Section-header", "Text", "Picture", "Table", "Caption", "Formula",
          "Footnote", "Page-header", "Page-footer", "Page-number", "List-item", "SeparatorRegion"}


def _arrays(page: dict[str, Any]) -> tuple[npt.NDArray[np.float64], npt.NDArray[np.int64]]:
    boxes = np.array([b["bbox"] for b in page["boxes"]], dtype=np.float64).reshape(-1, 4)
    truth = np.array([b["order"] for b in page["boxes"]], dtype=np.int64)
    return boxes, truth


@pytest.mark.parametrize("family", synthetic.FAMILIES)
def test_pages_are_well_formed(family: str) -> None:
    for seed in range(4):
        page = synthetic.generate_page(family, seed)
        boxes, truth = _arrays(page)
        assert page["family"] == family
        assert page["direction"] == synthetic.direction_of(family)
        assert [b["id"] for b in page["boxes"]] == list(range(len(boxes)))
        assert sorted(truth.tolist()) == list(range(len(boxes)))
        assert len(boxes) >= 2
        assert {b["label"] for b in page["boxes"]} <= LABELS
        assert np.all(boxes[:, 0] <= boxes[:, 2]) and np.all(boxes[:, 1] <= boxes[:, 3])
        slack = 0.02 * max(page["width"], page["height"])
        assert boxes[:, [0, 2]].min() >= -slack and boxes[:, [0, 2]].max() <= page["width"] + slack
        assert boxes[:, [1, 3]].min() >= -slack and boxes[:, [1, 3]].max() <= page["height"] + slack


def test_same_seed_same_page_and_seeds_differ() -> None:
    a = synthetic.generate_page("newspaper", 11)
    assert a == synthetic.generate_page("newspaper", 11)
    assert a != synthetic.generate_page("newspaper", 12)
    # boxes are listed shuffled, so the list order does not give the answer away
    _, truth = _arrays(a)
    assert not np.array_equal(truth, np.arange(len(truth)))


def test_seed_ranges_are_apart() -> None:
    assert set(synthetic.TUNING_SEEDS).isdisjoint(synthetic.HELD_OUT_SEEDS)


@pytest.mark.parametrize("family, seed", [("comic", 0), ("article-5", 0), ("book", -1)])
def test_bad_family_or_seed(family: str, seed: int) -> None:
    with pytest.raises(ValueError, match="family|seed"):
        synthetic.generate_page(family, seed)


def test_every_family_states_its_reading_rules() -> None:
    drawers = [_articles.article, _newspapers.newspaper, _single.book, _single.report,
               _single.form, _single.table, _single.slide, _variants.scanned,
               _variants.right_to_left, _variants.vertical, _lines.manuscript_lines, _lines.paper_lines,
               _grids.table_cells, _grids.form_pairs, _columns.headed_columns,
               _columns.vertical_commentary, _columns.separators]
    for fn in drawers:
        assert "Reading order" in (inspect.getdoc(fn) or ""), fn.__name__


@pytest.mark.parametrize("base", ["article-3", "newspaper", "book"])
@pytest.mark.parametrize("turn, direction", [(_variants.right_to_left, "rtl"),
                                             (_variants.vertical, "ttb")])
def test_turned_pages_turn_back_to_their_base_page(base: str, turn: Any, direction: str) -> None:
    # the right-to-left and vertical versions are the base page turned; the
    # direction transform brings the same boxes back, in the same order
    built = synthetic.BASE_FAMILIES[base](np.random.default_rng(5), 5)
    turned = turn(built)
    assert turned.labels == built.labels
    back, page = to_left_to_right(np.array(turned.boxes), (0.0, 0.0, turned.width, turned.height),
                                  direction)
    np.testing.assert_allclose(back, np.array(built.boxes), atol=1e-9)
    assert page[2] - page[0] == pytest.approx(built.width)
    assert page[3] - page[1] == pytest.approx(built.height)
