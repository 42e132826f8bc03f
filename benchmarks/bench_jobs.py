"""Wall time of `quorlex text` (or `order`) on one long PDF with --jobs 1 and --jobs 2.

With --jobs 2 the workers read the PDF's pages themselves, in shards, so
reading runs in parallel as well as ordering. The script takes a PDF (by
default the one with the most pages among TeX Live's documentation in
/usr/share/doc/texlive-doc, or with --concat the N longest ones in one
file), runs the command on it with --jobs 1 and
--jobs 2 in turn, --repeat times each, and prints every run's wall time,
the best and the median of each, the speed-up, the CPU seconds of the main
and the worker processes, and how much parallel capacity two busy processes
got around the runs. The outputs and the messages of the two must be the same bytes.

Timings on a shared machine are noisy; nothing here is asserted.

    python benchmarks/bench_jobs.py [--pdf FILE.pdf | --concat N] [--command text|order] [--repeat 5]
"""

from __future__ import annotations

import argparse
import glob
import os
import statistics
import sys
import tempfile

from bench_cli import cpu_of_processes, parallel_capacity

TEXLIVE_DOCS = "/usr/share/doc/texlive-doc"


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


def measure(path: str, command_name: str, repeat: int, root: str) -> None:
    """Runs ``quorlex COMMAND PATH`` with --jobs 1 and --jobs 2 in turn and prints the figures."""
    from quorlex.formats import page_count

    pages = page_count(path)
    print(f"{path}: {pages} pages, {os.path.getsize(path) / 1e6:.1f} MB; CPUs: {os.cpu_count()}; "
          f"load average {' '.join(f'{x:.1f}' for x in os.getloadavg())}")
    before = parallel_capacity()
    runs: dict[int, list[tuple[float, float, list[float]]]] = {1: [], 2: []}
    outputs = {jobs: os.path.join(root, f"out-jobs{jobs}") for jobs in runs}
    for _ in range(repeat):
        for jobs, out in outputs.items():  # in turn, so that both see the same load
            command = [sys.executable, "-m", "quorlex", command_name, path, "--jobs", str(jobs), "-o", out]
            with open(f"{out}.err", "wb") as err:
                runs[jobs].append(cpu_of_processes(command, stderr=err))
    for suffix in ("", ".err"):
        with open(outputs[1] + suffix, "rb") as serial, open(outputs[2] + suffix, "rb") as parallel:
            if serial.read() != parallel.read():
                raise SystemExit(f"--jobs 1 and --jobs 2 wrote different {'messages' if suffix else 'outputs'}")
    after = parallel_capacity()

    for jobs, times in runs.items():
        walls = [wall for wall, _, _ in times]
        print(f"quorlex {command_name} --jobs {jobs}: " + " ".join(f"{wall:.2f}" for wall in walls)
              + f" s; best {min(walls):.2f} s ({pages / min(walls):.0f} pages/s), median {statistics.median(walls):.2f} s")
    one = [wall for wall, _, _ in runs[1]]
    two = [wall for wall, _, _ in runs[2]]
    print(f"--jobs 2 against --jobs 1: {min(one) / min(two):.2f}x best to best, "
          f"{statistics.median(one) / statistics.median(two):.2f}x median to median, "
          f"runs side by side: " + " ".join(f"{a / b:.2f}" for a, b in zip(one, two)))
    main_one = statistics.median(own for _, own, _ in runs[1])
    main_two = statistics.median(own for _, own, _ in runs[2])
    busiest = statistics.median(others[0] for _, _, others in runs[2])
    rest = statistics.median(sum(others[2:]) for _, _, others in runs[2])  # the fork server, mostly
    print(f"CPU seconds (medians): --jobs 1 {main_one:.2f}; --jobs 2 main process {main_two:.2f}, busiest worker "
          f"{busiest:.2f}, the other worker {statistics.median(others[1] for _, _, others in runs[2]):.2f}, "
          f"other processes {rest:.2f}")
    # What the CPU times allow when each process has a core of its own: the run takes as long as
    # its busiest worker at best, and as long as the main process's work (its start-up, mostly),
    # the other processes' (the fork server's start-up) and the busiest worker's one after the
    # other at worst.
    print(f"  from the CPU times, --jobs 2 on an idle 2-core machine: between {main_one / (main_two + rest + busiest):.2f}x "
          f"and {main_one / max(main_two, busiest):.2f}x --jobs 1")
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
