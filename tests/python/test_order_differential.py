"""quorlex.order against the core called with Elements: same order, same records.

Random pages mix NaN, infinities, values beyond the 32-bit range, ties,
zero-size and inverted boxes, every label and odd configurations; each is
ordered through the array path and through Elements with the box indices as
ids, and both the result and the log records must match.
"""

from __future__ import annotations

import contextlib
import logging
import math
from typing import Any

import numpy as np
import numpy.typing as npt
import pytest

import _quorlex_core as core
import quorlex
from quorlex._order import as_boxes, page_bounds

from conftest import ListHandler

VARIANTS = [core.SemanticLabel.CrossLayout, core.SemanticLabel.HorizontalTitle, core.SemanticLabel.VerticalTitle,
            core.SemanticLabel.Vision, core.SemanticLabel.Regular]
SPECIAL = [math.nan, math.inf, -math.inf, 1e39, -1e39, 0.0, -0.0, 1e-45, 0.1]


def random_page(rng: np.random.Generator) -> tuple[npt.NDArray[np.float64], list[int]]:
    n = int(rng.choice([0, 1, 2, 3, 5, 8, 13, 25, 40]))
    style = rng.integers(3)
    if style == 0:  # a coarse grid: many ties and touching boxes
        xy = rng.integers(0, 6, size=(n, 2)) * 100.0
        boxes = np.hstack([xy, xy + rng.integers(0, 3, size=(n, 2)) * 100.0])
    elif style == 1:  # columns of paragraphs
        col = rng.integers(0, 3, size=n)
        y = rng.uniform(0, 700, size=n)
        boxes = np.stack([col * 200.0 + 10, y, col * 200.0 + 190, y + rng.uniform(0, 60, size=n)], axis=1)
    else:  # anything, corners in any order
        boxes = rng.uniform(-50, 650, size=(n, 4))
    boxes = boxes.reshape(n, 4)
    if n and rng.random() < 0.5:  # special values at random places
        k = int(rng.integers(1, n + 1))
        boxes.flat[rng.integers(0, 4 * n, size=k)] = rng.choice(SPECIAL, size=k)
    if n and rng.random() < 0.2:  # zero-size boxes
        boxes[:, 2:] = boxes[:, :2]
    if n > 1 and rng.random() < 0.3:  # duplicates
        boxes[rng.integers(0, n, size=n // 2)] = boxes[0]
    return boxes, rng.integers(0, 5, size=n).tolist()


def random_config(rng: np.random.Generator) -> Any:
    kind = rng.integers(4)
    if kind == 0:
        return None
    values = [float(rng.choice([0.0, 1.0, 5.0, 15.0, 40.0, -3.0, math.nan, math.inf])),
              float(rng.choice([0.5, 0.05, 1.0, 2.0, 0.0, -1.0, math.nan])),
              float(rng.choice([10.0, 0.0, 3.0, 50.0, math.inf]))]
    if kind == 1:
        return quorlex.XYCutConfig(*values)
    return dict(zip(("min_cut_threshold", "histogram_resolution_scale", "same_row_tolerance"), values))


def random_page_argument(rng: np.random.Generator) -> Any:
    kind = rng.integers(3)
    if kind == 0:
        return None
    if kind == 1:
        return (612.0, 792.0)
    x1, y1 = rng.uniform(-100, 100, size=2)
    return (float(x1), float(y1), float(x1 + rng.uniform(1, 900)), float(y1 + rng.uniform(0.5, 900)))


def as_tuple(page: Any, boxes: Any) -> tuple[float, float, float, float]:
    if page is None:
        return page_bounds(None, as_boxes(boxes)[0])
    x1, y1, x2, y2 = (0.0, 0.0, *page) if len(page) == 2 else page
    return (x1, y1, x2, y2)


def record_fields(records: list[logging.LogRecord]) -> list[tuple[object, ...]]:
    return [(r.name, r.levelno, r.pathname, r.lineno, r.getMessage(), r.funcName, r.args) for r in records]


@pytest.mark.parametrize("engine", ["reference", "density"])
@pytest.mark.parametrize("dtype", [np.float64, np.float32, np.int32])
def test_array_path_equals_elements_route(
    engine: str, dtype: type[np.generic], captured: list[logging.LogRecord]
) -> None:
    rng = np.random.default_rng([7, ["reference", "density"].index(engine), np.dtype(dtype).num])
    entry = core.compute_order if engine == "reference" else core.compute_order_pelorin
    pages = 0
    for _ in range(150):
        raw, codes = random_page(rng)
        if dtype is np.int32:
            raw = np.nan_to_num(raw, nan=3.0, posinf=7e5, neginf=-7e5)
        with np.errstate(invalid="ignore", over="ignore"):
            boxes = raw.astype(dtype)
        page = random_page_argument(rng)
        config = random_config(rng)
        by_name = rng.random() < 0.5
        labels = [VARIANTS[c] for c in codes]
        label_arg = [repr(l).split(".")[1] for l in labels] if by_name else labels

        with pytest.warns(UserWarning, match="density") if engine == "density" and config is not None \
                else contextlib.nullcontext():
            got = quorlex.order(boxes, label_arg, page=page, engine=engine, config=config)
        got_records = record_fields(captured)
        captured.clear()

        elements = [core.Element(i, x1, y1, x2, y2, labels[i]) for i, (x1, y1, x2, y2) in enumerate(boxes.tolist())]
        core_config = quorlex.XYCutConfig(**config) if isinstance(config, dict) else config
        expected = entry(elements, as_tuple(page, boxes), core_config)
        expected_records = record_fields(captured)
        captured.clear()

        assert got.dtype == np.int64
        assert got.tolist() == expected
        assert sorted(expected) == list(range(len(elements)))
        assert got_records == expected_records
        pages += bool(got_records)
    assert pages == 150  # every page logged at least its entry record


def test_records_keep_the_cached_level_behaviour_and_one_reset_clears_both(clean_logging: None) -> None:
    boxes = np.array([[0, 0, 100, 100], [0, 200, 100, 300]], dtype=np.float64)
    elements = [core.Element(i, x1, y1, x2, y2, core.SemanticLabel.Regular)
                for i, (x1, y1, x2, y2) in enumerate(boxes.tolist())]
    handler = ListHandler()
    records = handler.records
    top = logging.getLogger("quorlexy")
    top.addHandler(handler)
    top.setLevel(logging.WARNING)
    try:
        quorlex.order(boxes, page=(200, 400), engine="reference")
        core.compute_order(elements, (0, 0, 200, 400))
        top.setLevel(logging.DEBUG)
        quorlex.order(boxes, page=(200, 400), engine="reference")
        core.compute_order(elements, (0, 0, 200, 400))
        assert records == []  # both modules still hold the WARNING limit
        quorlex.reset_log_cache()
        quorlex.order(boxes, page=(200, 400), engine="reference")
        from_array = record_fields(records)
        records.clear()
        core.compute_order(elements, (0, 0, 200, 400))
        assert from_array[0][4] == "compute_order (paper): 2 elements"
        assert from_array == record_fields(records)
    finally:
        top.removeHandler(handler)


def test_dropped_records_cost_no_python_call_once_probed(clean_logging: None, monkeypatch: pytest.MonkeyPatch) -> None:
    monkeypatch.setattr(logging.getLogger(), "level", logging.WARNING)
    asked: list[int] = []
    real = logging.Logger.isEnabledFor

    def is_enabled_for(self: logging.Logger, level: int) -> bool:
        asked.append(level)
        return real(self, level)

    monkeypatch.setattr(logging.Logger, "isEnabledFor", is_enabled_for)
    boxes = np.array([[0, 0, 100, 100], [0, 200, 100, 300]], dtype=np.float64)
    quorlex.order(boxes, page=(200, 400), engine="reference")
    assert asked  # the first call probes the loggers
    asked.clear()
    for _ in range(3):
        quorlex.order(boxes, page=(200, 400), engine="reference")
    assert asked == []
