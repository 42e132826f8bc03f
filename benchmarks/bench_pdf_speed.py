"""How fast ``quorlex text`` reads PDFs: beside pdftotext and PDFium's own text extraction, and its start-up.

    python benchmarks/bench_pdf_speed.py                        # 3 held-out documents per family
    python benchmarks/bench_pdf_speed.py --documents 5 --folder /usr/share/doc/texlive-doc --max-files 60
    python benchmarks/bench_pdf_speed.py --keep /tmp/typeset           # the same documents on every run

Documents of each family of ``quorlex_tools.typeset`` are typeset anew
from held-out seeds (pdflatex, headless Chromium and LibreOffice; families
whose engine is missing are left out). Their pages, each saved as a PDF of
its own, make the folder of many small PDFs; each ``--folder`` (searched
recursively, at most ``--max-files`` PDFs spread evenly over it) is one
more set, a realistic mix. For every set, pages per second of:

* ``quorlex text`` (``--jobs 1``), one process per file, start-up
  included, and one process over all the files of the set;
* ``pdftotext FILE -`` (poppler-utils), one process per file;
* in this process, ``quorlex.text(path)`` (reading, ordering and joining)
  and pypdfium2's own extraction (open, ``get_textpage().get_text_range()``
  per page, close), and their ratio.

Pages per second are pages over CPU seconds (this process's and its
children's, user and system), the median of ``--repeat`` runs: on a shared
machine they move far less than wall time. Then the start-up: the wall time of ``quorlex text`` on a one-page PDF, of
``quorlex --help`` and of an empty Python (median of ``--startup-runs``),
and the modules that ``python -X importtime -m quorlex text`` spends most
of its imports on.
"""

from __future__ import annotations

import argparse
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from collections.abc import Callable, Sequence
from pathlib import Path

import pypdfium2 as pdfium  # type: ignore[import-untyped, unused-ignore]

import quorlex
from quorlex_tools import typeset

QUORLEX = [sys.executable, "-m", "quorlex"]


def _quorlex_command() -> list[str]:
    # The installed console script when it is this interpreter's, as a user runs it.
    script = Path(sys.executable).parent / "quorlex"
    return [str(script)] if script.exists() else QUORLEX


def _cpu_now() -> float:
    # CPU seconds of this process and of its finished children, user and system.
    children = resource.getrusage(resource.RUSAGE_CHILDREN)
    return time.process_time() + children.ru_utime + children.ru_stime


def _median_seconds(run: Callable[[], object], repeat: int) -> float:
    """The median CPU seconds of ``repeat`` runs: on a shared machine the CPU time a piece of work
    takes moves far less than its wall time."""
    times = []
    for _ in range(repeat):
        start = _cpu_now()
        run()
        times.append(_cpu_now() - start)
    return statistics.median(times)


def _run_quiet(cmd: Sequence[str]) -> None:
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)


def _pages(path: Path) -> int:
    document = pdfium.PdfDocument(str(path))
    try:
        return len(document)
    finally:
        document.close()


def _pdfium_text(path: Path) -> None:
    document = pdfium.PdfDocument(str(path))
    try:
        for index in range(len(document)):
            page = document[index]
            textpage = page.get_textpage()
            textpage.get_text_range()
            textpage.close()
            page.close()
    finally:
        document.close()


def _typeset(documents: int, workdir: Path) -> dict[str, list[Path]]:
    """PDFs of each family whose engine is installed, typeset from held-out seeds.

    A document already typeset in ``workdir`` (by an earlier run given the
    same ``--keep``) is taken as it is, so that runs before and after a
    change read the very same files.
    """
    built: dict[str, list[Path]] = {}
    if documents <= 0:  # only the folders
        return built
    for family, engine in typeset.ENGINES.items():
        pdfs = [workdir / family / f"{family}-{seed}.pdf" for seed in typeset.HELD_OUT_SEEDS[:documents]]
        if all(p.is_file() for p in pdfs):
            built[family] = pdfs
            continue
        if not typeset.available(engine):
            print(f"{family}: {engine} is not installed, left out", file=sys.stderr)
            continue
        built[family] = [typeset.build(family, seed, workdir / family).pdf
                         for seed in typeset.HELD_OUT_SEEDS[:documents]]
        print(f"{family}: typeset", file=sys.stderr)
    return built


def _one_page_files(pdfs: Sequence[Path], folder: Path) -> list[Path]:
    """Every page of ``pdfs`` saved as a PDF of its own in ``folder``."""
    folder.mkdir(parents=True, exist_ok=True)
    out = []
    for pdf in pdfs:
        source = pdfium.PdfDocument(str(pdf))
        try:
            for index in range(len(source)):
                single = pdfium.PdfDocument.new()
                single.import_pages(source, [index])
                path = folder / f"{pdf.stem}-{index + 1}.pdf"
                single.save(str(path))
                single.close()
                out.append(path)
        finally:
            source.close()
    return out


def _folder_files(folder: Path, most: int) -> list[Path]:
    """At most ``most`` PDFs below ``folder``, spread evenly over the sorted list."""
    found = sorted(p for p in folder.rglob("*") if p.suffix.lower() == ".pdf" and p.is_file())
    if len(found) <= most:
        return found
    step = len(found) / most
    return [found[int(k * step)] for k in range(most)]


def _readable(files: Sequence[Path]) -> list[Path]:
    # Files that PDFium opens (a folder may hold damaged or encrypted ones).
    kept = []
    for path in files:
        try:
            _pages(path)
        except pdfium.PdfiumError:
            continue
        kept.append(path)
    return kept


