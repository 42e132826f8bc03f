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

Another table times pages of boxes scattered at random, each overlapping
hundreds or thousands of others (a detector's output left unfiltered):
short boxes, which chain into one row of the whole page, and wide ones,
read by columns in one band.

A last table gives, for every kind of page, auto's time against that of
the faster engine for the kind (the smaller total of the reference and
density engines), as "auto / faster": each real set of
examples/real-pages/ and of the typeset corpus (benchmarks/data/typeset/)
read with its labels (separators included), each generated family, as
boxes and cut into lines, and the grids and newspapers of the tables
above. A page's time is the least CPU time of the calling thread over a
few calls (time waiting for a core on a shared machine is not counted);
the columns "median" and "worst" are the median and largest ratio of a
page's own times (leaving out a page the faster engine read in less time
than the clock shows).

    python benchmarks/bench_auto.py --kinds-only        # only the last table
    python benchmarks/bench_auto.py --kinds-only --pages 5 --sets real generated
"""

from __future__ import annotations

import argparse
import logging
import time
from collections.abc import Iterable
from pathlib import Path
from typing import Any

import numpy as np

import quorlex
from quorlex_tools import synthetic
from quorlex_tools.evaluation import as_lines, page_arrays, read_pages

ENGINES = ("reference", "density", "auto")
ROOT = Path(__file__).resolve().parent.parent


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


def scattered(n: int, wide: bool) -> tuple[np.ndarray, tuple[float, float, float, float]]:
    """`n` boxes at random on a page 2,000 square: 20-300 by 5-60, or 500-1,500 by 20-100 (`wide`)."""
    rng = np.random.default_rng(n)
    x, y = rng.uniform(0, 2000, n), rng.uniform(0, 2000, n)
    w = rng.uniform(500, 1500, n) if wide else rng.uniform(20, 300, n)
    h = rng.uniform(20, 100, n) if wide else rng.uniform(5, 60, n)
    return np.column_stack([x, y, x + w, y + h]), (0.0, 0.0, 3500.0, 2100.0)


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


def least_time(boxes: np.ndarray, labels: list[str], page: tuple[float, float, float, float], direction: str,
               engine: str) -> float:
    """The least CPU time in ms of the calling thread over a few calls of quorlex.order on one page."""
    best = float("inf")
    for _ in range(max(3, min(20, 2000 // max(len(boxes), 1)))):
        t0 = time.thread_time()
        quorlex.order(boxes, labels, page=page, engine=engine, direction=direction)
        best = min(best, time.thread_time() - t0)
    return best * 1000


def kind_row(name: str, pages: Iterable[dict[str, Any]]) -> None:
    """One row of the table of kinds: the engines' total times over `pages` and auto against the faster."""
    totals = dict.fromkeys(ENGINES, 0.0)
    ratios, count = [], 0
    for page in pages:
        boxes, labels, bounds, _ = page_arrays(page)
        direction = page.get("direction", "ltr")
        times = {e: least_time(boxes, labels, bounds, direction, e) for e in ENGINES}
        for e in ENGINES:
            totals[e] += times[e]
        faster_page = min(times["reference"], times["density"])
        if faster_page > 0:  # (a call of a page of a few boxes may take less than the clock shows)
            ratios.append(times["auto"] / faster_page)
        count += 1
    faster = min(totals["reference"], totals["density"])
    print(f"{name:>28} {count:>5} {totals['reference']:>9.2f} {totals['density']:>9.2f} {totals['auto']:>9.2f}"
          f" {totals['auto'] / faster:>14.2f} {float(np.median(ratios)) if ratios else float('nan'):>7.2f}"
          f" {max(ratios, default=float('nan')):>6.2f}", flush=True)


def as_page(name: str, boxes: np.ndarray, page: tuple[float, float, float, float]) -> dict[str, Any]:
    """A page in the JSON page format (plain text boxes) from the arrays of the tables above."""
    return {"source": name, "width": page[2], "height": page[3],
            "boxes": [{"bbox": b, "label": "text", "order": k} for k, b in enumerate(boxes.tolist())]}


def kinds(sets: list[str], pages: int) -> None:
    """The table of auto / faster engine per kind of page."""
    print(f"{'kind':>28} {'pages':>5} {'ref ms':>9} {'den ms':>9} {'auto ms':>9} {'auto / faster':>14}"
          f" {'median':>7} {'worst':>6}")
    if "real" in sets:
        for path in sorted((ROOT / "examples" / "real-pages").glob("*.jsonl")):
            kind_row(path.stem, read_pages(path))
    if "typeset" in sets:
        for path in sorted((ROOT / "benchmarks" / "data" / "typeset").glob("*.jsonl")):
            kind_row(path.stem, read_pages(path))
    if "generated" in sets:
        seeds = synthetic.TUNING_SEEDS[:pages]
        for family in synthetic.FAMILIES:
            kind_row(family, synthetic.generate([family], seeds))
        for family in synthetic.FAMILIES:
            if family not in synthetic.LINE_FAMILIES:
                kind_row(f"{family} (lines)", (as_lines(p) for p in synthetic.generate([family], seeds)))
    if "large" in sets:
        kind_row("newspapers 1,000", [as_page("newspapers", *page_of(1000))])
        kind_row("newspapers 10,000", [as_page("newspapers", *page_of(10_000))])
        kind_row("grid of cells 5,000", [as_page("grid", *grid_of(5000))])
        kind_row("grid of cells 20,000", [as_page("grid", *grid_of(20_000))])
        kind_row("table-cells 5,000", [as_page("table-cells", *tiled("table-cells", 5000))])


def main() -> None:
    parser = argparse.ArgumentParser(description=(__doc__ or "").splitlines()[0])
    parser.add_argument("--kinds-only", action="store_true", help="print only the table of auto / faster per kind")
    parser.add_argument("--sets", nargs="*", choices=["real", "typeset", "generated", "large"],
                        default=["real", "typeset", "generated", "large"], help="the kinds of the last table")
    parser.add_argument("--pages", type=int, default=10, help="generated pages per family in the last table")
    args = parser.parse_args()
    logging.getLogger("quorlexy").setLevel(logging.ERROR)  # as in production: the engines' records dropped
    if not args.kinds_only:
        tables()
        print()
    kinds(args.sets, args.pages)


def tables() -> None:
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
    print()
    scaling([("scattered", [(n, scattered(n, False)) for n in (1000, 2000, 5000, 10_000)]),
             ("scattered wide", [(n, scattered(n, True)) for n in (1000, 2000, 4000, 8000)])])


if __name__ == "__main__":
    main()
