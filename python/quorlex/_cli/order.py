"""``quorlex order``: the reading order of every page, as JSON Lines.

One line per page, ``{"source": PATH, "page": N, "order": [ids...]}``,
pages numbered from 1. ``--write DIR`` also writes the order into a copy of
each PAGE-XML, ALTO or hOCR file, under its own name in DIR; ``--write-page-xml``
writes a PAGE-XML file's reading order into a copy of it instead.
"""

from __future__ import annotations

import argparse
import io
import json
import os
import sys
from collections import deque
from collections.abc import Generator, Iterator, Sequence
from concurrent.futures import Executor
from contextlib import closing
from dataclasses import dataclass
from typing import IO, Any

from .._batch import TASKS_PER_WORKER, order_page, ordered_map, page_outcomes, process_pool
from .._labels import LABEL_ROLES, normalize_label_name
from ..formats import LayoutError, content_kind, layout_files, nesting, page_count, page_xml, write_back
from .options import PAGE_ERRORS, add_common, engine_options, setup_logging, unknown_labels
from .pages import Reading, add_pages_option, numbered, page_problem
from .reporting import EXIT_FAILED, EXIT_OK, EXIT_PARTIAL, Reporter, open_output, write_whole
from .runner import Job, PageOutput, _pooled, check_jobs, run


def _line(path: str, index: int, ids: list[Any]) -> str:
    return json.dumps({"source": path, "page": index + 1, "order": ids}) + "\n"


@dataclass(frozen=True)
class OrderJob(Job):
    """Orders each page: its output is the page's JSON line."""

    def page(self, path: str, index: int, page: dict[str, Any]) -> PageOutput:
        try:
            ids = order_page(page, self.options)
        except PAGE_ERRORS as exc:
            return PageOutput(problem=page_problem(path, exc, index))
        return PageOutput(output=_line(path, index, ids))

    def share_out(self, path: str, pages: Iterator[tuple[int, dict[str, Any]]], executor: Executor,
                  window: int) -> Generator[PageOutput, None, None]:
        # The pages travel as ``quorlex.order_pages`` sends them: only their boxes and labels,
        # packed, which costs this process far less than pickling whole pages.
        indices: deque[int] = deque()

        def tracked() -> Iterator[dict[str, Any]]:
            for index, page in pages:
                indices.append(index)
                yield page

        with closing(page_outcomes(tracked(), executor, None, self.options)) as outcomes:
            for outcome in outcomes:
                index = indices.popleft()
                if isinstance(outcome, Exception):
                    yield PageOutput(problem=page_problem(path, outcome, index))
                else:
                    yield PageOutput(output=_line(path, index, outcome))


def _separator_ids(page: dict[str, Any], options: dict[str, Any]) -> set[str]:
    """The ids of the page's boxes whose label names a separator (``--label-map`` included)."""
    mapped = {normalize_label_name(name): normalize_label_name(target)
              for name, target in (options.get("label_map") or {}).items()}
    out = set()
    for k, box in enumerate(page["boxes"]):
        label = box.get("label")
        if not isinstance(label, str):
            continue
        name = normalize_label_name(label)
        name = mapped.get(name, name)
        if name == "separator" or LABEL_ROLES.get(name) == "separator":
            out.add(str(box.get("id", k)))
    return out


def _write_page_xml(
    args: argparse.Namespace, options: dict[str, Any], reporter: Reporter, parser: argparse.ArgumentParser
) -> int:
    if len(args.paths) != 1 or os.path.isdir(args.paths[0]):
        parser.error("--write-page-xml needs exactly one PAGE-XML file")
    path = args.paths[0]
    try:
        with open(path, "rb") as file:
            kind = content_kind(file.read(4096))
    except OSError:
        kind = None  # reading it reports the problem
    if kind == "json":
        reporter.problem(f"{path}: --write-page-xml needs a PAGE-XML file, got JSON")
        return EXIT_FAILED
    entry = (next(iter(page_xml.read_page_xml(path, args.level)), None) if os.path.exists(path)
             else LayoutError(path, "no such file"))
    try:
        if isinstance(entry, LayoutError) or entry is None:
            reporter.problem(numbered(entry) if entry is not None else f"{path}: no page")
            return EXIT_FAILED
        index, page = entry
        nested = nesting(args.level, args.within_regions)  # words in their lines; lines as --within-regions says
        if nested:
            page["nesting"] = nested
        try:
            ids = order_page(page, options)
        except PAGE_ERRORS as exc:
            reporter.problem(page_problem(path, exc, index))
            return EXIT_FAILED
        reporter.unknown_labels([(name, path) for name in unknown_labels(page, options)])
        with open(path, "rb") as file:
            data = file.read()
        try:
            page_xml.check_encoding(data)
            # separators are rules, not text: annotated orders never list them
            read = [str(i) for i in ids if str(i) not in _separator_ids(page, options)]
            document = page_xml.with_order(data, [read])
        except ValueError as exc:
            reporter.problem(f"{path}: cannot write the reading order: {exc}")
            return EXIT_FAILED
        if not write_whole(args.write_page_xml, document, reporter):
            return EXIT_FAILED
        line = _line(path, index, ids)
        if args.output is None:
            sys.stdout.write(line)
        elif not write_whole(args.output, line, reporter):
            return EXIT_FAILED
        return EXIT_OK
    except OSError as exc:
        reporter.problem(f"{getattr(exc, 'filename', None) or path}: {exc.strerror or exc}")
        return EXIT_FAILED


