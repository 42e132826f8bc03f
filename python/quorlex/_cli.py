"""The ``quorlex`` command line: ``quorlex order``, ``quorlex draw`` and ``quorlex text``.

Machine-readable output (JSON Lines) goes to stdout or the ``-o`` file;
everything for people (problems, progress, log records) goes to stderr.
Pages are numbered from 1 everywhere on the command line, as PDF viewers
number them: in ``--pages``, in the ``"page"`` of output lines, in
messages and in drawings' titles (``draw --page K``, kept for older
scripts, is the one exception: it counts from 0). A
bad input file gives one line ``quorlex: PATH: what is wrong (where)`` and
the run goes on with the other files; the exit status is then 2 (1 with
``--keep-going``, which also writes the ``-o`` file). A bad argument is
reported by the subcommand's parser (its usage, then one line
``quorlex order: error: ...``), also with exit status 2.
"""

from __future__ import annotations

import argparse
import inspect
import json
import logging
import os
import stat
import sys
import tempfile
import warnings
from collections import deque
from collections.abc import Callable, Iterator, Sequence
from concurrent.futures import Executor
from dataclasses import dataclass
from concurrent.futures.process import BrokenProcessPool
from typing import IO, Any

from . import _batch
from ._draw import NUMBERINGS, page_svg, svg_to_png
from .formats import LAYOUT_SUFFIXES, LayoutError, layout_files, page_count, read_entries
from .formats import page_xml
from .formats._errors import content_kind
from ._labels import LABEL_ROLES, normalize_label_name
from ._text import PAGE_BREAK

PROG = "quorlex"
EXIT_OK = 0
#: With ``--keep-going``: some files or pages failed, the others were written.
EXIT_PARTIAL = 1
EXIT_FAILED = 2
LOG_LEVELS = ("debug", "info", "warning")
#: The engines that a bare ``quorlex draw --compare`` puts side by side.
COMPARED_ENGINES = ("auto", "reference")
#: Files per task when ``--jobs`` runs several worker processes.
FILES_PER_TASK = 16
#: Without ``--jobs``, runs of fewer files than this (and no large file) stay in one process.
SMALL_RUN = 64
#: Files of at least this many bytes have their pages shared out among the workers.
LARGE_FILE = 1 << 20
#: Where one log record goes on stderr.
LOG_FORMAT = "%(name)s %(levelname)s %(message)s"
#: The logger that the engines' records go to (and its children).
ENGINE_LOGGER = "quorlexy"

# Problems with a file's content that ordering a page can raise (the
# package's own messages name the argument and the offending index).
_PAGE_ERRORS = (ValueError, TypeError, OverflowError)


@dataclass(frozen=True)
class PageNumbers:
    """The pages that ``--pages`` picks: ranges of page numbers from 1, the last one maybe open."""

    ranges: tuple[tuple[int, int | None], ...]

    def __contains__(self, number: object) -> bool:
        return isinstance(number, int) and any(
            first <= number and (last is None or number <= last) for first, last in self.ranges)

    @classmethod
    def parse(cls, text: str) -> PageNumbers:
        """``"1-3,7,10-"`` as page numbers; raises ValueError with the message for the user."""
        ranges: list[tuple[int, int | None]] = []
        for item in text.split(","):
            first, dash, last = item.strip().partition("-")
            try:
                start = int(first)
                end = None if dash and not last.strip() else int(last) if dash else start
            except ValueError:
                raise ValueError(f"expected page numbers such as 1-3,7 or 5-, got {text!r}") from None
            if start < 1:
                raise ValueError(f"pages are numbered from 1, got {text!r}")
            if end is not None and end < start:
                raise ValueError(f"{item.strip()}: the range ends before it starts")
            ranges.append((start, end))
        return cls(tuple(ranges))

    def single(self) -> int | None:
        """The one page picked, if only one is."""
        numbers = {first for first, last in self.ranges if last == first}
        if len(numbers) == 1 and all(last == first for first, last in self.ranges):
            return numbers.pop()
        return None


def _numbered(error: LayoutError) -> str:
    """``error`` as the command line shows it: its page numbered from 1."""
    if error.page is None:
        return str(error)
    return str(LayoutError(error.path, error.problem, page=error.page + 1, field=error.field))


def _reading(args: argparse.Namespace, parser: argparse.ArgumentParser) -> dict[str, Any]:
    """The keyword options for ``read_entries``: ``--pages`` and ``--password``."""
    reading: dict[str, Any] = {}
    if args.pages is not None:
        try:
            reading["pages"] = PageNumbers.parse(args.pages)
        except ValueError as exc:
            parser.error(f"--pages: {exc}")
    if args.password is not None:
        reading["password"] = args.password
    return reading


def _engine_names() -> list[str]:
    from ._order import ENGINES

    return list(ENGINES)


