"""Pages per second of `quorlex order` on a directory of page files.

Generates page files (one quorlex JSON page each: a title, two to five
columns of paragraphs, sometimes a figure and a footer) in a temporary
directory and prints:

- pages/s of `quorlex order DIR -o OUT` with --jobs 1 and --jobs 2 (whole
  command, start-up included; best of --repeat runs), the CPU seconds of
  its processes, and the speed-up those CPU times allow on an idle machine;
- pages/s of `quorlex.order_pages` through a Dask LocalCluster on loopback
  (2 worker processes, pages already in memory);
- how the single-process time splits between reading files, ordering and
  writing the JSON Lines.

Timings on a shared machine are noisy; nothing here is asserted.

    python benchmarks/bench_cli.py [--pages 10000] [--repeat 3]
"""

from __future__ import annotations

import argparse
import json
import os
import random
import subprocess
import sys
import tempfile
import time
from typing import Any

import quorlex
from quorlex.formats import layout_files

LABELS = ("Text", "Text", "Text", "Section-header", "List-item", "Caption")


def generated_page(rng: random.Random) -> dict[str, object]:
    """A page of a few columns with a title, paragraphs and maybe a figure and a footer."""
    width, height = 612.0, 792.0
    boxes: list[dict[str, object]] = [{"bbox": [72.0, 50.0, 540.0, 90.0], "label": "Title"}]
    columns = rng.randint(2, 5)
    gutter = rng.uniform(6.0, 20.0)
    column_width = (468.0 - gutter * (columns - 1)) / columns
    for c in range(columns):
        x1 = 72.0 + c * (column_width + gutter)
        y = 110.0
        while y < 680.0:
            h = rng.uniform(20.0, 120.0)
            label = "Picture" if rng.random() < 0.05 else rng.choice(LABELS)
            boxes.append({"bbox": [round(x1, 2), round(y, 2), round(x1 + column_width, 2), round(min(y + h, 700.0), 2)],
                          "label": label})
            y += h + rng.uniform(4.0, 12.0)
    if rng.random() < 0.5:
        boxes.append({"bbox": [290.0, 740.0, 322.0, 752.0], "label": "Page-footer"})
    order = list(range(len(boxes)))
    rng.shuffle(order)
    return {"width": width, "height": height,
            "boxes": [{"id": i, **boxes[i]} for i in order]}


def write_pages(directory: str, count: int, seed: int) -> int:
    rng = random.Random(seed)
    total = 0
    for k in range(count):
        page = generated_page(rng)
        total += len(page["boxes"])  # type: ignore[arg-type]
        sub = os.path.join(directory, f"{k // 1000:03}")
        os.makedirs(sub, exist_ok=True)
        with open(os.path.join(sub, f"page{k:05}.json"), "w") as file:
            json.dump(page, file)
    return total


def _spin(n: int) -> int:
    total = 0
    for i in range(n):
        total += i * i % 7
    return total


def parallel_capacity(work: int = 3_000_000) -> float:
    """How many cores' worth of work two busy processes get right now (2.0 on an idle 2-core machine)."""
    from concurrent.futures import ProcessPoolExecutor

    with ProcessPoolExecutor(2) as pool:
        list(pool.map(_spin, [1000, 1000]))  # start both workers
        start = time.perf_counter()
        pool.submit(_spin, work).result()
        one = time.perf_counter() - start
        start = time.perf_counter()
        list(pool.map(_spin, [work, work]))
        two = time.perf_counter() - start
    return 2 * one / two


def cpu_of_tree(command: list[str]) -> tuple[float, float, float]:
    """Runs ``command``; returns its wall time, its own CPU seconds and its descendants' CPU seconds."""
    elapsed, own, descendants = cpu_of_processes(command)
    return elapsed, own, sum(descendants)


def cpu_of_processes(command: list[str], **popen: Any) -> tuple[float, float, list[float]]:
    """Runs ``command`` (``popen`` going to Popen); returns its wall time, its own CPU seconds and the
    CPU seconds of each of its descendants, the busiest first.

    Worker processes of a fork server are not children of the command, so
    their CPU time is sampled while they run (psutil, which Dask brings).
    """
    import psutil

    start = time.perf_counter()
    process = psutil.Popen(command, **popen)
    own = 0.0
    seen: dict[int, float] = {}
    while process.poll() is None:
        try:
            times = process.cpu_times()
            own = times.user + times.system
            for child in process.children(recursive=True):
                try:
                    t = child.cpu_times()
                    seen[child.pid] = t.user + t.system
                except psutil.NoSuchProcess:
                    pass
        except psutil.NoSuchProcess:
            break
        time.sleep(0.02)
    elapsed = time.perf_counter() - start
    if process.returncode != 0:
        raise SystemExit(f"{' '.join(command)} failed")
    return elapsed, own, sorted(seen.values(), reverse=True)


