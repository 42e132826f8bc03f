"""Time per page of engine="auto" against the two engines, 20 to 10,000 boxes.

    python benchmarks/bench_auto.py

Pages are generated newspapers (columns of paragraphs with headlines),
repeated side by side until they hold the wanted number of boxes. Prints
the median wall-clock time per page of quorlex.order for each engine and
the ratio of auto to the faster engine; a shared machine makes these rough.

A second table times line-level pages, whose lines the automatic ordering
chains into blocks before it relates them: the same newspapers with their
body text cut into lines, and a single column of lines.
"""

from __future__ import annotations

import time

import numpy as np

import quorlex
from quorlex_tools import synthetic
from quorlex_tools.evaluation import as_lines


def page_of(n: int, lines: bool = False) -> tuple[np.ndarray, tuple[float, float, float, float]]:
    """Newspapers side by side, `n` boxes in all; with `lines`, their body text cut into lines."""
    parts, width, seed = [], 0.0, 0
    height = 0.0
    while sum(len(p) for p in parts) < n:
        page = synthetic.generate_page("newspaper", seed)
        if lines:
            page = as_lines(page)
        boxes = np.array([b["bbox"] for b in page["boxes"]], dtype=np.float64)
        boxes[:, [0, 2]] += width
        parts.append(boxes)
        width += page["width"]
        height = max(height, page["height"])
        seed += 1
    return np.concatenate(parts)[:n].copy(), (0.0, 0.0, width, height)


def timed(boxes: np.ndarray, page: tuple[float, float, float, float], engine: str) -> float:
    reps = max(3, min(200, 20_000 // len(boxes)))
    times = []
    for _ in range(reps):
        t0 = time.perf_counter()
        quorlex.order(boxes, page=page, engine=engine)
        times.append(time.perf_counter() - t0)
    return float(np.median(times)) * 1000


def column_of(n: int) -> tuple[np.ndarray, tuple[float, float, float, float]]:
    """One column of `n` lines, 12 units apart."""
    top = 50 + 12 * np.arange(n, dtype=np.float64)
    boxes = np.column_stack([np.full(n, 50.0), top, np.full(n, 400.0), top + 10])
    return boxes, (0.0, 0.0, 450.0, float(top[-1] + 60))


def table(pages: list[tuple[str, int, tuple[np.ndarray, tuple[float, float, float, float]]]]) -> None:
    print(f"{'page':>16} {'boxes':>6} {'reference ms':>13} {'density ms':>11} {'auto ms':>9} {'auto / faster':>14}")
    for name, n, (boxes, page) in pages:
        ref, den, auto = (timed(boxes, page, e) for e in ("reference", "density", "auto"))
        print(f"{name:>16} {n:>6} {ref:>13.3f} {den:>11.3f} {auto:>9.3f} {auto / min(ref, den):>14.1f}")


def main() -> None:
    table([("newspapers", n, page_of(n)) for n in (20, 100, 300, 1000, 1500, 3000, 10_000)])
    print()
    table([("lines", n, page_of(n, lines=True)) for n in (100, 200, 300, 1000, 1500, 3000, 10_000)]
          + [("one column", n, column_of(n)) for n in (100, 300, 1000, 1500, 3000, 10_000)])


if __name__ == "__main__":
    main()
