"""Running a command over the pages of many files: ``quorlex order`` and ``quorlex text``.

A command is a `Job`: what it makes of one page, with the options it needs.
The runner finds the input files, reads and handles them (in worker
processes with ``--jobs``, or for a large run), writes each page's output
in input order to stdout or the ``-o`` file, reports problems as they come,
and decides the exit status.

Workers read and handle whole small files, so reading runs in parallel
too. A PDF of many pages is cut into shards, runs of its pages that each
worker reads from the file itself; this process puts their outputs back in
page order and tells the pages that cannot be read as reading the whole
file here would. Another large file (a JSON Lines batch) is read here
instead and its pages are shared out among the workers. Either way the job
itself is pickled to the workers, so a `Job` is a plain, module-level
object.
"""

from __future__ import annotations

import argparse
import itertools
import math
import os
import sys
from collections.abc import Generator, Iterator, Sequence
from contextlib import closing
from concurrent.futures import Executor
from dataclasses import dataclass
from typing import IO, Any, NamedTuple

from .._batch import TASKS_PER_WORKER, chunked, ordered_map, process_pool
from ..formats import LAYOUT_SUFFIXES, LayoutError, layout_files
from ..formats.detections import UNSIZED_IMAGES, unsized_image
from ..formats.pdf import OFF_PAGE, PdfProblem, account_pdf_pages, is_pdf, page_count, read_pdf_pages
from .options import setup_logging, unknown_labels
from .pages import Reading, numbered
from .reporting import EXIT_FAILED, EXIT_OK, EXIT_PARTIAL, PROG, AtomicOutput, Reporter, open_output

#: Files per task when worker processes read whole files.
FILES_PER_TASK = 16
#: Pages per task when the pages of one large file are shared out among the workers.
PAGES_PER_TASK = 16
#: Without ``--jobs``, runs of fewer files than this (and no large file) stay in one process.
SMALL_RUN = 64
#: Files of at least this many bytes have their pages shared out among the workers.
LARGE_FILE = 1 << 20
#: PDF files of at least this many bytes have their pages counted here when workers run, to see
#: whether they are worth cutting into shards (a smaller one is read whole by one worker).
COUNTED_PDF = 1 << 16
#: A PDF with at least this many picked pages is read in shards by the workers. A shorter one is
#: read whole by one worker, as files of a run keep the workers busy side by side, and the end of
#: a file read in shards leaves a worker waiting for a moment.
SHARDED_PDF_PAGES = 64
#: The same for a run of fewer files than workers, where whole files would leave workers idle.
FEW_FILES_SHARDED_PDF_PAGES = 16
#: A shard of a PDF's pages holds this fraction of each worker's share of the pages not yet sent
#: (within `SHARD_PAGES`): shards shrink towards the end, so the workers finish together.
SHARD_OF_SHARE = 1 / 4
#: The fewest and the most pages in a shard.
SHARD_PAGES = (4, 32)


#: The most runs of pages named in the note on a file's text off the page; the rest are counted.
OFF_PAGE_RUNS = 10
#: How the note on text off the page ends.
OFF_PAGE_KEPT = "kept (boxes past the page's edges)"


class PageOutput(NamedTuple):
    """What one page gives: its output, a note for people, or a problem (each maybe None), and how many
    of its lines hold text off the page (told once for the whole file, after its pages)."""

    output: str | None = None
    note: str | None = None
    problem: str | None = None
    #: (page number from 1, lines) for a PDF page with text off the page as displayed.
    off_page: tuple[int, int] | None = None


class ShardOutput(NamedTuple):
    """What a shard of the pages of a PDF gives."""

    #: Each page read, in page order, with what it gives, or None when PDFium cannot load it.
    outcomes: list[tuple[int, PageOutput | None]]
    #: The label names read as text because the table does not know them.
    unknown: list[str]
    #: Why the file cannot be opened after all (it changed since it was counted), or None.
    problem: str | None = None


