"""Cost of quorlex.order on float64 arrays against building Elements for the core.

For pages of 20, 1,000 and 100,000 boxes (columns of paragraphs under a
title, with a page number, all labelled) it prints, per engine:

- engine: the package's native call on arguments already converted (the
  engine's own time plus reading the buffer);
- order(): ``quorlex.order(boxes, labels, page=..., engine=...)`` on a float64
  array with label names, and with no labels and ``page=None``;
- Elements: building one ``Element`` per box from the same array, then
  ``compute_order`` / ``compute_order_pelorin``;

and the two ratios the array path is judged by: order() / engine (overhead
of the Python layer) and Elements / order() (gain over the Element route).
Times are the best of several rounds; on a shared machine they are noisy.

Run: ``python benchmarks/bench_array_path.py [--quick]``.
"""

from __future__ import annotations

import argparse
import time
from collections.abc import Callable

import numpy as np
import numpy.typing as npt

import _quorlex_core as core
import quorlex
from quorlex import _native

LABELS = (core.SemanticLabel.CrossLayout, core.SemanticLabel.HorizontalTitle, core.SemanticLabel.VerticalTitle,
          core.SemanticLabel.Vision, core.SemanticLabel.Regular)


def page(n: int) -> tuple[npt.NDArray[np.float64], list[str], tuple[float, float]]:
    """A title, a page number and n - 2 paragraphs in columns, listed shuffled."""
    rng = np.random.default_rng(n)
    body = n - 2
    columns = max(1, min(8, round(np.sqrt(body) / 3)))
    per_column = -(-body // columns)
    width = 600.0 * columns
    height = 120.0 + per_column * 30.0
    i = np.arange(body)
    col, row = i // per_column, i % per_column
    x1 = 20.0 + col * 600.0 + rng.uniform(0, 4, body)
    y1 = 100.0 + row * 30.0 + rng.uniform(0, 3, body)
    paragraphs = np.stack([x1, y1, x1 + 560.0, y1 + rng.uniform(18, 26, body)], axis=1)
    boxes = np.vstack([[[20.0, 20.0, width - 20.0, 70.0], [width / 2 - 20, height - 15, width / 2 + 20, height - 5]],
                       paragraphs])
    names = ["Title", "Page-footer"] + ["Text"] * body
    order = rng.permutation(n)
    return np.ascontiguousarray(boxes[order]), [names[k] for k in order], (width, height)


def best_of(functions: list[Callable[[], object]], budget: float, rounds: int = 7) -> list[float]:
    """Best time of one call of each function. The rounds of the functions
    are interleaved, so that a burst of load on a shared machine hits them
    alike; each function gets about `budget` seconds."""
    numbers = []
    for f in functions:
        f()
        start = time.perf_counter()
        f()
        once = max(time.perf_counter() - start, 1e-7)
        numbers.append(max(1, int(budget / rounds / once)))
    best = [float("inf")] * len(functions)
    for _ in range(rounds):
        for k, (f, number) in enumerate(zip(functions, numbers)):
            start = time.perf_counter()
            for _ in range(number):
                f()
            best[k] = min(best[k], (time.perf_counter() - start) / number)
    return best


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0] if __doc__ else None)
    parser.add_argument("--quick", action="store_true", help="shorter rounds")
    args = parser.parse_args()
    budget = 0.3 if args.quick else 1.5

    print(f"{'boxes':>7} {'engine':>9} | {'engine':>10} {'order()':>10} {'order() bare':>12} {'Elements':>10}"
          f" | {'order/engine':>12} {'Elem/order':>10}")
    for n in (20, 1_000, 100_000):
        boxes, names, (width, height) = page(n)
        bounds = (0.0, 0.0, width, height)
        codes = np.array([int(quorlex.LABEL_NAMES[name.lower()]) for name in names], dtype=np.uint8)
        out = np.empty(n, dtype=np.int64)
        labels = [LABELS[c] for c in codes.tolist()]
        for engine in ("reference", "density"):
            entry = core.compute_order if engine == "reference" else core.compute_order_pelorin

            def native() -> object:
                if engine == "reference":
                    return _native.order_reference(boxes, codes, out, bounds, None)
                return _native.order_density(boxes, out)

            def array_path() -> object:
                return quorlex.order(boxes, names, page=(width, height), engine=engine)

            def bare_array_path() -> object:
                return quorlex.order(boxes, engine=engine)

            def element_route() -> object:
                elements = [core.Element(i, x1, y1, x2, y2, labels[i])
                            for i, (x1, y1, x2, y2) in enumerate(boxes.tolist())]
                return entry(elements, bounds)

            assert np.asarray(array_path()).tolist() == element_route()
            t_engine, t_order, t_bare, t_elements = best_of(
                [native, array_path, bare_array_path, element_route], budget)
            print(f"{n:>7} {engine:>9} | {t_engine * 1e6:>8.1f}us {t_order * 1e6:>8.1f}us {t_bare * 1e6:>10.1f}us"
                  f" {t_elements * 1e6:>8.1f}us | {t_order / t_engine:>11.2f}x {t_elements / t_order:>9.2f}x")


if __name__ == "__main__":
    main()
