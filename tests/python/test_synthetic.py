"""Generated pages: deterministic, well formed, and scored the way the evaluation scores them."""

from __future__ import annotations

import inspect
from types import ModuleType
from typing import Any

import numpy as np
import numpy.typing as npt
import pytest

from quorlex import synthetic
from quorlex._direction import to_left_to_right
from quorlex.synthetic import _articles, _newspapers, _single, _variants

LABELS = {"Title", "Section-header", "Text", "Picture", "Table", "Caption", "Formula",
          "Footnote", "Page-header", "Page-footer", "Page-number", "List-item"}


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
               _variants.right_to_left, _variants.vertical]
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


@pytest.mark.parametrize("seq, tau, bleu", [
    ([0, 1, 2, 3, 4], 1.0, 1.0),
    ([4, 3, 2, 1, 0], -1.0, 0.0),
    ([1, 0, 2, 3, 4, 5], 1 - 4 / 30, None),
    ([0], 1.0, 1.0),
    ([1, 0], -1.0, 0.0),
])
def test_scores(evaluation: ModuleType, seq: list[int], tau: float, bleu: float | None) -> None:
    ev = evaluation
    s = np.array(seq)
    assert ev.kendall_tau(s) == pytest.approx(tau)
    got = ev.bleu4(ev.bleu_counts(s))
    if bleu is not None:
        assert got == pytest.approx(bleu)
    else:
        # one swap at the start: bigrams 3/5 right, 3-grams 2/4, 4-grams 1/3
        assert got == pytest.approx((1.0 * 0.6 * 0.5 * (1 / 3)) ** 0.25)


@pytest.mark.parametrize("direction, lines", [
    # a heading stays whole; 36 units of text at a 12-unit pitch make three lines
    ("ltr", [[0, 0, 100, 10], [0, 20, 100, 29.6], [0, 32, 100, 41.6], [0, 44, 100, 53.6]]),
    # vertical lines run down and are read from the right
    # (100 units across make eight lines, 12.5 apart)
    ("ttb", [[0, 0, 100, 10]] + [[90 - 12.5 * k, 20, 100 - 12.5 * k, 56] for k in range(8)]),
])
def test_body_text_cut_into_lines_in_reading_order(
    evaluation: ModuleType, direction: str, lines: list[list[float]]
) -> None:
    ev = evaluation
    page = {"width": 100, "height": 100, "direction": direction, "boxes": [
        {"bbox": [0, 20, 100, 56], "label": "Text", "order": 1},
        {"bbox": [0, 0, 100, 10], "label": "Title", "order": 0},
    ]}
    cut = ev.as_lines(page)
    assert [b["order"] for b in cut["boxes"]] == list(range(len(lines)))
    assert [b["label"] for b in cut["boxes"]] == ["Title"] + ["Text"] * (len(lines) - 1)
    assert [b["bbox"] for b in cut["boxes"]] == [pytest.approx(b) for b in lines]