class FileOutput(NamedTuple):
    """What one whole file gives."""

    #: Each page's output, a reader's errors among them as problems, in page order.
    outputs: list[PageOutput]
    #: How many pages were read, the bad ones included (for the progress bar).
    pages: int
    #: The label names read as text because the table does not know them, each with the file.
    unknown: list[tuple[str, str]]


def _with_notes(outcome: PageOutput, path: str, index: int, page: dict[str, Any]) -> PageOutput:
    """``outcome`` with the lines of a PDF page that hold text off the page as displayed, and with a note,
    beside its own, on the first page of detections whose images' sizes are unknown."""
    lines = page.get(OFF_PAGE)
    if lines:
        return outcome._replace(off_page=(index + 1, lines))
    if index == 0 and unsized_image(page):
        note = f"{path}: {UNSIZED_IMAGES}"
        return outcome._replace(note=note if outcome.note is None else f"{outcome.note}\n{PROG}: {note}")
    return outcome


def _plural(count: int, word: str) -> str:
    return f"{count:,} {word}{'s' if count != 1 else ''}"


def _page_runs(numbers: Sequence[int]) -> list[tuple[int, int]]:
    """Page numbers (ascending) as runs, first and last: [6, 8, 9, 10, 12] gives (6, 6), (8, 10), (12, 12)."""
    runs: list[tuple[int, int]] = []
    for number in numbers:
        if runs and number == runs[-1][1] + 1:
            runs[-1] = (runs[-1][0], number)
        else:
            runs.append((number, number))
    return runs


def off_page_note(path: str, pages: Sequence[tuple[int, int]]) -> str:
    """The one note on a file's text off the page: its lines, its pages, and which pages (the first
    `OFF_PAGE_RUNS` runs of them, then how many more)."""
    lines = sum(count for _, count in pages)
    if len(pages) == 1:
        return f"{path}: page {pages[0][0]}: text off the page in {_plural(lines, 'line')}, {OFF_PAGE_KEPT}"
    runs = _page_runs(sorted(number for number, _ in pages))[:OFF_PAGE_RUNS]
    shown = ", ".join(str(first) if first == last else f"{first}-{last}" for first, last in runs)
    more = len(pages) - sum(last - first + 1 for first, last in runs)
    if more:
        shown += f" and {more:,} more"
    return (f"{path}: text off the page in {_plural(lines, 'line')} on {_plural(len(pages), 'page')} (pages {shown}), "
            f"{OFF_PAGE_KEPT}")


