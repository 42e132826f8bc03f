"""What the command line writes for people, and how it writes files.

Problems, notes and the progress bar go to stderr through a `Reporter`;
output files are written whole or not at all through an `AtomicOutput`.
"""

from __future__ import annotations

import os
import stat
import tempfile
from collections.abc import Sequence
from typing import IO, Any

PROG = "quorlex"
EXIT_OK = 0
#: With ``--keep-going``: some files or pages failed, the others were written.
EXIT_PARTIAL = 1
EXIT_FAILED = 2


class Reporter:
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
        """A line for people about something that failed (the exit status says so)."""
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


class AtomicOutput:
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

    def commit(self, reporter: Reporter) -> bool:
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
        """Closes the file and removes the temporary one: the target stays as it was."""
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


def open_output(path: str | None, reporter: Reporter, binary: bool = False) -> AtomicOutput | None:
    """An `AtomicOutput` for ``-o PATH``; None without a path, or when it cannot be opened (reported)."""
    if path is None:
        return None
    try:
        return AtomicOutput(path, binary)
    except OSError as exc:
        reporter.problem(f"{path}: cannot write: {exc.strerror or exc}")
        return None


def write_whole(path: str, content: bytes | str, reporter: Reporter) -> bool:
    """Writes ``content`` to ``path`` atomically; False when that failed (reported)."""
    output = open_output(path, reporter, binary=isinstance(content, bytes))
    if output is None:
        return False
    output.file.write(content)
    return output.commit(reporter)
