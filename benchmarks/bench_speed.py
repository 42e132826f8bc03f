"""Prints how fast both engines order pages of five families, and how much memory they take.

Figures only; nothing is asserted.

    python benchmarks/bench_speed.py            # 10 .. 100,000 boxes (several minutes)
    python benchmarks/bench_speed.py --quick    # 10 .. 10,000 boxes, under a minute

For each family (articles, newspapers with many narrow columns, dense
word-level pages, grids of cells, staircases) and size it prints, as the
median of repeated calls, in microseconds per call and nanoseconds per box:

* floor: ``compute_order`` with page bounds (0, 0, 0, 0), which binds and
  converts the arguments and stops there;
* ``compute_order`` (reference) and ``compute_order_pelorin`` (density)
  through ``_quorlex_core``, and their ratios to the floor;
* ``quorlex.order`` on a NumPy array, both engines, when the package is
  installed;
* each engine alone in C++ (CPU time) (Google Benchmark, built with
  ``-DQUORLEX_BUILD_BENCHMARKS=ON``; the script builds it into
  ``build/bench`` unless ``--no-cpp``), with its peak heap use and number of
  allocations per call;
* the growth of the process's peak resident memory over one call of each
  engine, measured in a fresh subprocess per size.

A last table repeats the memory figures for article pages whose coordinates
are a million times larger. Times are CPU time of the process, so
that waiting for a core on a shared machine is not counted; still, rerun and
compare ratios within one run rather than absolute figures across runs.
"""

from __future__ import annotations

import argparse
import gc
import json
import math
import random
import resource
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import _quorlex_core as q

L = q.SemanticLabel
ROOT = Path(__file__).resolve().parent.parent

try:
    import numpy as np
    from quorlex import order as package_order
except ImportError:  # the package layer is optional here
    np = None
    package_order = None


# --- page families ------------------------------------------------------------
# Each returns (boxes, labels, page bounds); boxes are (x1, y1, x2, y2)
# tuples in points, y downward. Large sizes give long pages.


def articles(n: int, seed: int = 1):
    """A title across two columns of paragraphs, with section headings and figures in the columns."""
    rng = random.Random(seed)
    boxes, labels = [(72.0, 40.0, 540.0, 76.0)], [L.HorizontalTitle]
    y = [96.0, 96.0]
    i = 1
    while i < n:
        c = i % 2
        x1 = 72.0 if c == 0 else 318.0
        if i % 25 == 0:
            h, label = 18.0, L.HorizontalTitle
        elif i % 40 == 0:
            h, label = rng.uniform(120, 200), L.Vision
        else:
            h, label = rng.uniform(30, 90), L.Regular
        boxes.append((x1, y[c], x1 + 222.0, y[c] + h))
        labels.append(label)
        y[c] += h + rng.uniform(8, 14)
        i += 1
    return boxes[:n], labels[:n], (0.0, 0.0, 612.0, max(y) + 40.0)


def newspapers(n: int, seed: int = 2):
    """Eight narrow columns of short paragraphs; a headline across the page every 80 boxes."""
    rng = random.Random(seed)
    boxes, labels = [], []
    top = 30.0
    y = [top] * 8
    for i in range(n):
        if i % 80 == 0:
            top = max(y) + 12.0
            boxes.append((20.0, top, 1180.0, top + 40.0))
            labels.append(L.HorizontalTitle)
            y = [top + 52.0] * 8
            continue
        c = rng.randrange(8)
        x1 = 20.0 + c * 146.0
        h = rng.uniform(20, 70)
        boxes.append((x1, y[c], x1 + 136.0, y[c] + h))
        labels.append(L.Regular)
        y[c] += h + rng.uniform(6, 10)
    return boxes, labels, (0.0, 0.0, 1200.0, max(y) + 30.0)