def cli_rate(directory: str, jobs: int, repeat: int, pages: int) -> tuple[float, float, float]:
    """Best pages/s of `quorlex order DIR --jobs N -o OUT`, with the CPU seconds of that run."""
    best = (float("inf"), 0.0, 0.0)
    out = os.path.join(directory, "..", f"out-jobs{jobs}.jsonl")
    command = [sys.executable, "-m", "quorlex", "order", directory, "--jobs", str(jobs), "-o", out]
    for _ in range(repeat):
        best = min(best, cpu_of_tree(command))
    with open(out) as file:
        if sum(1 for _ in file) != pages:
            raise SystemExit(f"--jobs {jobs} wrote the wrong number of lines")
    return pages / best[0], best[1], best[2]


def split(directory: str) -> tuple[float, float, float, int]:
    start = time.perf_counter()
    pages = [(path, page) for path in layout_files([directory]) for page in quorlex.load_pages(path)]
    read = time.perf_counter() - start
    start = time.perf_counter()
    orders = list(quorlex.order_pages([p for _, p in pages]))
    ordering = time.perf_counter() - start
    start = time.perf_counter()
    with tempfile.TemporaryFile("w") as file:
        for (path, _), ids in zip(pages, orders):
            file.write(json.dumps({"source": path, "page": 0, "order": ids}) + "\n")
    writing = time.perf_counter() - start
    return read, ordering, writing, len(pages)


def dask_rate(directory: str) -> tuple[float, float]:
    from distributed import Client, LocalCluster

    pages = [page for path in layout_files([directory]) for page in quorlex.load_pages(path)]
    with LocalCluster(host="127.0.0.1", n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address="127.0.0.1:0", silence_logs=40) as cluster, Client(cluster) as client:
        executor = client.get_executor()
        list(quorlex.order_pages(pages[:200], executor=executor, chunksize=100))  # warm the workers
        start = time.perf_counter()
        list(quorlex.order_pages(pages, executor=executor, chunksize=500))
        elapsed = time.perf_counter() - start
    start = time.perf_counter()
    list(quorlex.order_pages(pages))  # in this process, one page after another
    local = time.perf_counter() - start
    return len(pages) / elapsed, len(pages) / local


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pages", type=int, default=10_000)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="quorlex-bench-") as root:
        directory = os.path.join(root, "pages")
        start = time.perf_counter()
        boxes = write_pages(directory, args.pages, args.seed)
        print(f"generated {args.pages} page files, {boxes / args.pages:.1f} boxes per page on average "
              f"({time.perf_counter() - start:.1f} s); CPUs: {os.cpu_count()}")

        print(f"load average before the runs: {' '.join(f'{x:.1f}' for x in os.getloadavg())}")
        capacity = parallel_capacity()
        one, main_one, _ = cli_rate(directory, 1, args.repeat, args.pages)
        two, main_two, workers_two = cli_rate(directory, 2, args.repeat, args.pages)
        after = parallel_capacity()
        print(f"quorlex order DIR --jobs 1: {one:8.0f} pages/s  (CPU: {main_one:.2f} s)")
        print(f"quorlex order DIR --jobs 2: {two:8.0f} pages/s  ({two / one:.2f}x --jobs 1; CPU: main process "
              f"{main_two:.2f} s, worker processes {workers_two:.2f} s together)")
        # What the CPU times allow when each process has a core of its own:
        # the run takes as long as its busiest part (the main process, or
        # the two workers sharing the work).
        bound = main_one / max(main_two, workers_two / 2)
        print(f"  from the CPU times, --jobs 2 on an idle 2-core machine: about {bound:.2f}x --jobs 1")
        print(f"two busy processes got {capacity:.2f}x the work of one before the runs, {after:.2f}x after "
              f"(2.00 on an idle 2-core machine); load average now "
              f"{' '.join(f'{x:.1f}' for x in os.getloadavg())}")

        read, ordering, writing, pages = split(directory)
        total = read + ordering + writing
        print(f"in one process, {pages} pages, {1000 * total / pages:.3f} ms per page: reading {read:.2f} s ({100 * read / total:.0f}%), "
              f"ordering {ordering:.2f} s ({100 * ordering / total:.0f}%), "
              f"writing {writing:.2f} s ({100 * writing / total:.0f}%)")

        try:
            remote, local = dask_rate(directory)
        except ImportError:
            print("order_pages on Dask: distributed is not installed (pip install 'quorlex[dask]')")
        else:
            print(f"order_pages through a Dask LocalCluster (2 processes): {remote:8.0f} pages/s "
                  f"(in this process: {local:.0f} pages/s)")


if __name__ == "__main__":
    main()