def _default_engine() -> str:
    from ._order import order

    default = inspect.signature(order).parameters["engine"].default
    return str(default)


class _Reporter:
    """Writes problems to stderr, around a progress bar when there is one."""

    def __init__(self, stream: IO[str]) -> None:
        self.stream = stream
        self.failures = 0
        self.pages = 0
        self.files = 0
        #: How many files the run reads, once known: the bar's total.
        self.total_files: int | None = None
        self.bar: Any = None

        self.unknown: set[str] = set()

    def _write(self, line: str) -> None:
        if self.bar is not None:
            self.bar.write(line, file=self.stream)
        else:
            print(line, file=self.stream, flush=True)

    def problem(self, message: str) -> None:
        self.failures += 1
        self._write(f"{PROG}: {message}")

    def note(self, message: str) -> None:
        """A line for people that is no problem (the exit status stays as it is)."""
        self._write(f"{PROG}: {message}")

    def unknown_labels(self, names: Sequence[tuple[str, str]]) -> None:
        """One warning per label name the table does not know, where it was first met."""
        for name, path in names:
            if name not in self.unknown:
                self.unknown.add(name)
                self._write(f"{PROG}: {path}: warning: unknown label name {name!r}, read as text "
                            "(--strict-labels makes it an error)")

    def advance(self, pages: int, files: int = 0) -> None:
        """Counts pages ordered (or failed) and files finished.

        The bar counts files, against their total (so it shows the time
        left), with the pages so far beside it; it appears once a second
        page is done, and only on a terminal.
        """
        self.pages += pages
        self.files += files
        if self.bar is None and self.pages > 1 and self.stream.isatty():
            from tqdm import tqdm  # type: ignore[import-untyped, unused-ignore]

            self.bar = tqdm(file=self.stream, total=self.total_files, unit="file", initial=self.files - files,
                            dynamic_ncols=True)
        if self.bar is not None:
            self.bar.set_postfix_str(f"{self.pages} pages", refresh=False)
            self.bar.update(files)  # redraws now and then, also for pages alone

    def close(self) -> None:
        if self.bar is not None:
            self.bar.close()
            self.bar = None


class _AtomicOutput:
    """A file written under a temporary name and moved into place on commit.

    The temporary file lives in the target's directory, so ``os.replace``
    is atomic: readers see the old file or the whole new one, never a part.
    A symbolic link is written through (the file it names is replaced, the
    link stays). A target that is no regular file (``/dev/null``, a named
    pipe, a terminal) is written to directly: it cannot be replaced.
    """

    def __init__(self, path: str, binary: bool = False) -> None:
        self.path = path
        self.temporary: str | None = None
        mode, encoding = ("wb" if binary else "w"), (None if binary else "utf-8")
        target = os.path.realpath(path)
        try:
            regular = stat.S_ISREG(os.stat(target).st_mode)
        except FileNotFoundError:
            regular = True  # a new file
        if not regular:
            self.file: IO[Any] = open(path, mode, encoding=encoding)
            return
        self.target = target
        directory = os.path.dirname(target)
        handle, self.temporary = tempfile.mkstemp(dir=directory, prefix=f".{os.path.basename(target)}.", suffix=".tmp")
        umask = os.umask(0)
        os.umask(umask)
        os.fchmod(handle, 0o666 & ~umask)
        self.file = os.fdopen(handle, mode, encoding=encoding)

    def commit(self, reporter: _Reporter) -> bool:
        """Moves the file into place; on failure reports it and leaves the target as it was."""
        try:
            self.file.flush()
            if self.temporary is None:
                self.file.close()
                return True
            os.fsync(self.file.fileno())
            self.file.close()
            os.replace(self.temporary, self.target)
        except OSError as exc:
            self.discard()
            reporter.problem(f"{self.path}: cannot write: {exc.strerror or exc}")
            return False
        return True

    def discard(self) -> None:
        try:
            self.file.close()
        except OSError:
            pass  # the data is being thrown away anyway
        if self.temporary is None:
            return
        try:
            os.unlink(self.temporary)
        except FileNotFoundError:
            pass


def _open_output(path: str | None, reporter: _Reporter, binary: bool = False) -> _AtomicOutput | None:
    if path is None:
        return None
    try:
        return _AtomicOutput(path, binary)
    except OSError as exc:
        reporter.problem(f"{path}: cannot write: {exc.strerror or exc}")
        return None


def _setup_logging(level: str | None) -> None:
    # Also the initializer of worker processes, so their records reach stderr too.
    if level is None:
        # Records are shown only on request. With no handler anywhere, logging
        # would print warnings bare on stderr through its last-resort handler.
        engines = logging.getLogger(ENGINE_LOGGER)
        if not any(isinstance(h, logging.NullHandler) for h in engines.handlers):
            engines.addHandler(logging.NullHandler())
        return
    logging.basicConfig(level=getattr(logging, level.upper()), format=LOG_FORMAT, stream=sys.stderr)
    from . import reset_log_cache

    reset_log_cache()


