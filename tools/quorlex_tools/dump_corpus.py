"""Record every order and log record of a fixed set of pages, and compare.

A change that must not change behaviour (a move of files, a split of a
function) is checked by recording the corpus before it and comparing after:

    python -m quorlex_tools.dump_corpus record build/dump.pkl.gz --real examples/real-pages/*.jsonl
    python -m quorlex_tools.dump_corpus compare build/dump.pkl.gz

The corpus holds its inputs, so that a comparison needs neither the
generator nor the real files: real pages, generated pages of every family
(and the same cut into lines), and random pages with NaN, infinities, -0,
ties, zero sizes and huge values. Each input goes through `quorlex.order`
with every engine, through the array module's `order_auto` with and without
a page, and (pages up to 400 boxes) through `compute_order` and
`compute_order_pelorin` of the core module; for each call the dump keeps
the order, or the exception, and a digest of every log record (logger,
level, file, line, function, message) written at DEBUG.
"""

from __future__ import annotations

import argparse
import gzip
import hashlib
import json
import logging
import pickle
import sys
from collections.abc import Iterable, Iterator
from pathlib import Path
from typing import Any, cast

import numpy as np

import _quorlex_core as core
import quorlex
from quorlex import LABEL_NAMES, normalize_label_name

from .evaluation import as_lines
from .synthetic import FAMILIES, generate_page

Case = dict[str, Any]


class _Capture(logging.Handler):
    def __init__(self) -> None:
        super().__init__(logging.DEBUG)
        self.records: list[tuple[object, ...]] = []

    def emit(self, record: logging.LogRecord) -> None:
        self.records.append((record.name, record.levelno, record.pathname, record.filename,
                             record.module, record.lineno, record.funcName, record.getMessage()))


def _digest(records: list[tuple[object, ...]]) -> tuple[int, str]:
    h = hashlib.sha256()
    for r in records:
        h.update(repr(r).encode())
    return len(records), h.hexdigest()


def _real_cases(paths: list[str]) -> Iterator[Case]:
    for path in paths:
        with open(path, encoding="utf-8") as f:
            for k, line in enumerate(f):
                if not line.strip():
                    continue
                page = json.loads(line)
                boxes = np.array([b["bbox"] for b in page["boxes"]], dtype=np.float64).reshape(-1, 4)
                labels = [b.get("label", "Regular") for b in page["boxes"]]
                yield {"name": f"{Path(path).name}:{k}", "boxes": boxes, "labels": labels,
                       "page": (0.0, 0.0, float(page["width"]), float(page["height"])),
                       "direction": page.get("direction", "ltr")}


def _generated_cases(seeds: range) -> Iterator[Case]:
    for family in FAMILIES:
        for seed in seeds:
            page = generate_page(family, seed)
            for kind, p in (("regions", page), ("lines", as_lines(page))):
                boxes = np.array([b["bbox"] for b in p["boxes"]], dtype=np.float64).reshape(-1, 4)
                yield {"name": f"{family}:{seed}:{kind}", "boxes": boxes,
                       "labels": [b.get("label", "Regular") for b in p["boxes"]],
                       "page": (0.0, 0.0, float(p["width"]), float(p["height"])),
                       "direction": p["direction"]}


_LABELS = ["Text", "Title", "Picture", "Section-header", "Page-footer", "Table", "HorizontalTitle",
           "VerticalTitle", "CrossLayout"]


def _odd_cases(count: int) -> Iterator[Case]:
    rng = np.random.default_rng(20261213)
    specials = np.array([np.nan, np.inf, -np.inf, -0.0, 0.0, 1e300, -1e300, 3.4e38, 1e-45, 5.0, 5.0])
    for k in range(count):
        n = int(rng.integers(0, 60))
        kind = k % 4
        if kind == 0:  # coarse grid: many ties
            boxes = rng.integers(0, 8, size=(n, 4)).astype(np.float64) * 10
        elif kind == 1:  # columns with a few odd values
            x = rng.integers(0, 3, size=n) * 200.0
            y = rng.uniform(0, 700, size=n)
            boxes = np.stack([x + 10, y, x + 190, y + rng.uniform(0, 80, size=n)], axis=1)
            mask = rng.random((n, 4)) < 0.05
            boxes[mask] = rng.choice(specials, size=int(mask.sum()))
        elif kind == 2:  # anything
            boxes = rng.choice(specials, size=(n, 4)) * rng.choice([1.0, -1.0], size=(n, 4))
            boxes += rng.uniform(-50, 50, size=(n, 4)) * (rng.random((n, 4)) < 0.5)
        else:  # lines of text cut from paragraphs, some on the limits of chaining
            rows = []
            for col in range(int(rng.integers(1, 4))):
                top = float(rng.uniform(0, 100))
                for _ in range(int(rng.integers(0, 25))):
                    h = float(rng.choice([10.0, 7.5, 7.4, 12.5]))
                    rows.append([col * 200.0 + 10, top, col * 200.0 + 190 + float(rng.choice([0, 20, 40])), top + h])
                    top += h + float(rng.choice([0.0, 5.0, 5.5, -2.5, 20.0]))
            boxes = np.array(rows, dtype=np.float64).reshape(-1, 4)
        n = boxes.shape[0]
        labels = [str(rng.choice(_LABELS)) for _ in range(n)]
        page: tuple[float, ...] | None
        page = None if rng.random() < 0.3 else (0.0, 0.0, float(rng.choice([800.0, 1000.0, 1.0])),
                                                 float(rng.choice([800.0, 1200.0, 3.0])))
        yield {"name": f"odd:{k}", "boxes": boxes, "labels": labels, "page": page,
               "direction": str(rng.choice(["ltr", "rtl", "ttb"]))}


