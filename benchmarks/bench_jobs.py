"""Wall and CPU time of `quorlex text` (or `order`) on one long PDF with --jobs 1 and --jobs 2.

With --jobs 2 the workers read the PDF's pages themselves, in shards, so
reading runs in parallel as well as ordering. The script takes a PDF (by
default the one with the most pages among TeX Live's documentation in
/usr/share/doc/texlive-doc, or with --concat the N longest ones in one
file), runs the command on it with --jobs 1 and --jobs 2 in turn, --repeat
times each, and prints every run's wall time, the best and the median of
each, the speed-up; the CPU seconds of all the processes of a run (exact)
and how they split between the main process, each worker and the rest
(sampled every 20 ms, so as coarse as that and the sampling itself allow on
a loaded machine); how far apart the workers ran out of work; the CPU
efficiency (CPU of --jobs 1 over CPU of --jobs 2), which predicts the
speed-up on an idle machine better than wall times on a busy one; and how
much parallel capacity two busy processes got around the runs. The outputs
and the messages of the two must be the same bytes.

Timings on a shared machine are noisy; nothing here is asserted.

    python benchmarks/bench_jobs.py [--pdf FILE.pdf | --concat N] [--command text|order] [--repeat 5]
"""

from __future__ import annotations

import argparse
import ctypes
import glob
import os
import statistics
import subprocess
import sys
import tempfile
import time
from collections.abc import Iterable
from typing import IO, NamedTuple

from bench_cli import parallel_capacity

TEXLIVE_DOCS = "/usr/share/doc/texlive-doc"
#: prctl's option that makes a process the reaper of its descendants' orphans (Linux).
PR_SET_CHILD_SUBREAPER = 36
#: CPU seconds that a worker spends after its last task, leaving the pool and exiting.
IDLE_CPU = 0.02


def longest_pdfs(directory: str, count: int) -> list[str]:
    """The ``count`` PDFs under ``directory`` with the most pages, the longest first."""
    from quorlex.formats import page_count

    counted = [(page_count(path), path) for path in glob.glob(os.path.join(directory, "**", "*.pdf"), recursive=True)]
    if not counted:
        raise SystemExit(f"no PDF under {directory}; name one with --pdf")
    return [path for _, path in sorted(counted, reverse=True)[:count]]


def concatenated(paths: list[str], out: str) -> int:
    """Writes the pages of ``paths``, one file after another, to the PDF ``out``; returns their number."""
    import pypdfium2  # type: ignore[import-untyped, unused-ignore]

    whole = pypdfium2.PdfDocument.new()
    for path in paths:
        part = pypdfium2.PdfDocument(path)
        whole.import_pages(part)
        part.close()
    whole.save(out)
    pages = len(whole)
    whole.close()
    return pages


class Run(NamedTuple):
    """The figures of one run of a command and of every process it started."""

    #: Seconds from start to the end of the last process.
    wall: float
    #: CPU seconds (user and system) of every process of the run, each counted once it has ended.
    total: float
    #: CPU seconds of the main process.
    main: float
    #: CPU seconds of each worker (a process that ran a pool's tasks), the busiest first.
    workers: list[float]
    #: Seconds between the first worker and the last one ceasing to compute (0 for one worker).
    apart: float
    #: Seconds from the last worker ceasing to compute to the end of the main process.
    tail: float


def _set_subreaper() -> None:
    # Processes that the command leaves behind (a fork server outlives the main process for a
    # moment) become this process's children, so that waiting for them gives their CPU time,
    # and that of the workers they waited for, exactly.
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def measured(command: list[str], stderr: IO[bytes]) -> Run:
    """Runs ``command``; returns its wall time, the CPU seconds of all its processes, and how they split.

    The total comes from the kernel's accounting of the processes waited
    for (each counts its own and those of the processes it waited for). The
    split comes from sampling every process of the tree every 20 ms: a
    worker is any process but the main one, the resource tracker and the
    fork server, and the moment its CPU time came within `IDLE_CPU` of its
    last figure is when it ran out of work.
    """
    import psutil  # type: ignore[import-untyped, unused-ignore]

    _set_subreaper()
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=stderr)
    main = psutil.Process(process.pid)
    cpu: dict[int, float] = {}
    samples: dict[int, list[tuple[float, float]]] = {}  # (when, CPU seconds) of each process
    servers: set[int] = set()  # the fork server, and the resource tracker
    own = 0.0
    total = 0.0
    while True:
        pid, status, usage = os.wait4(process.pid, os.WNOHANG)
        if pid:
            main_end = time.perf_counter()
            total += usage.ru_utime + usage.ru_stime
            process.returncode = os.waitstatus_to_exitcode(status)
            break
        now = time.perf_counter()
        try:
            times = main.cpu_times()
            own = times.user + times.system
            children = main.children(recursive=True)
        except psutil.NoSuchProcess:
            continue
        for child in children:
            try:
                times = child.cpu_times()
                if child.pid not in cpu and child.ppid() == process.pid:
                    if any(name in " ".join(child.cmdline()) for name in ("forkserver", "resource_tracker")):
                        servers.add(child.pid)
            except psutil.NoSuchProcess:
                continue
            cpu[child.pid] = times.user + times.system
            samples.setdefault(child.pid, []).append((now, cpu[child.pid]))
        time.sleep(0.02)
    while True:  # the processes left behind, and with them the ones they waited for
        try:
            _, _, usage = os.wait4(-1, 0)
        except ChildProcessError:
            break
        total += usage.ru_utime + usage.ru_stime
    wall = time.perf_counter() - start
    if process.returncode != 0:
        raise SystemExit(f"{' '.join(command)} failed")
    workers = [pid for pid in cpu if pid not in servers]
    # A worker ran out of work when its CPU time came within reach of its last figure (leaving
    # the pool and exiting take a moment's CPU too).
    ends = [next(when for when, seconds in samples[pid] if seconds >= cpu[pid] - IDLE_CPU) for pid in workers]
    return Run(wall, total, own, sorted((cpu[pid] for pid in workers), reverse=True),
               max(ends) - min(ends) if ends else 0.0, main_end - max(ends) if ends else 0.0)


