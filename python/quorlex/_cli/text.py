"""``quorlex text``: the text of every page in reading order.

Plain text (the lines of a block joined into a paragraph, a blank line
between blocks, a form feed between pages), or one JSON line per page with
its blocks. A page without text is an empty page (or a record without
blocks), so that the pages of the output are those of the file; one that
shows pictures and no text (a scan) also gets a note, and so does a page of
an OCR file (PAGE-XML, ALTO, hOCR) without text.
"""

from __future__ import annotations

import argparse
import json
import sys
from dataclasses import dataclass
from typing import Any

from .._labels import ROLES, normalize_label_name
from .._text import NO_TEXT, PAGE_BREAK, blocks_of, has_pictures, is_xml_file, page_text
from ..formats.pdf import OFF_PAGE
from .options import PAGE_ERRORS, add_common, engine_options, setup_logging
from .pages import Reading, add_pages_option, page_problem
from .reporting import Reporter
from .runner import Job, PageOutput, check_jobs, run

#: The output formats of ``quorlex text``.
TEXT_FORMATS = ("text", "jsonl")
#: The note for a page that shows pictures and has no text.
SCANNED_PAGE = "no text, only images (a scanned page?)"


@dataclass(frozen=True)
class TextJob(Job):
    """Finds each page's blocks in reading order; its output is their text, or its JSON line."""

    #: The roles whose boxes are left out (``--drop``).
    drop: frozenset[str]
    #: One of `TEXT_FORMATS`.
    form: str
    #: Each line of a block on a line of its own (``--keep-lines``), not joined.
    keep_lines: bool = False

    @property
    def separator(self) -> str:
        return PAGE_BREAK if self.form == "text" else ""

    def page(self, path: str, index: int, page: dict[str, Any]) -> PageOutput:
        note = None
        try:
            blocks = blocks_of(page, self.options, self.drop, keep_lines=self.keep_lines)
            if blocks is None:
                blocks = []
                note = self._no_text(path, index, page)
        except PAGE_ERRORS as exc:
            return PageOutput(problem=page_problem(path, exc, index))
        if self.form == "jsonl":
            line = {"source": path, "page": index + 1, "width": page.get("width"), "height": page.get("height"),
                    "blocks": blocks}
            if page.get(OFF_PAGE):  # the page's own count, beside the one note for the file on stderr
                line[OFF_PAGE] = page[OFF_PAGE]
            return PageOutput(output=json.dumps(line, ensure_ascii=False) + "\n", note=note)
        # An empty page too: the form feeds before it keep the pages in step with the file's.
        return PageOutput(output=page_text(blocks), note=note)

    def _no_text(self, path: str, index: int, page: dict[str, Any]) -> str | None:
        """The note for a page without text: of an OCR file (which is read for its text), or a scan
        (only pictures). A page of layout boxes without text (JSON from a detector) gets none: it
        is what such files are, and a run over many of them would bury the rest."""
        if is_xml_file(path):
            return f"{path}: page {index + 1}: {NO_TEXT}"
        if has_pictures(page, self.options):
            return f"{path}: page {index + 1}: {SCANNED_PAGE}"
        return None


def _roles(value: str, parser: argparse.ArgumentParser) -> frozenset[str]:
    """The roles named by ``--drop page-header,footnote``."""
    names = [normalize_label_name(name) for name in value.split(",") if name.strip()]
    for name in names:
        if name not in ROLES:
            parser.error(f"--drop: unknown role {name!r}; the roles are {', '.join(ROLES)}")
    return frozenset(names)


def command(args: argparse.Namespace, parser: argparse.ArgumentParser) -> int:
    """Runs ``quorlex text``; returns the exit status."""
    check_jobs(args, parser)
    reading = Reading.from_args(args, parser)
    drop = frozenset() if args.drop is None else _roles(args.drop, parser)
    setup_logging(args.log_level)
    options = engine_options(args, parser)
    job = TextJob(reading, options, drop, args.format, args.keep_lines)
    return run(job, args, Reporter(sys.stderr), keep_going=args.keep_going)


def add_parser(commands: Any) -> None:
    """Adds ``text`` to the ``quorlex`` command's subcommands."""
    text = commands.add_parser(
        "text", help="print the text of every page in reading order",
        description="Print the text of every page of layout files whose boxes carry \"text\" (PDF; PAGE-XML, ALTO "
        "and hOCR files; quorlex JSON) "
        "in reading order: the lines of a block joined into a paragraph, a blank line between blocks, a form "
        "feed between pages. A page without text is an empty page (a scan, which shows only images, or a page of an "
        "OCR file gets a note on stderr).",
    )
    text.add_argument("paths", nargs="+", metavar="FILE", help="layout file, or directory searched recursively")
    text.add_argument("-o", "--output", metavar="OUT", help="write the text here (atomically) instead of stdout")
    text.add_argument("--format", choices=TEXT_FORMATS, default="text",
                      help="text (the default), or jsonl: one JSON line per page with its blocks "
                      "(ids, bbox, role, text) in reading order")
    text.add_argument("--keep-lines", action="store_true",
                      help="write each line of a block on a line of its own, as the file gives it, instead of "
                      "joining the lines into a paragraph")
    add_pages_option(text)
    text.add_argument("--drop", metavar="ROLE,...",
                      help="leave out the boxes of these roles, for example page-header,page-footer,page-number,"
                      "footnote")
    text.add_argument("--jobs", type=int, metavar="N", help="worker processes (default: 1 per CPU for many pages)")
    text.add_argument("--keep-going", action="store_true",
                      help="when some files or pages fail, still write the others (also to -o) and exit with 1")
    add_common(text)
    text.set_defaults(run=command, command_parser=text)
