"""Generated pages whose reading order is known.

Every page comes from a family (articles of one to four columns,
newspapers, books, reports, forms, tables of cells, slides, and scan-like,
right-to-left and vertical versions of some of them; handwritten
right-to-left lines, pages with tables given as cells, columns of aligned
blocks, vertical books with commentary, forms of label-value pairs, a
paper given line by line, and a newspaper with printed rules) and a seed;
the same family and seed always give the same page. A page is a dict in the
package's JSON page format with an ``"order"`` field per box that ranks the
boxes in reading order (boxes are listed shuffled), plus ``"family"`` and
``"direction"`` (``"ltr"``, ``"rtl"`` or ``"ttb"``); boxes of some families
also name their block, column, table or row in a ``"region"`` field. Each
family's reading rules are in the docstring of the function that draws it.
Rules between columns and articles (label ``"SeparatorRegion"``) are no
part of the reading order: they rank after every other box, and the
evaluation leaves them out of its scores.

Seeds ``TUNING_SEEDS`` are the ones to develop orderings on;
``HELD_OUT_SEEDS`` are kept apart for reporting.

Examples
--------
>>> from quorlex_tools.synthetic import generate_page
>>> page = generate_page("article-2", 7)
>>> sorted(b["order"] for b in page["boxes"]) == list(range(len(page["boxes"])))
True
"""

from __future__ import annotations

import zlib
from collections.abc import Callable, Iterable, Iterator
from typing import Any

import numpy as np

from ._articles import article
from ._columns import headed_columns, separators, vertical_commentary
from ._grids import form_pairs, table_cells
from ._lines import manuscript_lines, paper_lines
from ._newspapers import newspaper
from ._page import PageBuilder
from ._single import book, form, report, slide, table
from ._variants import right_to_left, scanned, vertical

__all__ = ["BASE_FAMILIES", "FAMILIES", "HELD_OUT_SEEDS", "LINE_FAMILIES", "TUNING_SEEDS",
           "direction_of", "generate", "generate_page"]

TUNING_SEEDS = range(0, 1000)
HELD_OUT_SEEDS = range(1_000_000, 1_001_000)

_Draw = Callable[[np.random.Generator, int], PageBuilder]

BASE_FAMILIES: dict[str, _Draw] = {
    "article-1": lambda rng, seed: article(rng, seed, 1),
    "article-2": lambda rng, seed: article(rng, seed, 2),
    "article-3": lambda rng, seed: article(rng, seed, 3),
    "article-4": lambda rng, seed: article(rng, seed, 4),
    "newspaper": newspaper,
    "book": book,
    "report": report,
    "form": form,
    "table": table,
    "slide": slide,
}

# families of particular layouts, listed after the turned versions of the
# ones above (each family draws from its own generator, so adding one
# leaves every other family's pages as they were)
_PARTICULAR: dict[str, _Draw] = {
    "manuscript-lines": manuscript_lines,
    "table-cells": table_cells,
    "headed-columns": headed_columns,
    "vertical-commentary": vertical_commentary,
    "form-pairs": form_pairs,
    "paper-lines": paper_lines,
    "separators": separators,
}

#: families drawn in a direction of their own (the others are left to right
#: unless turned by a prefix)
_OWN_DIRECTION = {"manuscript-lines": "rtl", "vertical-commentary": "ttb"}

#: families whose boxes are text lines already: cutting them into lines leaves them as they are
LINE_FAMILIES: tuple[str, ...] = ("manuscript-lines", "paper-lines", "vertical-commentary")

_SCANNED = ("article-2", "article-3", "newspaper", "book", "report", "table")
_RTL = ("article-2", "newspaper", "book")
_TTB = ("book", "newspaper")

FAMILIES: tuple[str, ...] = (
    tuple(BASE_FAMILIES)
    + tuple("scan-" + f for f in _SCANNED)
    + tuple("rtl-" + f for f in _RTL)
    + tuple("ttb-" + f for f in _TTB)
    + tuple(_PARTICULAR)
)

BASE_FAMILIES.update(_PARTICULAR)


def direction_of(family: str) -> str:
    """The writing direction of a family's pages: "ltr", "rtl" or "ttb"."""
    if family in _OWN_DIRECTION:
        return _OWN_DIRECTION[family]
    prefix = family.split("-", 1)[0]
    return prefix if prefix in ("rtl", "ttb") else "ltr"


def generate_page(family: str, seed: int) -> dict[str, Any]:
    """Draw the page of ``family`` for ``seed``.

    Parameters
    ----------
    family : str
        One of :data:`FAMILIES`.
    seed : int
        Any non-negative integer.

    Returns
    -------
    dict
        ``{"source", "family", "direction", "width", "height", "boxes"}``;
        each box ``{"id", "bbox", "label", "order"}``.
    """
    if family not in FAMILIES:
        raise ValueError(f"family: unknown family {family!r}; known: {', '.join(FAMILIES)}")
    if seed < 0:
        raise ValueError(f"seed: must be non-negative, got {seed}")
    rng = np.random.default_rng([zlib.crc32(family.encode()), seed])
    base = family
    for prefix in ("scan-", "rtl-", "ttb-"):
        base = base.removeprefix(prefix)
    built = BASE_FAMILIES[base](rng, seed)
    if family.startswith("scan-"):
        built = scanned(rng, built)
    elif family.startswith("rtl-"):
        built = right_to_left(built)
    elif family.startswith("ttb-"):
        built = vertical(built)
    page = built.to_page(rng)
    page["direction"] = direction_of(family)
    return page


def generate(families: Iterable[str], seeds: Iterable[int]) -> Iterator[dict[str, Any]]:
    """Pages for every family and every seed, family by family."""
    seed_list = list(seeds)
    for family in families:
        for seed in seed_list:
            yield generate_page(family, seed)
