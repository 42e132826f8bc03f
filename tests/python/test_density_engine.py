"""compute_order_pelorin end to end: the density-aware sorter from Python."""

import logging
import random
from collections.abc import Sequence

import pytest

import _quorlex_core as q

L = q.SemanticLabel
LABELS = [L.CrossLayout, L.HorizontalTitle, L.VerticalTitle, L.Vision, L.Regular]


Rect = tuple[float, float, float, float]


def boxes(rects: Sequence[Rect], label: q.SemanticLabel = L.Regular) -> list[q.Element]:
    return [q.Element(i, x1, y1, x2, y2, label) for i, (x1, y1, x2, y2) in enumerate(rects, start=1)]


def grid(spacing: float) -> list[Rect]:
    step = 100 + spacing
    return [(x, y, x + 100, y + 100) for y in (0, step) for x in (0, step)]


def test_empty_and_single_pages() -> None:
    assert q.compute_order_pelorin([], (0, 0, 612, 792)) == []
    assert q.compute_order_pelorin([q.Element(42, 5, 5, 6, 6, L.Vision)], (0, 0, 612, 792)) == [42]


def random_page(rng: random.Random, n: int) -> list[Rect]:
    rects = []
    for _ in range(n):
        x, y = rng.uniform(0, 500), rng.uniform(0, 700)
        rects.append((x, y, x + rng.uniform(5, 300), y + rng.uniform(5, 80)))
    return rects


@pytest.mark.parametrize("seed", range(5))
def test_labels_page_bounds_and_config_play_no_part(seed: int) -> None:
    rng = random.Random(seed)
    rects = random_page(rng, 25)
    expected = q.compute_order_pelorin(boxes(rects), (0, 0, 612, 792))
    assert sorted(expected) == list(range(1, 26))
    variants = [
        (boxes(rects, L.CrossLayout), (0, 0, 612, 792), None),
        ([q.Element(i, x1, y1, x2, y2, rng.choice(LABELS)) for i, (x1, y1, x2, y2) in enumerate(rects, start=1)],
         (0, 0, 0, 0), None),
        (boxes(rects), (float("nan"), 1e30, -5, 0), q.XYCutConfig(0, -1, float("nan"))),
        (tuple(boxes(rects, L.Vision)), (1, 2, 3, 4), q.XYCutConfig()),
    ]
    for elements, bounds, config in variants:
        assert q.compute_order_pelorin(elements, bounds, config) == expected


def test_grid_reads_row_by_row_when_dense_and_column_by_column_when_sparse(captured: list[logging.LogRecord]) -> None:
    assert q.compute_order_pelorin(boxes(grid(10)), (0, 0, 612, 792)) == [1, 2, 3, 4]
    messages = [(r.name, r.levelno, r.lineno, r.getMessage()) for r in captured]
    assert messages[:4] == [
        ("quorlexy", 10, 242, "compute_order_pelorin: 4 elements"),
        ("quorlexy.pelorin", 10, 87, "[sort] 4 elements (beta=2, density_threshold=0.9)"),
        ("quorlexy.pelorin", 10, 110, "[sort] cross-layout: 0, remaining: 4"),
        ("quorlexy.pelorin", 10, 126, "[sort] density_ratio=0.907, prefer_horizontal_first=true"),
    ]
    assert messages[4] == ("quorlexy.pelorin", 10, 263, "[segment] horizontal cut at y=105.0 (gap=10.0) on 4 elements")
    assert messages[5] == ("quorlexy.pelorin", 10, 287, "[segment] split into 2 groups: 2, 2")

    captured.clear()
    assert q.compute_order_pelorin(boxes(grid(40)), (0, 0, 612, 792)) == [1, 3, 2, 4]
    assert [r.getMessage() for r in captured][3] == "[sort] density_ratio=0.694, prefer_horizontal_first=false"


def test_gutter_mark_follows_the_column_it_touches() -> None:
    a, b, m = (0, 0, 100, 700), (115, 0, 215, 700), (98, 300, 118, 320)
    for rects, ids in (([a, b, m], {1: "A", 2: "B", 3: "M"}), ([m, b, a], {1: "M", 2: "B", 3: "A"})):
        order = q.compute_order_pelorin(boxes(rects), (0, 0, 612, 792))
        assert [ids[i] for i in order] == ["A", "B", "M"]


def test_wide_band_is_merged_back_by_its_top_edge(captured: list[logging.LogRecord]) -> None:
    # Two columns of two paragraphs and a band across both columns between
    # the rows: the band is cross-layout and goes before the lower row.
    rects = [(0, 50, 100, 150), (120, 50, 220, 150), (0, 400, 100, 500), (120, 400, 220, 500), (0, 300, 220, 320)]
    assert q.compute_order_pelorin(boxes(rects), (0, 0, 612, 792)) == [1, 2, 5, 3, 4]
    messages = [r.getMessage() for r in captured]
    assert "[sort] cross-layout: 1, remaining: 4" in messages
    assert "[merge] merging 1 cross-layout elements into 4 main elements" in messages
    assert messages[-1] == "[merge] result: 5 elements total"