@dataclass(frozen=True)
class Job:
    """What a command does with every page, and how the files are read.

    Subclasses say what one page gives (`page`) and what stands between the
    outputs of two pages (`separator`). Worker processes run `files` on
    whole small files and `shard` on shards of the pages of a long PDF;
    `share_out` hands them the pages of another large file, read here.
    """

    reading: Reading
    #: The keyword options of ``quorlex.order``.
    options: dict[str, Any]

    @property
    def separator(self) -> str:
        return ""

    def page(self, path: str, index: int, page: dict[str, Any]) -> PageOutput:
        """What page ``index`` (from 0) of ``path`` gives."""
        raise NotImplementedError

    def file(self, path: str) -> FileOutput:
        """What the picked pages of a whole file give."""
        outputs: list[PageOutput] = []
        unknown: dict[str, str] = {}
        count = 0
        for entry in self.reading.entries(path):
            if isinstance(entry, LayoutError):
                outputs.append(PageOutput(problem=numbered(entry)))
                count += entry.page is not None
                continue
            index, page = entry
            count += 1
            outputs.append(_with_notes(self.page(path, index, page), path, index, page))
            for name in unknown_labels(page, self.options):
                unknown.setdefault(name, path)
        return FileOutput(outputs, count, list(unknown.items()))

    def files(self, paths: Sequence[str]) -> list[FileOutput]:
        return [self.file(path) for path in paths]

    def pages(self, path: str, pages: Sequence[tuple[int, dict[str, Any]]]) -> list[PageOutput]:
        """What each of a share of the pages of one large file gives."""
        return [_with_notes(self.page(path, index, page), path, index, page) for index, page in pages]

    def shard(self, path: str, indices: Sequence[int]) -> ShardOutput:
        """What pages ``indices`` (from 0, in page order) of the PDF ``path`` give, read here."""
        outcomes: list[tuple[int, PageOutput | None]] = []
        unknown: dict[str, None] = {}
        try:
            for index, entry in read_pdf_pages(path, indices, password=self.reading.password):
                if entry is None:
                    outcomes.append((index, None))
                    continue
                if isinstance(entry, LayoutError):
                    outcomes.append((index, PageOutput(problem=numbered(entry))))
                    continue
                page = entry[1]
                outcomes.append((index, _with_notes(self.page(path, index, page), path, index, page)))
                unknown.update(dict.fromkeys(unknown_labels(page, self.options)))
        except PdfProblem as exc:
            return ShardOutput([], [], f"{path}: {exc.problem}")
        except OSError as exc:
            return ShardOutput([], [], f"{path}: {exc.strerror or exc}")
        return ShardOutput(outcomes, list(unknown))

    def share_out(self, path: str, pages: Iterator[tuple[int, dict[str, Any]]], executor: Executor,
                  window: int) -> Generator[PageOutput, None, None]:
        """What each page of one large file gives, in turn, the pages handled by the workers.

        Shares of `PAGES_PER_TASK` pages go to `pages` in a worker, at most
        ``window`` of them at a time; a job whose pages travel faster in
        another form says so here.
        """
        results = ordered_map(
            chunked(pages, PAGES_PER_TASK),
            lambda chunk: self.pages(path, chunk),
            lambda chunk: (self.pages, (path, chunk)),
            executor,
            window,
        )
        with closing(results):
            for _, outputs in results:
                yield from outputs


class _Writer:
    """Writes the pages' output in turn, with the job's separator between two outputs, and their
    notes and problems; the pages of a file with text off the page are told in one note once the
    file is done (`file_done`)."""

    def __init__(self, stream: IO[str], separator: str, reporter: Reporter) -> None:
        self.stream = stream
        self.separator = separator
        self.reporter = reporter
        self.written = 0
        self.off_page: list[tuple[int, int]] = []

    def page(self, outcome: PageOutput) -> None:
        if outcome.problem is not None:
            self.reporter.problem(outcome.problem)
        if outcome.note is not None:
            self.reporter.note(outcome.note)
        if outcome.off_page is not None:
            self.off_page.append(outcome.off_page)
        if outcome.output is None:
            return
        if self.written and self.separator:
            self.stream.write(self.separator)
        self.stream.write(outcome.output)
        self.written += 1

    def file_done(self, path: str) -> None:
        """Tells the pages of ``path`` with text off the page, in one note."""
        if self.off_page:
            self.reporter.note(off_page_note(path, self.off_page))
            self.off_page = []


def check_jobs(args: argparse.Namespace, parser: argparse.ArgumentParser) -> None:
    """``--jobs`` must be a positive number (a usage error otherwise)."""
    if args.jobs is not None and args.jobs < 1:
        parser.error(f"--jobs: expected a positive number, got {args.jobs}")


def _input_files(paths: Sequence[str], reporter: Reporter) -> list[str]:
    files: list[str] = []
    for path in paths:
        found = list(layout_files([path]))
        if not found:
            reporter.problem(f"{path}: no layout files here ({', '.join(LAYOUT_SUFFIXES)})")
        files.extend(found)
    return files


def _size(path: str) -> int:
    try:
        return os.path.getsize(path)
    except OSError:
        return 0  # reading it will report the problem


def _pooled(jobs: int | None, files: Sequence[str]) -> bool:
    """Whether the run uses worker processes: with ``--jobs`` 2 or more, and without it for a large run."""
    # Without --jobs, a small run stays in this process: starting workers costs more.
    if jobs == 1 or (jobs is None and (os.cpu_count() or 1) == 1):
        return False
    return jobs is not None or len(files) >= SMALL_RUN or any(_size(f) >= LARGE_FILE for f in files)