def words(n: int, seed: int = 3):
    """Word boxes on the lines of two columns; words and lines closer than any cut."""
    rng = random.Random(seed)
    boxes = []
    lines = [0, 0]
    x = [72.0, 318.0]
    for i in range(n):
        c = (i // 12) % 2
        w = rng.uniform(8, 42)
        if x[c] + w > (72.0 if c == 0 else 318.0) + 222.0:
            lines[c] += 1
            x[c] = 72.0 if c == 0 else 318.0
        y1 = 60.0 + lines[c] * 12.0
        boxes.append((x[c], y1, x[c] + w, y1 + 9.0))
        x[c] += w + 3.5
    return boxes, [L.Regular] * n, (0.0, 0.0, 612.0, 60.0 + (max(lines) + 1) * 12.0 + 40.0)


def grids(n: int, seed: int = 4):
    """A table of equal cells in rows and columns, gutters of 10 points."""
    rng = random.Random(seed)
    side = max(1, math.ceil(math.sqrt(n)))
    boxes = []
    for i in range(n):
        r, c = divmod(i, side)
        x1, y1 = 20.0 + c * 60.0, 20.0 + r * 30.0
        boxes.append((x1, y1, x1 + rng.uniform(30, 50), y1 + 20.0))
    return boxes, [L.Regular] * n, (0.0, 0.0, 40.0 + side * 60.0, 40.0 + side * 30.0)


def staircases(n: int, seed: int = 5):
    """Boxes on a diagonal: every cut peels off one box, so the cuts nest n deep."""
    boxes = [(i * 40.0, i * 40.0, i * 40.0 + 20.0, i * 40.0 + 20.0) for i in range(n)]
    return boxes, [L.Regular] * n, (0.0, 0.0, n * 40.0, n * 40.0)


def scaled(n: int, seed: int = 1):
    """Article pages with coordinates a million times larger."""
    boxes, labels, page = articles(n, seed)
    k = 1e6
    return [tuple(v * k for v in b) for b in boxes], labels, tuple(v * k for v in page)


FAMILIES = {"articles": articles, "newspapers": newspapers, "words": words, "grids": grids,
            "staircases": staircases}
# Staircases nest one cut per box; their time grows with the square of the size.
LARGEST = {"staircases": 10_000}


def elements_of(boxes, labels):
    return [q.Element(i, *b, lab) for i, (b, lab) in enumerate(zip(boxes, labels))]


# --- timing ---------------------------------------------------------------------


def median_seconds(call, budget: float) -> float:
    """Median CPU seconds per call over about `budget` seconds (at least 3 samples unless one call is slow).

    CPU time of the process, not wall time: on a shared machine a call that
    waits for a core is not charged for the wait.
    """
    start = time.process_time()
    call()
    first = time.process_time() - start
    per_sample = max(1, int(0.002 / max(first, 1e-9)))
    samples = max(3, min(31, int(budget / max(first * per_sample, 1e-9))))
    if first > budget:
        return first
    times = []
    for _ in range(samples):
        start = time.process_time()
        for _ in range(per_sample):
            call()
        times.append((time.process_time() - start) / per_sample)
    return statistics.median(times)


# --- memory in a fresh process --------------------------------------------------


def status_kib(field: str) -> int:
    """A memory figure (KiB) of this process from /proc/self/status, e.g. VmRSS or VmHWM."""
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise KeyError(field)


def memory_child(family: str, n: int, engine: str) -> None:
    """Prints peak RSS (KiB) before and after one call, and the peak of Python-side allocations during it."""
    import tracemalloc

    boxes, labels, page = {**FAMILIES, "scaled": scaled}[family](n)
    elements = elements_of(boxes, labels)
    del boxes, labels
    run = q.compute_order if engine == "reference" else q.compute_order_pelorin
    run(elements[:2], page)  # loads and sets up everything a call needs
    gc.collect()
    tracemalloc.start()
    try:
        # Resets the peak resident set to the current one (Linux), so that
        # the peak after the call is the call's own.
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")
        before, peak = status_kib("VmRSS"), "VmHWM"
    except OSError:
        before, peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss, None
    result = run(elements, page)
    python_peak = tracemalloc.get_traced_memory()[1]
    after = status_kib(peak) if peak else resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    tracemalloc.stop()
    print(before, after, python_peak // 1024, len(result))


def peak_rss_kib(family: str, n: int, engine: str):
    """(peak RSS during the call, its growth over the RSS before, Python-side peak) in KiB, in a fresh process."""
    out = subprocess.run([sys.executable, __file__, "--memory-child", family, str(n), engine],
                         capture_output=True, text=True, timeout=600)
    if out.returncode != 0:
        return (None, None, None)
    before, after, python_peak = (int(v) for v in out.stdout.split()[:3])
    return (after, after - before, python_peak)


# --- the C++ benchmark --------------------------------------------------------------


def build_cpp() -> Path | None:
    build = ROOT / "build" / "bench"
    binary = build / "quorlex_bench"
    cmake = shutil.which("cmake")
    if cmake is None:
        return binary if binary.exists() else None
    configure = [cmake, "-S", str(ROOT), "-B", str(build), "-DQUORLEX_BUILD_BENCHMARKS=ON",
                 "-DQUORLEX_BUILD_TESTS=OFF", "-DQUORLEX_BUILD_MODULE=OFF", "-DCMAKE_BUILD_TYPE=Release"]
    if shutil.which("ninja"):
        configure += ["-G", "Ninja"] if not (build / "CMakeCache.txt").exists() else []
    steps = [configure, [cmake, "--build", str(build), "-j", "2", "--target", "quorlex_bench"]]
    for step in steps:
        done = subprocess.run(step, capture_output=True, text=True)
        if done.returncode != 0:
            print(f"bench_speed: C++ benchmark not built: {done.stderr.strip()[-400:]}", file=sys.stderr)
            return None
    return binary


def write_pages(path: Path, pages) -> None:
    with open(path, "wb") as f:
        for name, (boxes, labels, page) in pages:
            raw = name.encode()
            f.write(struct.pack("<I", len(raw)) + raw + struct.pack("<Q4f", len(boxes), *page))
            for i, (b, lab) in enumerate(zip(boxes, labels)):
                f.write(struct.pack("<Q4fB", i, *b, int(lab)))


def run_cpp(binary: Path, pages, min_time: float) -> dict:
    """Per benchmark name: microseconds per call, peak heap bytes and allocations per call."""
    with tempfile.TemporaryDirectory() as tmp:
        path = Path(tmp) / "pages.bin"
        write_pages(path, pages)
        out = subprocess.run([str(binary), f"--pages={path}", "--benchmark_format=json",
                              f"--benchmark_min_time={min_time}"], capture_output=True, text=True)
    if out.returncode != 0:
        print(f"bench_speed: C++ benchmark failed: {out.stderr.strip()[-400:]}", file=sys.stderr)
        return {}
    figures = {}
    for b in json.loads(out.stdout)["benchmarks"]:
        figures[b["name"]] = (b["cpu_time"], b.get("max_bytes_used"), b.get("allocs_per_iter"))
    return figures


# --- report ----------------------------------------------------------------------


def fmt(value, digits=1):
    if value is None:
        return "-"
    if isinstance(value, str):
        return value
    if isinstance(value, float) and value >= 100:
        return f"{value:,.0f}"
    return f"{value:,.{digits}f}" if isinstance(value, float) else f"{value:,}"


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--quick", action="store_true", help="sizes up to 10,000 and short timings")
    ap.add_argument("--families", default=",".join(FAMILIES), help="comma-separated families")
    ap.add_argument("--sizes", default=None, help="comma-separated box counts")
    ap.add_argument("--no-cpp", action="store_true", help="skip the C++ benchmark")
    ap.add_argument("--no-memory", action="store_true", help="skip the memory subprocesses")
    ap.add_argument("--memory-child", nargs=3, help=argparse.SUPPRESS)
    args = ap.parse_args()
    if args.memory_child:
        family, n, engine = args.memory_child
        memory_child(family, int(n), engine)
        return

    import logging
    logging.getLogger("quorlexy").setLevel(logging.ERROR)  # as in production: every record is dropped
    q.reset_log_cache()

    sizes = [int(s) for s in args.sizes.split(",")] if args.sizes else (
        [10, 20, 100, 1000, 10_000] if args.quick else [10, 20, 100, 1000, 10_000, 100_000])
    largest = {"staircases": 1000} if args.quick else LARGEST
    budget = 0.04 if args.quick else 0.4
    families = [f for f in args.families.split(",") if f]
    cases = [(f, n) for f in families for n in sizes if n <= largest.get(f, n)]
    pages = {(f, n): FAMILIES[f](n) for f, n in cases}

    binary = None if args.no_cpp else build_cpp()
    cpp = run_cpp(binary, [(f"{f}/{n}", pages[f, n]) for f, n in cases], 0.01 if args.quick else 0.2) \
        if binary else {}

    print(f"# quorlex speed ({'quick' if args.quick else 'full'} run); CPU microseconds per call (median), "
          f"ns per box, ratio to the floor")
    print("# floor = compute_order with page bounds (0, 0, 0, 0); ref = compute_order; den = compute_order_pelorin;")
    print("# order.* = quorlex.order on a float64 array; C++ = the engine alone (Google Benchmark)")
    header = ("family", "boxes", "floor", "ref", "ref ns/box", "ref/floor", "den", "den ns/box", "den/floor",
              "order.ref", "order.den", "C++ ref", "C++ den")
    rows = []
    for f, n in cases:
        boxes, labels, page = pages[f, n]
        elements = elements_of(boxes, labels)
        floor = median_seconds(lambda: q.compute_order(elements, (0.0, 0.0, 0.0, 0.0)), budget) * 1e6
        ref = median_seconds(lambda: q.compute_order(elements, page), budget) * 1e6
        den = median_seconds(lambda: q.compute_order_pelorin(elements, page), budget) * 1e6
        order_ref = order_den = None
        if package_order is not None:
            array = np.asarray(boxes, dtype=np.float64)
            order_ref = median_seconds(lambda: package_order(array, labels, page=page, engine="reference"),
                                       budget) * 1e6
            order_den = median_seconds(lambda: package_order(array, labels, page=page, engine="density"),
                                       budget) * 1e6
        cpp_ref = cpp.get(f"reference/{f}/{n}", (None,))[0]
        cpp_den = cpp.get(f"density/{f}/{n}", (None,))[0]
        rows.append((f, n, floor, ref, ref * 1e3 / n, ref / floor, den, den * 1e3 / n, den / floor,
                     order_ref, order_den, cpp_ref, cpp_den))
        print("  ".join(fmt(v) for v in rows[-1]), file=sys.stderr, flush=True)
    print_table(header, rows)

    by = {(r[0], r[1]): r for r in rows}
    print("\n# growth of the time from one size to the next (time at the larger size / time at the smaller)")
    growth_rows = []
    for f in families:
        ns = [n for n in sizes if (f, n) in by]
        for a, b in zip(ns, ns[1:]):
            growth_rows.append((f, f"{a:,} -> {b:,}", by[f, b][3] / by[f, a][3], by[f, b][6] / by[f, a][6]))
    print_table(("family", "boxes", "ref", "den"), growth_rows)

    if not args.no_memory:
        print("\n# memory per call. heap = the C++ engine's peak heap above its input, with its allocations")
        print("# (engine alone); RSS = peak resident set of a fresh process during one call through")
        print("# _quorlex_core, and its growth over the resident set before the call (page already built;")
        print("# tracemalloc runs during the call and its bookkeeping counts); py = peak of Python-side allocations")
        mem_rows = []
        mem_cases = cases + [("scaled", n) for n in sizes]
        scaled_pages = {("scaled", n): scaled(n) for f, n in mem_cases if f == "scaled"}
        if binary and scaled_pages:
            cpp.update(run_cpp(binary, [(f"{f}/{n}", p) for (f, n), p in scaled_pages.items()], 0.01))
        for f, n in mem_cases:
            ref_cpp = cpp.get(f"reference/{f}/{n}", (None, None, None))
            den_cpp = cpp.get(f"density/{f}/{n}", (None, None, None))
            ref_rss = peak_rss_kib(f, n, "reference")
            den_rss = peak_rss_kib(f, n, "density")
            mem_rows.append((f, n, kib(ref_cpp[1]), per_box(ref_cpp[1], n), ref_cpp[2], *ref_rss,
                             kib(den_cpp[1]), per_box(den_cpp[1], n), den_cpp[2], *den_rss))
            print("  ".join(fmt(v) for v in mem_rows[-1]), file=sys.stderr, flush=True)
        print_table(("family", "boxes", "ref heap KiB", "B/box", "allocs", "RSS KiB", "growth", "py KiB",
                     "den heap KiB", "B/box", "allocs", "RSS KiB", "growth", "py KiB"), mem_rows)


def kib(value):
    return None if value is None else value / 1024


def per_box(value, n):
    return None if value is None else value / n


def print_table(header, rows) -> None:
    cells = [list(header)] + [[fmt(v) for v in r] for r in rows]
    widths = [max(len(row[i]) for row in cells) for i in range(len(header))]
    for k, row in enumerate(cells):
        print("| " + " | ".join(c.rjust(w) if k and i > 0 else c.ljust(w) for i, (c, w) in
                                enumerate(zip(row, widths))) + " |")
        if k == 0:
            print("|" + "|".join("-" * (w + 2) for w in widths) + "|")


if __name__ == "__main__":
    main()
