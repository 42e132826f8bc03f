"""``quorlex draw``: a picture of one page with its reading order (SVG or PNG).

With ``--compare`` the page is drawn once per engine, side by side. A page
of a PDF is drawn over its rendering by PDFium, and a page of an ALTO, hOCR
or PAGE-XML file over the image it names, where that is found (unless
``--no-background``), so the order can be checked against what a reader sees. Pages of more than
``--max-boxes`` boxes are refused in one line: past some thousands of boxes
the picture reaches its size cap and the numbers shrink below legibility,
while drawing takes tens of seconds, so such a picture helps nobody unless
asked for. When it is asked for, a progress bar on a terminal shows the
drawing's stages once it has taken a second.
"""

from __future__ import annotations

import argparse
import dataclasses
import functools
import os
import sys
from collections.abc import Callable, Sequence
from typing import Any

from .._batch import order_page
from .._draw import NUMBERINGS, page_png, page_svg
from .._draw_pdf import RenderingError, render_page
from .._draw_scan import ScanProblem, image_name, scan_background, scan_file
from ..formats import LAYOUT_SUFFIXES, LayoutError
from ..formats.pdf import is_pdf
from .options import PAGE_ERRORS, add_common, default_engine, engine_names, engine_options, for_engine, setup_logging
from .options import unknown_labels
from .pages import PageNumbers, Reading, numbered, page_problem
from .reporting import EXIT_FAILED, EXIT_OK, Reporter, write_whole

#: The engines that a bare ``quorlex draw --compare`` puts side by side.
COMPARED_ENGINES = ("auto", "reference")

#: The most boxes a page may have to be drawn, unless ``--max-boxes`` says otherwise. At this
#: count the numbers of a one-panel picture are about 5 pixels high; drawing takes some seconds.
MAX_BOXES = 10_000


def _too_many_boxes(path: str, number: int, boxes: int, limit: int) -> str:
    return f"{path}: page {number} has {boxes:,} boxes; drawing is limited to {limit:,} (--max-boxes raises it)"


def _is_pdf(path: str) -> bool:
    # As the readers decide: by the suffix, or by the content for a name without a known one.
    suffix = os.path.splitext(path)[1].lower()
    if suffix in LAYOUT_SUFFIXES:
        return suffix == ".pdf"
    with open(path, "rb") as file:
        return is_pdf(file.read(1024))


def compared_engines(value: str) -> list[str]:
    """The engines named by ``--compare A,B,...``; raises ValueError with the message for the user.

    A value that names a file (the FILE that ``--compare`` took when it came
    first) is told as such, with a hint to put FILE first.
    """
    known = engine_names()
    names = [name.strip() for name in value.split(",")]
    for name in names:
        if name not in known:
            if os.path.exists(value) or "." in name or os.sep in name:
                raise ValueError(f"--compare: expected engine names ({', '.join(known)}), got the file name "
                                 f"{value!r}; put FILE before --compare")
            what = "an empty engine name" if not name else f"unknown engine {name!r}"
            raise ValueError(f"--compare: {what} (engines: {', '.join(known)})")
        if names.count(name) > 1:
            raise ValueError(f"--compare: engine {name!r} named twice")
    return names


class _CompareAction(argparse.Action):
    """Checks ``--compare`` as it is read: a FILE that it took is told before FILE is missed."""

    def __call__(self, parser: argparse.ArgumentParser, namespace: argparse.Namespace,
                 values: str | Sequence[Any] | None, option_string: str | None = None) -> None:
        try:
            setattr(namespace, self.dest, compared_engines(str(values)))
        except ValueError as exc:
            parser.error(str(exc))


def _positive(text: str) -> int:
    # --max-boxes: a whole number from 1
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"expected a whole number, got {text!r}") from None
    if value < 1:
        raise argparse.ArgumentTypeError(f"expected a number from 1, got {text!r}")
    return value


def _page_number(args: argparse.Namespace, parser: argparse.ArgumentParser, reading: Reading) -> int:
    # The one page that --pages (or --page) picks, from 1; page 1 by default.
    if reading.pages is None:
        return 1
    number = reading.pages.single()
    if number is None:
        parser.error(f"--pages: draw shows one page, got {args.pages!r}")
    return number


def _scan(path: str, index: int, page: dict[str, Any], reporter: Reporter) -> Callable[[float], bytes] | None:
    """The background of a page of an OCR file: the image it names where that is found, else None.

    An image that is found but cannot be read is told (and the page drawn on white).
    """
    if page.get("width") is None or page.get("height") is None:
        return None  # no frame to put an image in
    try:
        name = image_name(path, index)
    except OSError:
        return None
    if not name:
        return None
    image = scan_file(path, name)
    if image is None:  # files often name images that do not travel with them: drawn on white, as other files
        return None
    try:
        return scan_background(image, float(page["width"]), float(page["height"]))
    except ScanProblem as exc:
        reporter.note(f"{image}: {exc}: drawn without it")
        return None