def _config(items: Sequence[str] | None, parser: argparse.ArgumentParser) -> dict[str, float] | None:
    if not items:
        return None
    config: dict[str, float] = {}
    for item in items:
        key, equals, value = item.partition("=")
        if not equals or not key:
            parser.error(f"--config: expected KEY=VALUE, got {item!r}")
        try:
            config[key.strip()] = float(value)
        except ValueError:
            parser.error(f"--config: {key}: expected a number, got {value!r}")
    return config


def _label_map(items: Sequence[str] | None, parser: argparse.ArgumentParser) -> dict[str, str] | None:
    """The ``--label-map NAME=LABEL`` items as a ``label_map`` for ``quorlex.order``."""
    if not items:
        return None
    from ._labels import LABEL_NAMES, ROLES

    label_map: dict[str, str] = {}
    for item in items:
        name, equals, target = item.rpartition("=")
        if not equals or not name.strip() or not target.strip():
            parser.error(f"--label-map: expected NAME=LABEL, got {item!r}")
        key = normalize_label_name(target)
        if key not in ROLES and key not in LABEL_NAMES:
            parser.error(
                f"--label-map: {item}: {target!r} is neither a role, a label name the table knows nor a "
                f"SemanticLabel name; the roles are {', '.join(ROLES)}"
            )
        label_map[name] = target
    return label_map


def _options(args: argparse.Namespace, parser: argparse.ArgumentParser) -> dict[str, Any]:
    """The keyword options for ``quorlex.order`` (engine included), checked once up front."""
    from ._order import CONFIG_ENGINES, config_ignored, order

    options: dict[str, Any] = {}
    if args.engine is not None:
        options["engine"] = args.engine
    config = _config(args.config, parser)
    if config is not None:
        options["config"] = config
    label_map = _label_map(args.label_map, parser)
    if label_map is not None:
        options["label_map"] = label_map
    if getattr(args, "direction", None):
        options["direction"] = args.direction
    if not args.strict_labels:
        options["unknown_labels"] = "text"
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", UserWarning)  # an ignored --config is told below, once
            order([[0.0, 0.0, 1.0, 1.0]], **options)
    except (ValueError, TypeError) as exc:
        parser.error(str(exc))
    engine = options.get("engine", _default_engine())
    if config is not None and engine not in CONFIG_ENGINES and not getattr(args, "compare", False):
        # Left out, so that no page warns again (in this process or a worker).
        del options["config"]
        print(f"{PROG}: warning: --{config_ignored(engine)}", file=sys.stderr)
    return options


def _unknown_labels(page: dict[str, Any], options: dict[str, Any]) -> set[str]:
    """The label names of a page that are read as text because the table does not know them."""
    if options.get("unknown_labels") != "text":
        return set()
    from ._labels import unknown_label_names

    boxes = page.get("boxes")
    if not isinstance(boxes, list):
        return set()
    labels = [box.get("label") for box in boxes if isinstance(box, dict)]
    return unknown_label_names(labels, options.get("label_map"))


_FileResult = tuple[list[str], list[str], int, list[tuple[str, str]]]


def _order_files(paths: Sequence[str], options: dict[str, Any], reading: dict[str, Any]) -> list[_FileResult]:
    """Reads and orders whole files: per file, its output lines, its problems, its page count
    and the unknown label names it holds (each with the file)."""
    results = []
    for path in paths:
        lines: list[str] = []
        problems: list[str] = []
        unknown: dict[str, str] = {}
        pages = 0
        for entry in read_entries(path, **reading):
            if isinstance(entry, LayoutError):
                problems.append(_numbered(entry))
                pages += entry.page is not None
                continue
            index, page = entry
            pages += 1
            try:
                ids = _batch.order_page(page, options)
            except _PAGE_ERRORS as exc:
                problems.append(f"{path}: {exc} (page {index + 1})")
                continue
            for name in sorted(_unknown_labels(page, options)):
                unknown.setdefault(name, path)
            lines.append(json.dumps({"source": path, "page": index + 1, "order": ids}))
        results.append((lines, problems, pages, list(unknown.items())))
    return results


def _input_files(paths: Sequence[str], reporter: _Reporter) -> list[str]:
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


def _executor(jobs: int | None, files: Sequence[str], log_level: str | None) -> Executor | None:
    # Without --jobs, a small run stays in this process: starting workers costs more.
    if jobs == 1 or (jobs is None and (os.cpu_count() or 1) == 1):
        return None
    if jobs is None and len(files) < SMALL_RUN and not any(_size(f) >= LARGE_FILE for f in files):
        return None
    return _batch.process_pool(jobs, _setup_logging, (log_level,))


