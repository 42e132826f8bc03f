"""Pages as the command line names them: ``--pages``, and page numbers in messages.

Every page number a user gives or sees counts from 1, as PDF viewers count
pages; the readers index pages from 0, and the two helpers here are where
one turns into the other.
"""

from __future__ import annotations

import argparse
from collections.abc import Iterator
from dataclasses import dataclass
from typing import Any

from ..formats import LayoutError, page_count, read_entries
from ..formats.detections import DetectionOptions
from .options import detection_options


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

    @classmethod
    def one(cls, number: int) -> PageNumbers:
        """Page ``number`` alone."""
        return cls(((number, number),))

    def needed(self) -> int:
        """The page a file must have for every picked page to be there (an open range needs only its first)."""
        return max(first if last is None else last for first, last in self.ranges)

    def missing(self, count: int) -> list[tuple[int, int]]:
        """The picked pages that a file of ``count`` pages does not have, as ranges, merged and sorted.

        An open range that starts past the end misses its first page; one
        that starts within the file misses nothing.
        """
        out: list[tuple[int, int]] = []
        for first, last in sorted(self.ranges, key=lambda r: r[0]):
            end = first if last is None else last
            if end <= count:
                continue
            start = max(first, count + 1)
            if out and start <= out[-1][1] + 1:
                out[-1] = (out[-1][0], max(out[-1][1], end))
            else:
                out.append((start, end))
        return out

    def _merged(self, count: int) -> list[tuple[int, int]]:
        # The picked pages of a file of `count` pages as ranges of numbers from 1, sorted, apart.
        out: list[tuple[int, int]] = []
        for first, last in sorted(self.ranges, key=lambda r: r[0]):
            end = count if last is None else min(last, count)
            if first > end:
                continue
            if out and first <= out[-1][1] + 1:
                out[-1] = (out[-1][0], max(out[-1][1], end))
            else:
                out.append((first, end))
        return out

    def within(self, count: int) -> int:
        """How many pages of a file of ``count`` pages are picked."""
        return sum(last - first + 1 for first, last in self._merged(count))

    def indices(self, count: int) -> Iterator[int]:
        """The picked pages of a file of ``count`` pages, as indices from 0, in page order."""
        for first, last in self._merged(count):
            yield from range(first - 1, last)

    def single(self) -> int | None:
        """The one page picked, if only one is."""
        numbers = {first for first, last in self.ranges if last == first}
        if len(numbers) == 1 and all(last == first for first, last in self.ranges):
            return numbers.pop()
        return None


@dataclass(frozen=True)
class Reading:
    """How the input files are read: the pages picked (``--pages``), the PDFs' ``--password``, and
    the level of the XML formats' boxes (``--level``, ``--within-regions``)."""

    pages: PageNumbers | None = None
    password: str | None = None
    #: ``--categories`` and ``--min-score``.
    detections: DetectionOptions = DetectionOptions()
    level: str = "region"
    within_regions: bool = False

    @classmethod
    def from_args(cls, args: argparse.Namespace, parser: argparse.ArgumentParser) -> Reading:
        """The reading that ``--pages`` and ``--password`` ask for; a bad ``--pages`` is a usage error."""
        pages = None
        if args.pages is not None:
            try:
                pages = PageNumbers.parse(args.pages)
            except ValueError as exc:
                parser.error(f"--pages: {exc}")
        level = getattr(args, "level", "region")
        within_regions = getattr(args, "within_regions", False)
        if within_regions and level == "region":
            parser.error("--within-regions needs --level line or word")
        return cls(pages, args.password, detection_options(args, parser), level, within_regions)

    def entries(self, path: str) -> Iterator[tuple[int, dict[str, Any]] | LayoutError]:
        """The picked pages of ``path`` as ``(index, page)`` (index from 0), or the reader's errors.

        Picked pages that the file does not have are one error for the
        file, after its pages: `missing_pages` says which.
        """
        highest = 0  # the last page number met, read or not
        whole = True  # whether the file could be read through its pages
        for entry in read_entries(path, pages=self.pages, password=self.password, level=self.level,
                                  within_regions=self.within_regions, categories=self.detections.categories,
                                  min_score=self.detections.min_score):
            if isinstance(entry, LayoutError):
                if entry.page is None:
                    whole = False
                else:
                    highest = max(highest, entry.page + 1)
            else:
                highest = max(highest, entry[0] + 1)
            yield entry
        if self.pages is not None and whole and highest < self.pages.needed():
            # Some picked page was not met: the file is shorter (counting its pages costs a PDF
            # nothing, another file a second reading, and only here).
            missing = self.missing(path, page_count(path, password=self.password))
            if missing is not None:
                yield missing

    def picked(self, count: int) -> int:
        """How many pages of a file of ``count`` pages are picked."""
        return count if self.pages is None else self.pages.within(count)

    def indices(self, count: int) -> Iterator[int]:
        """The picked pages of a file of ``count`` pages, as indices from 0, in page order."""
        return iter(range(count)) if self.pages is None else self.pages.indices(count)

    def missing(self, path: str, count: int) -> LayoutError | None:
        """The one error of a file of ``count`` pages that lacks picked pages, or None when it has them all."""
        missing = None if self.pages is None else self.pages.missing(count)
        return LayoutError(path, missing_pages(missing, count)) if missing else None


def missing_pages(missing: list[tuple[int, int]], count: int) -> str:
    """``no page 9 (the file has 7)``, ``no pages 8-9,12 (the file has 7)``: the problem of a
    file that lacks picked pages."""
    ranges = [str(first) if first == last else f"{first}-{last}" for first, last in missing]
    what = "page" if ranges == [str(missing[0][0])] else "pages"
    return f"no {what} {','.join(ranges)} (the file has {count})"


def add_pages_option(parser: argparse.ArgumentParser) -> None:
    """Adds ``--pages``, which picks pages of every input file."""
    parser.add_argument("--pages", metavar="PAGES",
                        help="only these pages of each file, numbered from 1 as PDF viewers number them: 1-3,7 or 5-")


def numbered(error: LayoutError) -> str:
    """``error`` as the command line shows it: its page counted from 1."""
    if error.page is None:
        return str(error)
    return str(LayoutError(error.path, error.problem, page=error.page + 1, field=error.field))


def page_problem(path: str, problem: object, index: int) -> str:
    """``PATH: problem (page N)`` for page ``index`` (from 0) of ``path``."""
    return numbered(LayoutError(path, str(problem), page=index))