def measure(path: str, command_name: str, repeat: int, root: str) -> None:
    """Runs ``quorlex COMMAND PATH`` with --jobs 1 and --jobs 2 in turn and prints the figures."""
    from quorlex.formats import page_count

    pages = page_count(path)
    print(f"{path}: {pages} pages, {os.path.getsize(path) / 1e6:.1f} MB; CPUs: {os.cpu_count()}; "
          f"load average {' '.join(f'{x:.1f}' for x in os.getloadavg())}")
    before = parallel_capacity()
    runs: dict[int, list[Run]] = {1: [], 2: []}
    outputs = {jobs: os.path.join(root, f"out-jobs{jobs}") for jobs in runs}
    for _ in range(repeat):
        for jobs, out in outputs.items():  # in turn, so that both see the same load
            command = [sys.executable, "-m", "quorlex", command_name, path, "--jobs", str(jobs), "-o", out]
            with open(f"{out}.err", "wb") as err:
                runs[jobs].append(measured(command, err))
    for suffix in ("", ".err"):
        with open(outputs[1] + suffix, "rb") as serial, open(outputs[2] + suffix, "rb") as parallel:
            if serial.read() != parallel.read():
                raise SystemExit(f"--jobs 1 and --jobs 2 wrote different {'messages' if suffix else 'outputs'}")
    after = parallel_capacity()

    for jobs, done in runs.items():
        walls = [run.wall for run in done]
        print(f"quorlex {command_name} --jobs {jobs}: " + " ".join(f"{wall:.2f}" for wall in walls)
              + f" s; best {min(walls):.2f} s ({pages / min(walls):.0f} pages/s), median {statistics.median(walls):.2f} s")
    one = [run.wall for run in runs[1]]
    two = [run.wall for run in runs[2]]
    print(f"--jobs 2 against --jobs 1: {min(one) / min(two):.2f}x best to best, "
          f"{statistics.median(one) / statistics.median(two):.2f}x median to median, "
          f"runs side by side: " + " ".join(f"{a / b:.2f}" for a, b in zip(one, two)))

    def median(figures: Iterable[float]) -> float:
        return statistics.median(list(figures))

    total_one = median(run.total for run in runs[1])
    total_two = median(run.total for run in runs[2])
    main_two = median(run.main for run in runs[2])
    busiest = median(run.workers[0] if run.workers else 0.0 for run in runs[2])
    other = median(run.workers[1] if len(run.workers) > 1 else 0.0 for run in runs[2])
    rest = median(run.total - run.main - sum(run.workers) for run in runs[2])  # the fork server, mostly
    print(f"CPU seconds (medians, every process counted): --jobs 1 {total_one:.2f}; --jobs 2 {total_two:.2f} "
          f"({total_two / total_one:.2f}x the CPU of --jobs 1): main process {main_two:.2f}, workers "
          f"{busiest:.2f} and {other:.2f}, other processes {rest:.2f}")
    print(f"  the workers ceased computing {median(run.apart for run in runs[2]):.2f} s apart (median), and the "
          f"main process ended {median(run.tail for run in runs[2]):.2f} s after the last one")
    # What the CPU times allow when each process has a core of its own: the run takes as long as
    # its busiest worker at best, and as long as the main process's work (its start-up, mostly),
    # the other processes' (the fork server's start-up) and the busiest worker's one after the
    # other at worst. Two cores doing the work of one run in half its time, less what the
    # parallel run spends more: that is the CPU efficiency.
    print(f"  from the CPU times, --jobs 2 on an idle 2-core machine: between {total_one / (main_two + rest + busiest):.2f}x "
          f"and {total_one / max(main_two, busiest):.2f}x --jobs 1; CPU efficiency {total_one / total_two:.2f} "
          f"(at most {2 * total_one / total_two:.2f}x with two cores busy throughout)")
    print(f"two busy processes got {before:.2f}x the work of one before the runs, {after:.2f}x after "
          f"(2.00 on an idle 2-core machine); load average now {' '.join(f'{x:.1f}' for x in os.getloadavg())}")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pdf", help=f"the PDF (default: the longest under {TEXLIVE_DOCS})")
    parser.add_argument("--command", choices=("text", "order"), default="text")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--concat", type=int, default=1, metavar="N",
                        help="without --pdf, one PDF of the N longest PDFs one after another")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="quorlex-bench-") as root:
        if args.pdf is None and args.concat > 1:
            parts = longest_pdfs(TEXLIVE_DOCS, args.concat)
            path = os.path.join(root, "concatenated.pdf")
            concatenated(parts, path)
            print(f"the {len(parts)} longest PDFs under {TEXLIVE_DOCS} in one file: "
                  f"{', '.join(map(os.path.basename, parts))}")
        else:
            path = args.pdf or longest_pdfs(TEXLIVE_DOCS, 1)[0]
        measure(path, args.command, args.repeat, root)


if __name__ == "__main__":
    main()