def _segments(files: Sequence[str], parallel: bool) -> Iterator[tuple[bool, list[str]]]:
    """Runs of files read by the workers, and single large files whose pages are shared out.

    Yields ``(large, paths)``. Workers read and order whole small files, so
    reading runs in parallel too; a large file (a JSON Lines batch, say) is
    read here and its pages are spread over the workers instead.
    """
    run: list[str] = []
    for path in files:
        if parallel and _size(path) >= LARGE_FILE:
            if run:
                yield False, run
                run = []
            yield True, [path]
        else:
            run.append(path)
    if run:
        yield False, run


def _order_large_file(
    path: str, options: dict[str, Any], reading: dict[str, Any], executor: Executor, stream: IO[str],
    reporter: _Reporter,
) -> None:
    indices: deque[int] = deque()

    def pages() -> Iterator[dict[str, Any]]:
        for entry in read_entries(path, **reading):
            if isinstance(entry, LayoutError):
                reporter.problem(_numbered(entry))
                reporter.advance(entry.page is not None)
                continue
            indices.append(entry[0])
            reporter.unknown_labels([(name, path) for name in sorted(_unknown_labels(entry[1], options))])
            yield entry[1]

    for outcome in _batch.page_outcomes(pages(), executor, None, options):
        index = indices.popleft()
        if isinstance(outcome, Exception):
            reporter.problem(f"{path}: {outcome} (page {index + 1})")
        else:
            stream.write(json.dumps({"source": path, "page": index + 1, "order": outcome}) + "\n")
        reporter.advance(1)
    reporter.advance(0, 1)


def _run_files(args: argparse.Namespace, output: _AtomicOutput | None, reporter: _Reporter,
               work: Callable[..., list[Any]], extra: tuple[Any, ...],
               large: Callable[[str, Executor], None], take: Callable[[Any], None]) -> None:
    """Runs ``work(chunk, *extra)`` over chunks of the input files and hands each item of its outcome to ``take``.

    ``work`` is a module-level function (so that worker processes can run
    it) returning one item per file. With ``--jobs`` the chunks go to
    worker processes and come back in input order; a large file is handed
    to ``large`` with the executor, to share its pages out. Standard output
    is flushed at the end; on any exception (Ctrl-C included) the output
    file is discarded. The workers are shut down and the reporter closed
    whatever happens.
    """
    executor = None
    try:
        files = _input_files(args.paths, reporter)
        reporter.total_files = len(files)
        executor = _executor(args.jobs, files, args.log_level)
        workers = args.jobs or os.cpu_count() or 1
        for is_large, paths in _segments(files, executor is not None):
            if is_large and executor is not None:
                large(paths[0], executor)
                continue
            results = _batch.ordered_map(
                _batch.chunked(paths, 1 if executor is None else FILES_PER_TASK),
                lambda chunk: work(chunk, *extra),
                lambda chunk: (work, (chunk, *extra)),
                executor,
                _batch.TASKS_PER_WORKER * workers,
            )
            for _, outcome in results:
                for item in outcome:
                    take(item)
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


def _run_order(args: argparse.Namespace, options: dict[str, Any], reading: dict[str, Any], reporter: _Reporter) -> int:
    output = _open_output(args.output, reporter)
    if args.output is not None and output is None:
        return EXIT_FAILED
    stream = output.file if output is not None else sys.stdout

    def take(item: _FileResult) -> None:
        lines, problems, pages, unknown = item
        for line in lines:
            stream.write(line + "\n")
        for problem in problems:
            reporter.problem(problem)
        reporter.unknown_labels(unknown)
        reporter.advance(pages, 1)

    _run_files(args, output, reporter, _order_files, (options, reading),
               lambda path, executor: _order_large_file(path, options, reading, executor, stream, reporter), take)
    if not reporter.failures:
        return EXIT_OK if output is None or output.commit(reporter) else EXIT_FAILED
    if not args.keep_going:
        if output is not None:
            output.discard()
            print(f"{PROG}: {args.output}: not written, because of the problems above "
                  "(--keep-going writes the pages that could be ordered)", file=sys.stderr)
        return EXIT_FAILED
    return EXIT_PARTIAL if output is None or output.commit(reporter) else EXIT_FAILED


def _separator_ids(page: dict[str, Any]) -> set[str]:
    """The ids of the page's boxes whose label names a separator."""
    out = set()
    for k, box in enumerate(page["boxes"]):
        label = box.get("label")
        if isinstance(label, str) and LABEL_ROLES.get(normalize_label_name(label)) == "separator":
            out.add(str(box.get("id", k)))
    return out