def _bounds(values: Iterable[float]) -> tuple[float, float, float, float]:
    """The values as floats; a tuple of another length goes on to the callee as it is."""
    return cast(tuple[float, float, float, float], tuple(float(v) for v in values))


def _run(case: Case, capture: _Capture) -> dict[str, Any]:
    out: dict[str, Any] = {}

    def call(key: str, fn: Any) -> None:
        capture.records.clear()
        try:
            result: Any = fn()
            if isinstance(result, np.ndarray):
                result = result.tolist()
        except Exception as e:  # the outcome is recorded either way
            result = ("raised", type(e).__name__, str(e))
        out[key] = (result, _digest(capture.records))

    boxes, labels, page, direction = case["boxes"], case["labels"], case["page"], case["direction"]
    for engine in ("reference", "density", "auto"):
        call(f"order:{engine}", lambda: quorlex.order(boxes, labels, page=page, engine=engine, direction=direction))
        call(f"order32:{engine}", lambda: quorlex.order(boxes.astype(np.float32), labels, page=page,
                                                       engine=engine, direction=direction))
    call("order:reference:config", lambda: quorlex.order(boxes, labels, page=page, engine="reference",
                                                          config={"min_cut_threshold": 3.0,
                                                                  "histogram_resolution_scale": 0.25,
                                                                  "same_row_tolerance": 2.0}))

    def native_auto() -> list[int]:
        # The array module's automatic ordering with a page and no roles, as order() calls it for
        # boxes without labels (the key keeps the name it was recorded under).
        arr = np.ascontiguousarray(boxes, dtype=np.float64)
        bounds = page if page is not None else quorlex.page_bounds(None, arr)
        if len(bounds) == 2:
            bounds = (0.0, 0.0, *bounds)
        order: list[int] = quorlex.order(arr, page=_bounds(bounds), engine="auto").tolist()
        return order

    call("native_auto", native_auto)
    if boxes.shape[0] <= 400:
        bounds = page if page is not None else quorlex.page_bounds(None, np.ascontiguousarray(boxes, dtype=np.float64))
        variants = [LABEL_NAMES[normalize_label_name(label)] for label in labels]

        def elements() -> list[Any]:
            made = []
            for i in range(boxes.shape[0]):
                x1, y1, x2, y2 = map(float, boxes[i])
                made.append(core.Element(i, x1, y1, x2, y2, variants[i]))
            return made

        call("core:compute_order", lambda: core.compute_order(elements(), _bounds(bounds)))
        call("core:compute_order_paper", lambda: core.compute_order_paper(elements(), _bounds(bounds)))
        call("core:compute_order_pelorin", lambda: core.compute_order_pelorin(elements(), _bounds(bounds)))
    return out


def cases(real: list[str], seeds: range, odd: int) -> Iterator[Case]:
    yield from _real_cases(real)
    yield from _generated_cases(seeds)
    yield from _odd_cases(odd)


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("mode", choices=["record", "compare"])
    parser.add_argument("dump", type=Path)
    parser.add_argument("--real", nargs="*", default=[])
    parser.add_argument("--seeds", type=int, default=20)
    parser.add_argument("--odd", type=int, default=1500)
    args = parser.parse_args(argv)

    capture = _Capture()
    logger = logging.getLogger("quorlexy")
    logger.setLevel(logging.DEBUG)
    logger.addHandler(capture)
    logger.propagate = False
    quorlex.reset_log_cache()

    if args.mode == "record":
        corpus = []
        for case in cases(args.real, range(args.seeds), args.odd):
            corpus.append((case, _run(case, capture)))
        args.dump.parent.mkdir(parents=True, exist_ok=True)
        with gzip.open(args.dump, "wb") as f:
            pickle.dump(corpus, f)
        print(f"recorded {len(corpus)} pages, {sum(len(r) for _, r in corpus)} calls")
        return 0
    with gzip.open(args.dump, "rb") as f:
        corpus = pickle.load(f)
    differ = 0
    for case, before in corpus:
        now = _run(case, capture)
        for key in sorted(set(before) | set(now)):
            if before.get(key) != now.get(key):
                differ += 1
                if differ <= 20:
                    print(f"DIFFERS {case['name']} {key}: {str(before.get(key))[:200]} -> {str(now.get(key))[:200]}")
    calls = sum(len(r) for _, r in corpus)
    print(f"{len(corpus)} pages, {calls} calls, {differ} differ")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