def _targets(paths: list[str], directory: str, reporter: Reporter) -> dict[str, str] | None:
    """Where each input goes in ``directory``, by its own name; None, after telling why, when two inputs
    share a name or one would be written over."""
    targets: dict[str, str] = {}
    by_target: dict[str, str] = {}
    failures = reporter.failures
    for path in paths:
        target = os.path.join(directory, os.path.basename(path))
        if target in by_target:
            reporter.problem(f"{target}: both {by_target[target]} and {path} would be written here")
        elif os.path.exists(target) and os.path.exists(path) and os.path.samefile(path, target):
            reporter.problem(f"{path}: --write would write over this input; name another directory")
        by_target.setdefault(target, path)
        targets[path] = target
    return None if reporter.failures > failures else targets


def _writable(path: str, reporter: Reporter) -> bool:
    """Whether ``path`` is of a format that an order can be written into (else told)."""
    try:
        if write_back.format_of(path) is None:
            what = write_back.what_it_is(path)
            reporter.problem(f"{path}: --write needs a {write_back.WRITABLE_WORDS} file, got {what}")
            return False
    except OSError:
        pass  # reading it tells the problem
    return True


class _Recorder(Reporter):
    """What ordering a file tells, kept (problems, notes, unknown labels, in turn) for the run's reporter.

    A file's pages are ordered and its copy made in a worker process when
    the run has them; the run's own reporter, in this process, tells it all
    then, file after file, as a run in one process would.
    """

    def __init__(self) -> None:
        super().__init__(io.StringIO())
        self.told: list[tuple[str, Any]] = []

    def problem(self, message: str) -> None:
        self.failures += 1
        self.told.append(("problem", message))

    def note(self, message: str) -> None:
        self.told.append(("note", message))

    def unknown_labels(self, names: Sequence[tuple[str, str]]) -> None:
        self.told.append(("unknown", list(names)))


@dataclass(frozen=True)
class _Ordered:
    """A file ordered for ``--write``: its JSON lines, what it told, the ordered copy (None if not to be written)."""

    lines: str
    told: list[tuple[str, Any]]
    document: bytes | None


def _ordered_copy(path: str, target: str, options: dict[str, Any], reading: Reading) -> _Ordered:
    """Orders the pages of ``path`` and makes its copy with that order (in a worker, or here)."""
    recorder = _Recorder()
    lines = io.StringIO()
    document = _order_document(path, target, options, reading, recorder, lines)
    return _Ordered(lines.getvalue(), recorder.told, document)


def _order_document(path: str, target: str, options: dict[str, Any], reading: Reading, reporter: Reporter,
                    out: IO[str]) -> bytes | None:
    """Orders the pages of ``path``, writes their lines to ``out``; the copy of ``path`` in that order,
    or None where it is not to be written (told to ``reporter``)."""
    orders: list[list[str]] = []
    failed = reporter.failures
    for entry in reading.entries(path):
        if isinstance(entry, LayoutError):
            reporter.problem(numbered(entry))
            if entry.page is not None:
                orders.append([])
            continue
        index, page = entry
        while len(orders) < index:
            orders.append([])  # pages that --pages leaves out keep their order
        try:
            ids = order_page(page, options)
        except PAGE_ERRORS as exc:
            reporter.problem(page_problem(path, exc, index))
            orders.append([])
            continue
        reporter.unknown_labels([(name, path) for name in unknown_labels(page, options)])
        out.write(_line(path, index, ids))
        # separators are rules, not text: written orders never list them
        separators = _separator_ids(page, options)
        orders.append([str(i) for i in ids if str(i) not in separators])
    if reporter.failures > failed:
        reporter.note(f"{target}: not written, because of the problems above")
        return None
    try:
        with open(path, "rb") as file:
            data = file.read()
        if reading.pages is not None:  # the pages after the last one picked keep their order too
            orders += [[] for _ in range(page_count(path) - len(orders))]
        return write_back.with_order(data, orders)
    except ValueError as exc:
        reporter.problem(f"{path}: cannot write the order: {exc}")
    except OSError as exc:
        reporter.problem(f"{path}: {exc.strerror or exc}")
    return None


