"""Time per page of engine="auto" against the two engines, 20 to 10,000 boxes.

    python benchmarks/bench_auto.py

Pages are generated newspapers (columns of paragraphs with headlines),
repeated side by side until they hold the wanted number of boxes. Prints
the median wall-clock time per page of quorlex.order for each engine and
the ratio of auto to the faster engine; a shared machine makes these rough.

A second table times line-level pages, whose lines the automatic ordering
chains into blocks before it relates them: the same newspapers with their
body text cut into lines, and a single column of lines.

A third table times large pages at 1,000, 5,000, 10,000 and 20,000 boxes,
with auto's time per box at each size against that at 1,000 (near 1 where
the time grows near-linearly): tables of small cells (a grid of 50 columns,
and generated "table-cells" pages side by side) and text lines (two and four
columns of paragraphs given line by line, and generated "paper-lines"
pages side by side).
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


def tiled(family: str, n: int) -> tuple[np.ndarray, tuple[float, float, float, float]]:
    """Generated pages of `family` side by side, `n` boxes in all."""
    parts, width, seed, height = [], 0.0, 0, 0.0
    while sum(len(p) for p in parts) < n:
        page = synthetic.generate_page(family, seed)
        boxes = np.array([b["bbox"] for b in page["boxes"]], dtype=np.float64)
        boxes[:, [0, 2]] += width
        parts.append(boxes)
        width += page["width"]
        height = max(height, page["height"])
        seed += 1
    return np.concatenate(parts)[:n].copy(), (0.0, 0.0, width, height)


def grid_of(n: int, cols: int = 50) -> tuple[np.ndarray, tuple[float, float, float, float]]:
    """A table of `n` cells 26 by 10, `cols` to a row."""
    k = np.arange(n)
    x, y = 10.0 + 30 * (k % cols), 10.0 + 14 * (k // cols)
    boxes = np.column_stack([x, y, x + 26, y + 10]).astype(np.float64)
    return boxes, (0.0, 0.0, 20.0 + 30 * cols, float(y[-1] + 30))


def text_columns(n: int, cols: int) -> tuple[np.ndarray, tuple[float, float, float, float]]:
    """`n` lines in `cols` columns of paragraphs of six lines, out of step across the gutters."""
    k = np.arange(n)
    c, r = k // -(-n // cols), k % -(-n // cols)
    top = 50.0 + 30 * c + 12 * r + 8 * (r // 6)
    x = 50.0 + 400 * c
    boxes = np.column_stack([x, top, x + np.where(r % 6 == 5, 300, 360), top + 10]).astype(np.float64)
    return boxes, (0.0, 0.0, 50.0 + 400 * cols, float(top.max() + 60))


def scaling(pages: list[tuple[str, list[tuple[int, tuple[np.ndarray, tuple[float, float, float, float]]]]]]) -> None:
    print(f"{'page':>16} {'boxes':>6} {'density ms':>11} {'auto ms':>9} {'auto / density':>15} {'auto per box / at 1k':>21}")
    for name, sized in pages:
        first = None
        for n, (boxes, page) in sized:
            den, auto = (timed(boxes, page, e) for e in ("density", "auto"))
            first = first if first is not None else auto / n
            print(f"{name:>16} {n:>6} {den:>11.3f} {auto:>9.3f} {auto / den:>15.2f} {auto / n / first:>21.2f}")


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
    print()
    sizes = (1000, 5000, 10_000, 20_000)
    scaling([("grid of cells", [(n, grid_of(n)) for n in sizes]),
             ("table-cells", [(n, tiled("table-cells", n)) for n in sizes]),
             ("2 text columns", [(n, text_columns(n, 2)) for n in sizes]),
             ("4 text columns", [(n, text_columns(n, 4)) for n in sizes]),
             ("paper-lines", [(n, tiled("paper-lines", n)) for n in sizes])])


if __name__ == "__main__":
    main()