def command(args: argparse.Namespace, parser: argparse.ArgumentParser) -> int:
    """Runs ``quorlex draw``; returns the exit status."""
    suffix = os.path.splitext(args.output)[1].lower()
    if suffix not in (".svg", ".png"):
        parser.error(f"-o: the picture's name must end in .svg or .png, got {args.output!r}")
    reading = Reading.from_args(args, parser)
    number = _page_number(args, parser, reading)
    reading = dataclasses.replace(reading, pages=PageNumbers.one(number))
    setup_logging(args.log_level)
    options = engine_options(args, parser, all_engines=args.compare is not None)
    reporter = Reporter(sys.stderr)
    found = None
    for entry in reading.entries(args.file):
        if isinstance(entry, LayoutError):
            reporter.problem(numbered(entry))
            return EXIT_FAILED
        found = entry[1]
        break
    if found is None:  # the reading says which pages are missing and how many the file has: not met
        reporter.problem(f"{args.file}: no page {number}")
        return EXIT_FAILED
    if len(found["boxes"]) > args.max_boxes:
        reporter.problem(_too_many_boxes(args.file, number, len(found["boxes"]), args.max_boxes))
        return EXIT_FAILED
    engines = args.compare or [options.get("engine", default_engine())]
    try:
        panels = [(f"{os.path.basename(args.file)} \u00b7 page {number} \u00b7 {name}",
                   order_page(found, for_engine(options, name))) for name in engines]
    except PAGE_ERRORS as exc:
        reporter.problem(page_problem(args.file, exc, number - 1))
        return EXIT_FAILED
    reporter.unknown_labels([(name, args.file) for name in unknown_labels(found, options)])
    background: Callable[[float], bytes] | None = None
    if args.background and _is_pdf(args.file):
        background = functools.partial(render_page, args.file, number - 1, reading.password)
    elif args.background:
        background = _scan(args.file, number - 1, found, reporter)

    picture = page_png if suffix == ".png" else page_svg
    try:
        drawn = picture(found, panels, number=args.number, label_map=options.get("label_map"), background=background,
                        progress=sys.stderr if sys.stderr.isatty() else None)
    except RenderingError as exc:
        reporter.problem(page_problem(args.file, exc, number - 1))
        return EXIT_FAILED
    except RuntimeError as exc:  # PNG output without CairoSVG
        reporter.problem(f"{args.output}: {exc}")
        return EXIT_FAILED
    content = drawn.encode("utf-8") if isinstance(drawn, str) else drawn
    return EXIT_OK if write_whole(args.output, content, reporter) else EXIT_FAILED


def add_parser(commands: Any) -> None:
    """Adds ``draw`` to the ``quorlex`` command's subcommands."""
    draw = commands.add_parser(
        "draw", help="draw a page with its reading order (SVG or PNG)",
        description="Draw one page: boxes in their labels' colours (as --label-map reads the labels), numbered "
        "in reading order, joined by arrows.",
    )
    draw.add_argument("file", metavar="FILE", help="layout file (quorlex JSON or JSON Lines, COCO, PAGE-XML, PDF)")
    draw.add_argument("-o", "--output", metavar="OUT", required=True, help="picture to write, .svg or .png")
    draw.add_argument("--pages", "--page", metavar="N", help="which page of the file, numbered from 1 (default 1)")
    draw.add_argument(
        "--compare", nargs="?", const=",".join(COMPARED_ENGINES), metavar="ENGINES", action=_CompareAction,
        help="draw the page once per engine, side by side: a comma-separated list of engine names such as "
        f"auto,reference,density (alone: {','.join(COMPARED_ENGINES)}); put FILE before it",
    )
    draw.add_argument("--number", choices=NUMBERINGS, default="positions",
                      help="what the badges show: each box's reading position (the default) or its id")
    draw.add_argument("--no-background", dest="background", action="store_false",
                      help="draw the boxes on white, without the PDF page as PDFium renders it, or the image that "
                      "an OCR file's page names, under them")
    draw.add_argument("--max-boxes", metavar="N", type=_positive, default=MAX_BOXES,
                      help=f"refuse pages of more than N boxes (default {MAX_BOXES:,}): past some thousands the "
                      "numbers become too small to read and drawing takes long")
    add_common(draw)
    draw.set_defaults(run=command, command_parser=draw)