def _row(name: str, files: Sequence[Path], repeat: int) -> list[str]:
    pages = sum(_pages(p) for p in files)
    quorlex_cmd = _quorlex_command()

    def per_file(cmd: Callable[[Path], list[str]]) -> Callable[[], None]:
        def run() -> None:
            for path in files:
                _run_quiet(cmd(path))
        return run

    q_files = _median_seconds(per_file(lambda p: [*quorlex_cmd, "text", "--jobs", "1", str(p)]), repeat)
    q_run = _median_seconds(lambda: _run_quiet([*quorlex_cmd, "text", "--jobs", "1", *map(str, files)]), repeat)
    pdftotext = _median_seconds(per_file(lambda p: ["pdftotext", "-q", str(p), "-"]), repeat)
    in_quorlex = _median_seconds(lambda: [quorlex.text(p) for p in files], repeat)
    in_pdfium = _median_seconds(lambda: [_pdfium_text(p) for p in files], repeat)
    rate = lambda seconds: f"{pages / seconds:.1f}"  # noqa: E731
    return [name, str(len(files)), str(pages), rate(q_files), rate(q_run),
            rate(pdftotext), f"{pdftotext / min(q_files, q_run):.2f}",
            rate(in_quorlex), rate(in_pdfium), f"{in_pdfium / in_quorlex:.2f}"]


def _table(head: list[str], rows: list[list[str]]) -> None:
    from quorlex_tools.evaluation import print_markdown_table

    print_markdown_table(head, rows)


def _startup(one_page: Path, runs: int) -> None:
    quorlex_cmd = _quorlex_command()
    rows = []
    for name, cmd in (("python -c pass", [sys.executable, "-c", "pass"]),
                      ("quorlex --help", [*quorlex_cmd, "--help"]),
                      ("quorlex text (1-page PDF)", [*quorlex_cmd, "text", str(one_page)])):
        _run_quiet(cmd)  # warm the file cache
        times = []
        for _ in range(runs):
            start = time.perf_counter()
            _run_quiet(cmd)
            times.append(time.perf_counter() - start)
        rows.append([name, f"{statistics.median(times):.3f}", f"{min(times):.3f}"])
    print()
    _table(["start-up", "median s", "best s"], rows)
    done = subprocess.run([sys.executable, "-X", "importtime", "-m", "quorlex", "text", str(one_page)],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=False)
    # "import time: self | cumulative | name", nesting shown by the name's indentation
    top: list[tuple[int, str]] = []
    loaded: set[str] = set()
    for line in done.stderr.splitlines():
        if not line.startswith("import time:") or "cumulative" in line:
            continue
        _, cumulative, name = line[len("import time:"):].split("|")
        loaded.add(name.strip())
        if not name.startswith("  "):  # imported by the program itself, not by another module
            top.append((int(cumulative), name.strip()))
    top.sort(reverse=True)
    print()
    _table(["imported by quorlex text (top level)", "ms"], [[n, f"{us / 1000:.1f}"] for us, n in top[:8]])
    print(f"\nimports {sum(us for us, _ in top) / 1000:.1f} ms; NumPy loaded: {'numpy' in loaded}; PDFium's bindings "
          f"(pypdfium2_raw) loaded: {'pypdfium2_raw' in loaded}; pypdfium2's classes loaded: {'pypdfium2' in loaded}; "
          f"drawing code loaded: {'quorlex._draw' in loaded}")


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0] if __doc__ else None)
    parser.add_argument("--documents", type=int, default=3, help="held-out documents per family (default 3; 0 for the folders alone)")
    parser.add_argument("--folder", action="append", default=[], type=Path,
                        help="a folder of PDFs to time as one more set (may be given again)")
    parser.add_argument("--max-files", type=int, default=40, help="PDFs taken from each folder (default 40)")
    parser.add_argument("--repeat", type=int, default=3, help="runs of each measurement, the median kept (default 3)")
    parser.add_argument("--startup-runs", type=int, default=15, help="runs of each start-up command (default 15)")
    parser.add_argument("--keep", type=Path, default=None,
                        help="typeset the documents into this folder and keep them; documents already there are "
                             "reused (to time two versions on the same files)")
    args = parser.parse_args(argv)
    if shutil.which("pdftotext") is None:
        parser.error("pdftotext (poppler-utils) is not installed")
    head = ["set", "files", "pages", "quorlex per file", "quorlex one run", "pdftotext", "vs pdftotext",
            "quorlex.text()", "pypdfium2 text", "vs pypdfium2"]
    rows = []
    with tempfile.TemporaryDirectory(prefix="quorlex-bench-pdf-speed-") as tmp:
        built = _typeset(args.documents, args.keep or Path(tmp))
        for family, pdfs in built.items():
            rows.append(_row(family, pdfs, args.repeat))
            print(f"{family} done", file=sys.stderr)
        singles = _one_page_files([p for pdfs in built.values() for p in pdfs], Path(tmp) / "one-page")
        if singles:
            rows.append(_row("one-page files", singles, args.repeat))
        for folder in args.folder:
            files = _readable(_folder_files(folder, args.max_files))
            rows.append(_row(str(folder), files, args.repeat))
            print(f"{folder} done", file=sys.stderr)
        print("pages per CPU second (median of runs); 'vs' columns: quorlex's rate over the other's "
              "(quorlex's better run)")
        _table(head, rows)
        if singles:
            _startup(singles[0], args.startup_runs)
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