def _run_write_page_xml(
    args: argparse.Namespace, options: dict[str, Any], reporter: _Reporter, parser: argparse.ArgumentParser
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
    entry = next(iter(page_xml.read_page_xml(path)), None) if os.path.exists(path) else LayoutError(path, "no such file")
    try:
        if isinstance(entry, LayoutError) or entry is None:
            reporter.problem(_numbered(entry) if entry is not None else f"{path}: no page")
            return EXIT_FAILED
        index, page = entry
        try:
            ids = _batch.order_page(page, options)
        except _PAGE_ERRORS as exc:
            reporter.problem(f"{path}: {exc} (page {index + 1})")
            return EXIT_FAILED
        reporter.unknown_labels([(name, path) for name in sorted(_unknown_labels(page, options))])
        with open(path, "rb") as file:
            data = file.read()
        try:
            page_xml.check_encoding(data)
            # separators are rules, not text: annotated orders never list them
            read = [str(i) for i in ids if str(i) not in _separator_ids(page)]
            document = page_xml.with_reading_order(data, read)
        except ValueError as exc:
            reporter.problem(f"{path}: cannot write the reading order: {exc}")
            return EXIT_FAILED
        target = _open_output(args.write_page_xml, reporter, binary=True)
        if target is None:
            return EXIT_FAILED
        target.file.write(document)
        if not target.commit(reporter):
            return EXIT_FAILED
        line = json.dumps({"source": path, "page": index + 1, "order": ids}) + "\n"
        if args.output is None:
            sys.stdout.write(line)
        else:
            output = _open_output(args.output, reporter)
            if output is None:
                return EXIT_FAILED
            output.file.write(line)
            if not output.commit(reporter):
                return EXIT_FAILED
        return EXIT_OK
    except OSError as exc:
        reporter.problem(f"{getattr(exc, 'filename', None) or path}: {exc.strerror or exc}")
        return EXIT_FAILED


def _command_order(args: argparse.Namespace, parser: argparse.ArgumentParser) -> int:
    if args.jobs is not None and args.jobs < 1:
        parser.error(f"--jobs: expected a positive number, got {args.jobs}")
    _setup_logging(args.log_level)
    options = _options(args, parser)
    reading = _reading(args, parser)
    reporter = _Reporter(sys.stderr)
    if args.write_page_xml is not None:
        return _run_write_page_xml(args, options, reporter, parser)
    return _run_order(args, options, reading, reporter)


def _compared_engines(value: str) -> list[str] | str:
    """The engines named by ``--compare A,B,...``, or the one-line message saying what is wrong."""
    known = _engine_names()
    names = [name.strip() for name in value.split(",")]
    for name in names:
        if name not in known:
            what = "an empty engine name" if not name else f"unknown engine {name!r}"
            return f"--compare: {what} (engines: {', '.join(known)})"
        if names.count(name) > 1:
            return f"--compare: engine {name!r} named twice"
    return names


def _engine_options(options: dict[str, Any], engine: str) -> dict[str, Any]:
    """``options`` for one engine of ``--compare``: the config goes to the engine that uses it."""
    from ._order import CONFIG_ENGINES

    out = {**options, "engine": engine}
    if engine not in CONFIG_ENGINES:
        out.pop("config", None)
    return out


def _command_draw(args: argparse.Namespace, parser: argparse.ArgumentParser) -> int:
    engines: list[str] | None = None
    if args.compare is not None:
        compared = _compared_engines(args.compare)
        if isinstance(compared, str):
            print(f"{PROG}: {compared}", file=sys.stderr)
            return EXIT_FAILED
        engines = compared
    suffix = os.path.splitext(args.output)[1].lower()
    if suffix not in (".svg", ".png"):
        parser.error(f"-o: the picture's name must end in .svg or .png, got {args.output!r}")
    reading = _reading(args, parser)
    if args.page is not None:
        # The old option, which counts from 0: kept so that scripts that use it draw the same page.
        if "pages" in reading:
            parser.error("--page and --pages pick the same thing; give only --pages")
        if args.page < 0:
            parser.error(f"--page: expected a page index from 0, got {args.page}")
        number = args.page + 1
    elif "pages" in reading:
        single = reading["pages"].single()
        if single is None:
            parser.error(f"--pages: draw shows one page, got {args.pages!r}")
        number = single
    else:
        number = 1
    reading["pages"] = PageNumbers(((number, number),))
    _setup_logging(args.log_level)
    options = _options(args, parser)
    reporter = _Reporter(sys.stderr)
    if args.page is not None:
        print(f"{PROG}: warning: --page {args.page} counts from 0; it is page {number} as the command line "
              f"numbers pages (--pages {number})", file=sys.stderr)
    found = None
    for entry in read_entries(args.file, **reading):
        if isinstance(entry, LayoutError):
            reporter.problem(_numbered(entry))
            return EXIT_FAILED
        found = entry[1]
        break
    if found is None:
        count = page_count(args.file, password=reading.get("password"))
        reporter.problem(f"{args.file}: no page {number} (the file has {count})")
        return EXIT_FAILED
    try:
        if engines is None:
            engines = [options.get("engine", _default_engine())]
        panels = [(f"{os.path.basename(args.file)} \u00b7 page {number} \u00b7 {name}",
                   _batch.order_page(found, _engine_options(options, name))) for name in engines]
    except _PAGE_ERRORS as exc:
        reporter.problem(f"{args.file}: {exc} (page {number})")
        return EXIT_FAILED
    reporter.unknown_labels([(name, args.file) for name in sorted(_unknown_labels(found, options))])
    svg = page_svg(found, panels, number=args.number)
    try:
        content: bytes = svg_to_png(svg) if suffix == ".png" else svg.encode("utf-8")
    except RuntimeError as exc:
        reporter.problem(f"{args.output}: {exc}")
        return EXIT_FAILED
    output = _open_output(args.output, reporter, binary=True)
    if output is None:
        return EXIT_FAILED
    output.file.write(content)
    return EXIT_OK if output.commit(reporter) else EXIT_FAILED


# --- quorlex text ----------------------------------------------------------

#: The output formats of ``quorlex text``.
TEXT_FORMATS = ("text", "jsonl")
#: Pages per task when the pages of one large file are shared out among the workers.
TEXT_PAGES_PER_TASK = 16


def _page_numbers(value: str, parser: argparse.ArgumentParser) -> frozenset[int]:
    """The pages named by ``--pages 1-3,7`` (from 1, as PDF viewers count)."""
    numbers: set[int] = set()
    for item in value.split(","):
        first, dash, last = item.strip().partition("-")
        try:
            low = int(first)
            high = int(last) if dash else low
        except ValueError:
            low = high = 0
        if low < 1 or high < low:
            parser.error(f"--pages: expected page numbers from 1 such as 1-3,7, got {item.strip()!r}")
        numbers.update(range(low, high + 1))
    return frozenset(numbers)


def _roles(value: str, parser: argparse.ArgumentParser) -> frozenset[str]:
    """The roles named by ``--drop page-header,footnote``."""
    from ._labels import ROLES

    names = [normalize_label_name(name) for name in value.split(",") if name.strip()]
    for name in names:
        if name not in ROLES:
            parser.error(f"--drop: unknown role {name!r}; the roles are {', '.join(ROLES)}")
    return frozenset(names)


# What ``quorlex text`` writes of one page: its output (the page's text, or
# its JSON line), a note for people (a page without text), or a problem.
_PageOutput = tuple[str | None, str | None, str | None]


def _text_of_page(path: str, index: int, page: dict[str, Any], options: dict[str, Any],
                  drop: frozenset[str], form: str) -> _PageOutput:
    from ._text import page_blocks, page_text

    number = index + 1
    try:
        blocks = page_blocks(page, options, drop)
    except _PAGE_ERRORS as exc:
        return None, None, f"{path}: {exc} (page {number})"
    if blocks is None:
        return None, f"{path}: page {number}: no text (a scanned page?), nothing written for it", None
    if form == "jsonl":
        line = {"source": path, "page": number, "width": page.get("width"), "height": page.get("height"),
                "blocks": blocks}
        return json.dumps(line, ensure_ascii=False) + "\n", None, None
    return page_text(blocks) or None, None, None


_TextResult = tuple[list[_PageOutput], int, list[tuple[str, str]]]


def _counted_from_1(error: LayoutError) -> str:
    """A reader's message with the page counted from 1, as ``quorlex text`` counts pages."""
    if error.page is None:
        return str(error)
    return str(LayoutError(error.path, error.problem, page=error.page + 1, field=error.field))


def _text_files(paths: Sequence[str], options: dict[str, Any], chosen: frozenset[int] | None,
                drop: frozenset[str], form: str) -> list[_TextResult]:
    """Reads whole files: per file, what each of its pages gives, its page count and the unknown
    label names it holds (each with the file)."""
    results = []
    for path in paths:
        outputs: list[_PageOutput] = []
        unknown: dict[str, str] = {}
        pages = 0
        for entry in read_entries(path, pages=chosen):
            if isinstance(entry, LayoutError):
                outputs.append((None, None, _counted_from_1(entry)))
                pages += entry.page is not None
                continue
            index, page = entry
            pages += 1
            outputs.append(_text_of_page(path, index, page, options, drop, form))
            for name in sorted(_unknown_labels(page, options)):
                unknown.setdefault(name, path)
        results.append((outputs, pages, list(unknown.items())))
    return results


def _text_pages(items: Sequence[tuple[str, int, dict[str, Any]]], options: dict[str, Any],
                drop: frozenset[str], form: str) -> list[_PageOutput]:
    """What each page of a share of one large file gives."""
    return [_text_of_page(path, index, page, options, drop, form) for path, index, page in items]


class _TextWriter:
    """Writes the pages' output: a form feed between the pages of plain text."""

    def __init__(self, stream: IO[str], form: str, reporter: _Reporter) -> None:
        self.stream = stream
        self.form = form
        self.reporter = reporter
        self.written = 0

    def page(self, outcome: _PageOutput) -> None:
        output, note, problem = outcome
        if problem is not None:
            self.reporter.problem(problem)
        if note is not None:
            self.reporter.note(note)
        if output is None:
            return
        if self.form == "text" and self.written:
            self.stream.write(PAGE_BREAK)
        self.stream.write(output)
        self.written += 1


def _text_large_file(path: str, args: argparse.Namespace, options: dict[str, Any], executor: Executor,
                     writer: _TextWriter, reporter: _Reporter) -> None:
    # The file is read here and its pages are shared out among the workers.
    def pages() -> Iterator[tuple[str, int, dict[str, Any]]]:
        for entry in read_entries(path, pages=args.pages):
            if isinstance(entry, LayoutError):
                reporter.problem(_counted_from_1(entry))
                reporter.advance(entry.page is not None)
                continue
            reporter.unknown_labels([(name, path) for name in sorted(_unknown_labels(entry[1], options))])
            yield path, entry[0], entry[1]

    workers = args.jobs or os.cpu_count() or 1
    results = _batch.ordered_map(
        _batch.chunked(pages(), TEXT_PAGES_PER_TASK),
        lambda chunk: _text_pages(chunk, options, args.drop, args.format),
        lambda chunk: (_text_pages, (chunk, options, args.drop, args.format)),
        executor,
        _batch.TASKS_PER_WORKER * workers,
    )
    for _, outcomes in results:
        for outcome in outcomes:
            writer.page(outcome)
            reporter.advance(1)
    reporter.advance(0, 1)


def _run_text(args: argparse.Namespace, options: dict[str, Any], reporter: _Reporter) -> int:
    output = _open_output(args.output, reporter)
    if args.output is not None and output is None:
        return EXIT_FAILED
    writer = _TextWriter(output.file if output is not None else sys.stdout, args.format, reporter)

    def take(item: Any) -> None:
        outcomes, pages, unknown = item
        for outcome in outcomes:
            writer.page(outcome)
        reporter.unknown_labels(unknown)
        reporter.advance(pages, 1)

    _run_files(args, output, reporter, _text_files, (options, args.pages, args.drop, args.format),
               lambda path, executor: _text_large_file(path, args, options, executor, writer, reporter), take)
    if not reporter.failures:
        return EXIT_OK if output is None or output.commit(reporter) else EXIT_FAILED
    if output is not None:
        output.discard()
        print(f"{PROG}: {args.output}: not written, because of the problems above", file=sys.stderr)
    return EXIT_FAILED


def _command_text(args: argparse.Namespace, parser: argparse.ArgumentParser) -> int:
    if args.jobs is not None and args.jobs < 1:
        parser.error(f"--jobs: expected a positive number, got {args.jobs}")
    args.pages = None if args.pages is None else _page_numbers(args.pages, parser)
    args.drop = frozenset() if args.drop is None else _roles(args.drop, parser)
    _setup_logging(args.log_level)
    options = _options(args, parser)
    return _run_text(args, options, _Reporter(sys.stderr))


def _common(parser: argparse.ArgumentParser) -> None:
    parser.add_argument(
        "--engine", metavar="NAME",
        help=f"ordering engine: {', '.join(_engine_names())} (default: {_default_engine()})",
    )
    parser.add_argument(
        "--direction", choices=("ltr", "rtl", "ttb"),
        help="how the pages are written: ltr (default), rtl (right to left), "
        "ttb (vertical lines, columns from right to left)",
    )
    parser.add_argument(
        "--config", metavar="KEY=VALUE", action="extend", nargs="+",
        help="engine settings, for example min_cut_threshold=20 (XYCutConfig fields)",
    )
    parser.add_argument(
        "--label-map", metavar="NAME=LABEL", action="append",
        help="read the class name NAME as LABEL: a role (heading, picture, ...), a label name the table "
        "knows or a SemanticLabel name (repeatable)",
    )
    parser.add_argument(
        "--strict-labels", action="store_true",
        help="a label name that the table does not know is an error (by default it is read as text, with a warning)",
    )
    parser.add_argument(
        "--log-level", choices=LOG_LEVELS,
        help="show the engines' log records of this level and above on stderr",
    )
    parser.add_argument("--password", metavar="PASSWORD", help="password of encrypted PDF files")


def build_parser() -> argparse.ArgumentParser:
    """The argument parser of the ``quorlex`` command."""
    from . import __version__

    parser = argparse.ArgumentParser(prog=PROG, description="Reading order of the layout boxes of document pages.")
    parser.add_argument("--version", action="version", version=f"{PROG} {__version__}")
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")

    order = commands.add_parser(
        "order", help="print the reading order of every page as JSON Lines",
        description="Order the boxes of every page of layout files (quorlex JSON or JSON Lines, COCO, "
        "PAGE-XML, PDF) and print one JSON line per page: {\"source\": PATH, \"page\": N, \"order\": [ids...]}, "
        "pages numbered from 1.",
    )
    order.add_argument("paths", nargs="+", metavar="PATH", help="layout file, or directory searched recursively")
    order.add_argument("--pages", metavar="PAGES",
                       help="only these pages of each file, numbered from 1 as PDF viewers number them: 1-3,7 or 5-")
    _common(order)
    order.add_argument("--jobs", type=int, metavar="N", help="worker processes (default: 1 per CPU for many pages)")
    order.add_argument("-o", "--output", metavar="OUT", help="write the JSON Lines here (atomically) instead of stdout")
    order.add_argument("--keep-going", action="store_true",
                       help="when some files or pages fail, still write the others (also to -o) and exit with 1")
    order.add_argument("--write-page-xml", metavar="OUT.xml",
                       help="write the PAGE-XML file with its ReadingOrder set to the computed order")
    order.set_defaults(run=_command_order, command_parser=order)

    draw = commands.add_parser(
        "draw", help="draw a page with its reading order (SVG or PNG)",
        description="Draw one page: boxes in their labels' colours, numbered in reading order, joined by arrows.",
    )
    draw.add_argument("file", metavar="FILE", help="layout file (quorlex JSON or JSON Lines, COCO, PAGE-XML, PDF)")
    draw.add_argument("-o", "--output", metavar="OUT", required=True, help="picture to write, .svg or .png")
    draw.add_argument("--pages", metavar="N", help="which page of the file, numbered from 1 (default 1)")
    draw.add_argument("--page", type=int, metavar="K",
                      help="which page, counted from 0 (kept for older scripts; --pages K+1 is the same page)")
    draw.add_argument(
        "--compare", nargs="?", const=",".join(COMPARED_ENGINES), metavar="ENGINES",
        help="draw the page once per engine, side by side: a comma-separated list such as "
        f"auto,reference,density (alone: {','.join(COMPARED_ENGINES)})",
    )
    draw.add_argument("--number", choices=NUMBERINGS, default="positions",
                      help="what the badges show: each box's reading position (the default) or its id")
    _common(draw)
    draw.set_defaults(run=_command_draw, command_parser=draw)

    text = commands.add_parser(
        "text", help="print the text of every page in reading order",
        description="Print the text of every page of layout files whose boxes carry \"text\" (PDF, quorlex JSON) "
        "in reading order: the lines of a block joined into a paragraph, a blank line between blocks, a form "
        "feed between pages. Pages without text (scans) write nothing, with a note on stderr.",
    )
    text.add_argument("paths", nargs="+", metavar="FILE", help="layout file, or directory searched recursively")
    text.add_argument("-o", "--output", metavar="OUT", help="write the text here (atomically) instead of stdout")
    text.add_argument("--format", choices=TEXT_FORMATS, default="text",
                      help="text (the default), or jsonl: one JSON line per page with its blocks "
                      "(ids, bbox, role, text) in reading order")
    text.add_argument("--pages", metavar="LIST", help="only these pages of each file, from 1: for example 1-3,7")
    text.add_argument("--drop", metavar="ROLE,...",
                      help="leave out the boxes of these roles, for example page-header,page-footer,page-number,"
                      "footnote")
    text.add_argument("--jobs", type=int, metavar="N", help="worker processes (default: 1 per CPU for many pages)")
    _common(text)
    text.set_defaults(run=_command_text, command_parser=text)
    return parser


def main(argv: Sequence[str] | None = None) -> int:
    """Run the ``quorlex`` command; returns the exit status."""
    parser = build_parser()
    args, unrecognized = parser.parse_known_args(argv)
    # Problems with the arguments found from here on are reported by the
    # subcommand's parser, which prints its own usage line as argparse does.
    command_parser: argparse.ArgumentParser = args.command_parser
    if unrecognized:
        command_parser.error(f"unrecognized arguments: {' '.join(unrecognized)}")
    try:
        status: int = args.run(args, command_parser)
    except KeyboardInterrupt:
        print(f"{PROG}: interrupted", file=sys.stderr)
        return 130
    except BrokenProcessPool as exc:
        print(f"{PROG}: a worker process died: {exc}", file=sys.stderr)
        return 1
    except BrokenPipeError:
        # The reader of stdout went away (for example `| head`); stop quietly.
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, sys.stdout.fileno())
        return EXIT_FAILED
    return status