class _Segment(NamedTuple):
    """Files that are read the same way: whole by the workers, one large file read here, or one
    PDF read by the workers in shards."""

    #: "whole", "large" or "shards".
    kind: str
    paths: list[str]
    #: How many pages the PDF has (as its page tree counts them), for "shards".
    pages: int = 0


def _pdf_pages(path: str, size: int, reading: Reading) -> int | None:
    """How many pages the PDF ``path`` has, counted without reading them; None for another file, or
    a PDF too small to be worth counting."""
    if size < COUNTED_PDF:
        return None
    suffix = os.path.splitext(path)[1].lower()
    if suffix != ".pdf":
        if suffix in LAYOUT_SUFFIXES:
            return None
        try:
            with open(path, "rb") as file:
                if not is_pdf(file.read(1024)):
                    return None
        except OSError:
            return None  # reading it will report the problem
    return page_count(path, reading.password)


def _segments(files: Sequence[str], workers: int | None, reading: Reading) -> Iterator[_Segment]:
    """Runs of files read whole by the workers (or here), and the files that are read otherwise.

    Only with ``workers`` is a file read otherwise: a PDF of at least
    `SHARDED_PDF_PAGES` picked pages (`FEW_FILES_SHARDED_PDF_PAGES` when
    there are fewer files than workers) in shards, another file of at least
    `LARGE_FILE` bytes here, its pages shared out.
    """
    shard_from = SHARDED_PDF_PAGES if workers is None or len(files) >= workers else FEW_FILES_SHARDED_PDF_PAGES
    run: list[str] = []
    for path in files:
        segment = None
        if workers is not None:
            size = _size(path)
            count = _pdf_pages(path, size, reading)
            if count is not None and reading.picked(count) >= shard_from:
                segment = _Segment("shards", [path], count)
            elif count is None and size >= LARGE_FILE:
                segment = _Segment("large", [path])
        if segment is None:
            run.append(path)
            continue
        if run:
            yield _Segment("whole", run)
            run = []
        yield segment
    if run:
        yield _Segment("whole", run)


def _whole_files(job: Job, paths: list[str], executor: Executor | None, window: int, writer: _Writer,
                 reporter: Reporter) -> None:
    # Whole files, read and handled here or FILES_PER_TASK to a worker task.
    results = ordered_map(
        chunked(paths, 1 if executor is None else FILES_PER_TASK),
        job.files,
        lambda chunk: (job.files, (chunk,)),
        executor,
        window,
    )
    for chunk, outputs in results:
        for path, file in zip(chunk, outputs):
            for output in file.outputs:
                writer.page(output)
            writer.file_done(path)
            reporter.unknown_labels(file.unknown)
            reporter.advance(file.pages, 1)


def _large_file(job: Job, path: str, executor: Executor, window: int, writer: _Writer, reporter: Reporter) -> None:
    # The file is read here and its pages are shared out among the workers.
    def pages() -> Iterator[tuple[int, dict[str, Any]]]:
        for entry in job.reading.entries(path):
            if isinstance(entry, LayoutError):
                reporter.problem(numbered(entry))
                reporter.advance(entry.page is not None)
                continue
            reporter.unknown_labels([(name, path) for name in unknown_labels(entry[1], job.options)])
            yield entry

    with closing(job.share_out(path, pages(), executor, window)) as outputs:
        for output in outputs:
            writer.page(output)
            reporter.advance(1)
    writer.file_done(path)
    reporter.advance(0, 1)


def _shards(indices: Iterator[int], pages: int, workers: int) -> Iterator[list[int]]:
    """The ``pages`` picked pages, ``indices``, in shards that shrink as fewer pages are left."""
    least, most = SHARD_PAGES
    while pages > 0:
        shard = list(itertools.islice(indices, max(least, min(most, math.ceil(pages / workers * SHARD_OF_SHARE)))))
        if not shard:
            return
        pages -= len(shard)
        yield shard


