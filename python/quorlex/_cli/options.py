"""The options every command takes: the engine and its settings, labels, direction, logging.

They are checked once, up front, and turned into the keyword options of
``quorlex.order``, which the commands hand on to every page.
"""

from __future__ import annotations

import argparse
import logging
import math
import sys
import warnings
from collections.abc import Sequence
from typing import Any

from .. import reset_log_cache
from ..formats import LayoutError
from ..formats.detections import Categories, DetectionOptions
from .._labels import LABEL_NAMES, ROLES, normalize_label_name, unknown_label_names
from .._order import CONFIG_ENGINES, ENGINES, config_ignored, order
from ..formats import LEVELS
from .reporting import PROG

LOG_LEVELS = ("debug", "info", "warning")
#: Where one log record goes on stderr.
LOG_FORMAT = "%(name)s %(levelname)s %(message)s"
#: The logger that the engines' records go to (and its children).
ENGINE_LOGGER = "quorlexy"

#: Problems with a file's content that ordering a page can raise (the
#: package's own messages name the argument and the offending index).
PAGE_ERRORS = (ValueError, TypeError, OverflowError)


def engine_names() -> list[str]:
    return list(ENGINES)


def default_engine() -> str:
    """The engine that ``quorlex.order`` uses when given none."""
    # its keyword-only default, read without `inspect` (slow to import)
    return str(getattr(order, "__kwdefaults__")["engine"])


def add_common(parser: argparse.ArgumentParser) -> None:
    """Adds the options that every command takes."""
    parser.add_argument(
        "--engine", metavar="NAME",
        help=f"ordering engine: {', '.join(engine_names())} (default: {default_engine()})",
    )
    parser.add_argument(
        "--direction", choices=("ltr", "rtl", "ttb"),
        help="how the pages are written: ltr (left to right), rtl (right to left), "
        "ttb (vertical lines, columns from right to left); by default a page's own \"direction\" in its "
        "file, or for a PDF the direction found from its text, else ltr",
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
        "--categories", metavar="FILE",
        help="a COCO annotation file whose categories name the classes of COCO results lists (and whose images "
        "give their pages' sizes); without it a class id is the label, for --label-map ID=LABEL",
    )
    parser.add_argument(
        "--min-score", metavar="S", type=float,
        help="leave out detections whose score is below S (default: keep all)",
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
    parser.add_argument(
        "--level", choices=LEVELS, default="region",
        help="the boxes of PAGE-XML, ALTO and hOCR files: their regions (the default), text lines or words; "
        "words are read within their lines, lines freely across the page",
    )
    parser.add_argument(
        "--within-regions", action="store_true",
        help="with --level line or word: read the lines of each region together (the regions ordered, then "
        "the lines within each), as the file groups them",
    )


def setup_logging(level: str | None) -> None:
    """Shows the engines' log records of ``level`` and above on stderr, or none.

    Also the initializer of worker processes, so their records reach stderr too.
    """
    if level is None:
        # Records are shown only on request. With no handler anywhere, logging
        # would print warnings bare on stderr through its last-resort handler.
        engines = logging.getLogger(ENGINE_LOGGER)
        if not any(isinstance(h, logging.NullHandler) for h in engines.handlers):
            engines.addHandler(logging.NullHandler())
        return
    logging.basicConfig(level=getattr(logging, level.upper()), format=LOG_FORMAT, stream=sys.stderr)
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


def detection_options(args: argparse.Namespace, parser: argparse.ArgumentParser) -> DetectionOptions:
    """How ``--categories`` and ``--min-score`` have detections read; the categories file is read once, here."""
    categories = None
    if args.categories is not None:
        try:
            categories = Categories.read(args.categories)
        except LayoutError as exc:
            parser.error(f"--categories: {exc}")
    if args.min_score is not None and not math.isfinite(args.min_score):
        parser.error(f"--min-score: expected a finite number, got {args.min_score}")
    return DetectionOptions(categories, args.min_score)


def engine_options(args: argparse.Namespace, parser: argparse.ArgumentParser, *, all_engines: bool = False,
                   ) -> dict[str, Any]:
    """The keyword options for ``quorlex.order`` (engine included), checked once up front.

    A ``--config`` that the engine ignores is told once here and left out,
    so that no page warns again (in this process or a worker); with
    ``all_engines`` (``draw --compare``) it stays, for the engines that use it.
    """
    options: dict[str, Any] = {}
    if args.engine is not None:
        options["engine"] = args.engine
    config = _config(args.config, parser)
    if config is not None:
        options["config"] = config
    label_map = _label_map(args.label_map, parser)
    if label_map is not None:
        options["label_map"] = label_map
    if args.direction:
        options["direction"] = args.direction
    if not args.strict_labels:
        options["unknown_labels"] = "text"
    engine = options.get("engine", default_engine())
    # A trial ordering checks the options as every page will; with none but a known engine and a
    # direction (argparse checks its choices) there is nothing it could reject, and it would load
    # NumPy for nothing.
    if config is not None or label_map is not None or engine not in ENGINES:
        try:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", UserWarning)  # an ignored --config is told below, once
                order([[0.0, 0.0, 1.0, 1.0]], **options)
        except (ValueError, TypeError) as exc:
            parser.error(str(exc))
    if config is not None and engine not in CONFIG_ENGINES and not all_engines:
        del options["config"]
        print(f"{PROG}: warning: --{config_ignored(engine)}", file=sys.stderr)
    return options


def for_engine(options: dict[str, Any], engine: str) -> dict[str, Any]:
    """``options`` for ``engine``: the config goes only to an engine that uses it."""
    out = {**options, "engine": engine}
    if engine not in CONFIG_ENGINES:
        out.pop("config", None)
    return out


def unknown_labels(page: dict[str, Any], options: dict[str, Any]) -> list[str]:
    """The label names of a page that are read as text because the table does not know them, sorted."""
    if options.get("unknown_labels") != "text":
        return []
    boxes = page.get("boxes")
    if not isinstance(boxes, list):
        return []
    labels = [box.get("label") for box in boxes if isinstance(box, dict)]
    return sorted(unknown_label_names(labels, options.get("label_map")))