def _write_all(args: argparse.Namespace, options: dict[str, Any], reading: Reading, reporter: Reporter) -> int:
    """``--write DIR``: every input ordered and written, under its own name, into DIR.

    With worker processes (``--jobs``, or a large run), each worker orders
    whole files and makes their copies; this process writes the copies and
    the lines and tells the problems file after file, so that the run's
    output, its messages and the files written are those of a run without
    workers (which stops at a file that fails, without ``--keep-going``).
    """
    paths = list(layout_files(args.paths))
    writable = [path for path in paths if _writable(path, reporter)]
    if reporter.failures and not args.keep_going:
        return EXIT_FAILED
    targets = _targets(writable, args.write, reporter)
    if targets is None:
        return EXIT_FAILED
    try:
        os.makedirs(args.write, exist_ok=True)
    except OSError as exc:
        reporter.problem(f"{args.write}: cannot make the directory: {exc.strerror or exc}")
        return EXIT_FAILED
    output = open_output(args.output, reporter)
    if args.output is not None and output is None:
        return EXIT_FAILED
    out = output.file if output is not None else sys.stdout
    executor = None
    try:
        if _pooled(args.jobs, writable):  # as the run of the lines alone decides
            executor = process_pool(args.jobs, setup_logging, (args.log_level,))
        workers = args.jobs or os.cpu_count() or 1
        with closing(ordered_map(iter(writable), lambda path: _ordered_copy(path, targets[path], options, reading),
                                 lambda path: (_ordered_copy, (path, targets[path], options, reading)),
                                 executor, TASKS_PER_WORKER * workers)) as results:
            for path, ordered in results:
                for kind, what in ordered.told:
                    if kind == "problem":
                        reporter.problem(what)
                    elif kind == "note":
                        reporter.note(what)
                    else:
                        reporter.unknown_labels(what)
                out.write(ordered.lines)
                written = ordered.document is not None and write_whole(targets[path], ordered.document, reporter)
                if not written and not args.keep_going:
                    break
    except BaseException:
        if output is not None:
            output.discard()
        raise
    finally:
        if executor is not None:
            executor.shutdown(cancel_futures=True)
    if reporter.failures and not args.keep_going:
        if output is not None:
            output.discard()
        return EXIT_FAILED
    status = EXIT_PARTIAL if reporter.failures else EXIT_OK
    return status if output is None or output.commit(reporter) else EXIT_FAILED


def command(args: argparse.Namespace, parser: argparse.ArgumentParser) -> int:
    """Runs ``quorlex order``; returns the exit status."""
    check_jobs(args, parser)
    setup_logging(args.log_level)
    options = engine_options(args, parser)
    reading = Reading.from_args(args, parser)
    reporter = Reporter(sys.stderr)
    if args.write_page_xml is not None:
        if args.write is not None:
            parser.error("--write and --write-page-xml do not go together")
        return _write_page_xml(args, options, reporter, parser)
    if args.write is not None:
        return _write_all(args, options, reading, reporter)
    return run(OrderJob(reading, options), args, reporter, keep_going=args.keep_going)


def add_parser(commands: Any) -> None:
    """Adds ``order`` to the ``quorlex`` command's subcommands."""
    order = commands.add_parser(
        "order", help="print the reading order of every page as JSON Lines",
        description="Order the boxes of every page of layout files (quorlex JSON or JSON Lines, COCO, "
        "PAGE-XML, PDF) and print one JSON line per page: {\"source\": PATH, \"page\": N, \"order\": [ids...]}, "
        "pages numbered from 1.",
    )
    order.add_argument("paths", nargs="+", metavar="PATH", help="layout file, or directory searched recursively")
    add_pages_option(order)
    add_common(order)
    order.add_argument("--jobs", type=int, metavar="N", help="worker processes (default: 1 per CPU for many pages)")
    order.add_argument("-o", "--output", metavar="OUT", help="write the JSON Lines here (atomically) instead of stdout")
    order.add_argument("--keep-going", action="store_true",
                       help="when some files or pages fail, still write the others (also to -o) and exit with 1")
    order.add_argument("--write", metavar="DIR",
                       help="also write each PAGE-XML, ALTO or hOCR input, with its order set to the computed one, "
                       "under its own name into DIR (made if need be)")
    order.add_argument("--write-page-xml", metavar="OUT.xml",
                       help="write the PAGE-XML file with its ReadingOrder set to the computed order")
    order.set_defaults(run=command, command_parser=order)