def _sharded_pdf(job: Job, path: str, count: int, executor: Executor, workers: int, window: int, writer: _Writer,
                 reporter: Reporter) -> None:
    # The workers read the PDF's pages in shards, each opening the file itself; the outputs come
    # back here in page order and are written as they come, at most `window` shards ahead.
    reading = job.reading
    shards = _shards(reading.indices(count), reading.picked(count), workers)
    results = ordered_map(shards, lambda indices: job.shard(path, indices),
                          lambda indices: (job.shard, (path, indices)), executor, window)
    unknown: dict[str, str] = {}
    problem: list[str] = []

    def outcomes() -> Iterator[tuple[int, PageOutput | None]]:
        for _, shard in results:
            unknown.update((name, path) for name in shard.unknown)
            if shard.problem is not None:
                problem.append(shard.problem)
                return
            yield from shard.outcomes

    with closing(results):
        # Pages that cannot be loaded are told as a reading of the whole file tells them, which
        # may stop the reading (the rest of the file damaged): the shards ahead are then dropped.
        for outcome in account_pdf_pages(path, count, outcomes(), password=reading.password):
            writer.page(PageOutput(problem=numbered(outcome)) if isinstance(outcome, LayoutError) else outcome)
            reporter.advance(1)
    writer.file_done(path)
    for message in problem:
        reporter.problem(message)
    missing = reading.missing(path, count) if not problem else None
    if missing is not None:
        reporter.problem(numbered(missing))
    reporter.unknown_labels(list(unknown.items()))
    reporter.advance(0, 1)


def run(job: Job, args: argparse.Namespace, reporter: Reporter, *, keep_going: bool | None) -> int:
    """Runs ``job`` over the files named by ``args.paths``; returns the exit status.

    The output goes to stdout, or to the ``-o`` file, which is written only
    when no file or page failed (with ``keep_going``, also then). On any
    exception (Ctrl-C included) the ``-o`` file is discarded; the workers
    are shut down and the reporter closed whatever happens. ``keep_going``
    is None for a command without ``--keep-going``.
    """
    output = open_output(args.output, reporter)
    if args.output is not None and output is None:
        return EXIT_FAILED
    writer = _Writer(output.file if output is not None else sys.stdout, job.separator, reporter)
    executor = None
    try:
        files = _input_files(args.paths, reporter)
        reporter.total_files = len(files)
        pooled = _pooled(args.jobs, files)
        workers = args.jobs or os.cpu_count() or 1
        window = TASKS_PER_WORKER * workers
        for segment in _segments(files, workers if pooled else None, job.reading):
            if pooled and executor is None:
                # The workers start once the first segment is known: the pages of a first long PDF are
                # counted by then, so workers forked from here find PDFium loaded.
                executor = process_pool(args.jobs, setup_logging, (args.log_level,))
            if segment.kind == "shards" and executor is not None:
                _sharded_pdf(job, segment.paths[0], segment.pages, executor, workers, window, writer, reporter)
            elif segment.kind == "large" and executor is not None:
                _large_file(job, segment.paths[0], executor, window, writer, reporter)
            else:
                _whole_files(job, segment.paths, executor, window, writer, reporter)
        if output is None:
            sys.stdout.flush()
    except BaseException:
        if output is not None:
            output.discard()
        raise
    finally:
        if executor is not None:
            executor.shutdown(cancel_futures=True)
        reporter.close()
    return _finish(output, args.output, reporter, keep_going)


def _finish(output: AtomicOutput | None, path: str | None, reporter: Reporter, keep_going: bool | None) -> int:
    # The -o file is moved into place, or thrown away because of problems.
    if not reporter.failures or keep_going:
        status = EXIT_PARTIAL if reporter.failures else EXIT_OK
        return status if output is None or output.commit(reporter) else EXIT_FAILED
    if output is not None:
        output.discard()
        hint = "" if keep_going is None else " (--keep-going writes the pages that could be ordered)"
        print(f"{PROG}: {path}: not written, because of the problems above{hint}", file=sys.stderr)
    return EXIT_FAILED
