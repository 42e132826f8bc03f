"""What holds for every order of the automatic ordering, over the golden file's pages.

Each property was checked against the engine over all of these pages
before it was written down; where it holds only for some sets of pages,
the test says which and why.
"""

from __future__ import annotations

import numpy as np
import numpy.typing as npt

import quorlex
from quorlex_tools import golden

Boxes = npt.NDArray[np.float64]
Bounds = tuple[float, float, float, float] | None

PAGES = list(golden.pages())


def _order(boxes: Boxes, page: Bounds, engine: str = "auto") -> list[int]:
    got: list[int] = quorlex.order(boxes, page=page, engine=engine).tolist()
    return got


def _of(*kinds: str) -> list[golden.GoldenPage]:
    return [p for p in PAGES if p.kind in kinds]


def test_every_index_once() -> None:
    for p in PAGES:
        assert sorted(_order(p.boxes, p.page)) == list(range(len(p.boxes))), p.name


def test_order_given_does_not_change_the_order_read() -> None:
    # Pages whose boxes do not tie: generated pages and jittered tables. On
    # integer grids boxes tie on the keys the ordering sorts and chains by,
    # and ties go to the box given first, so those sets are left out.
    rng = np.random.default_rng(7)
    for p in _of("generated", "lines", "permuted", "bounds", "skewed-table"):
        want = _order(p.boxes, p.page)
        for _ in range(2):
            perm = rng.permutation(len(p.boxes))
            assert perm[_order(p.boxes[perm], p.page)].tolist() == want, p.name


def test_corners_in_either_order_read_the_same() -> None:
    rng = np.random.default_rng(11)
    for p in PAGES:
        boxes = p.boxes.copy()
        flip_x = rng.random(len(boxes)) < 0.5
        flip_y = rng.random(len(boxes)) < 0.5
        boxes[flip_x] = boxes[flip_x][:, [2, 1, 0, 3]]
        boxes[flip_y] = boxes[flip_y][:, [0, 3, 2, 1]]
        assert _order(boxes, p.page) == _order(p.boxes, p.page), p.name


def test_boxes_that_are_not_finite_follow_the_others_in_input_order() -> None:
    # the finite boxes read as they would on their own; on large pages too
    rng = np.random.default_rng(13)
    large = [golden.GoldenPage(f"large with NaN:{n}", np.insert(golden.scattered(n, 3), rng.integers(0, n, 50),
                                                                 np.nan, axis=0), (0.0, 0.0, 5100.0, 5100.0))
             for n in (golden.MAX_RELATION_BOXES, golden.MAX_RELATION_BOXES + 1)]
    for p in PAGES + large:
        finite = np.all(np.isfinite(p.boxes), axis=1)
        alone = np.flatnonzero(finite)[_order(p.boxes[finite], p.page)]
        assert _order(p.boxes, p.page) == alone.tolist() + np.flatnonzero(~finite).tolist(), p.name


def test_float32_boxes_read_as_their_float64_values() -> None:
    for p in PAGES:
        assert _order(p.boxes.astype(np.float32), p.page) == _order(p.boxes, p.page), p.name


def test_doubling_every_coordinate_and_the_page_reads_the_same() -> None:
    # the ordering has no fixed length in it; left out: the pages of
    # non-finite boxes, whose float32 extremes overflow and subnormals change
    for p in PAGES:
        if p.kind == "non-finite":
            continue
        page = None if p.page is None else (2 * p.page[0], 2 * p.page[1], 2 * p.page[2], 2 * p.page[3])
        assert _order(2 * p.boxes, page) == _order(p.boxes, p.page), p.name
