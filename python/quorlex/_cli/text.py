"""``quorlex text``: the text of every page in reading order.

Plain text (the lines of a block joined into a paragraph, a blank line
between blocks, a form feed between pages), or one JSON line per page with
its blocks. A page without text (a scan) writes nothing, with a note.
"""

from __future__ import annotations

import argparse
import json
import sys
from dataclasses import dataclass
from typing import Any

from .._labels import ROLES, normalize_label_name
from .._text import PAGE_BREAK, page_blocks, page_text
from .options import PAGE_ERRORS, add_common, engine_options, setup_logging
from .pages import Reading, add_pages_option, page_problem
from .reporting import Reporter
from .runner import Job, PageOutput, check_jobs, run

#: The output formats of ``quorlex text``.
TEXT_FORMATS = ("text", "jsonl")


@dataclass(frozen=True)
class TextJob(Job):
    """Finds each page's blocks in reading order; its output is their text, or its JSON line."""

    #: The roles whose boxes are left out (``--drop``).
    drop: frozenset[str]
    #: One of `TEXT_FORMATS`.
    form: str

    @property
    def separator(self) -> str:
        return PAGE_BREAK if self.form == "text" else ""

    def page(self, path: str, index: int, page: dict[str, Any]) -> PageOutput:
        try:
            blocks = page_blocks(page, self.options, self.drop)
        except PAGE_ERRORS as exc:
            return PageOutput(problem=page_problem(path, exc, index))
        if blocks is None:
            return PageOutput(note=f"{path}: page {index + 1}: no text (a scanned page?), nothing written for it")
        if self.form == "jsonl":
            line = {"source": path, "page": index + 1, "width": page.get("width"), "height": page.get("height"),
                    "blocks": blocks}
            return PageOutput(output=json.dumps(line, ensure_ascii=False) + "\n")
        return PageOutput(output=page_text(blocks) or None)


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
    return run(TextJob(reading, options, drop, args.format), args, Reporter(sys.stderr), keep_going=None)


def add_parser(commands: Any) -> None:
    """Adds ``text`` to the ``quorlex`` command's subcommands."""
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
    add_pages_option(text)
    text.add_argument("--drop", metavar="ROLE,...",
                      help="leave out the boxes of these roles, for example page-header,page-footer,page-number,"
                      "footnote")
    text.add_argument("--jobs", type=int, metavar="N", help="worker processes (default: 1 per CPU for many pages)")
    add_common(text)
    text.set_defaults(run=command, command_parser=text)
