"""Really typeset pages whose reading order is known.

Documents are generated from a seed, typeset by real engines into PDF
(pdflatex, headless Chromium, LibreOffice Writer), read back through
``quorlex.load_pages`` and written as quorlex pages whose boxes carry the
true order. Build with::

    python -m quorlex_tools.typeset build --seeds held-out --out benchmarks/data/typeset

Families (``FAMILIES``): ``latex-onecol``, ``latex-twocol`` (title, author
and abstract, across both columns in two; headings, lists, display
equations, floats in a column and across both, footnotes, a running head and
page numbers), ``html-magazine`` (two or three CSS columns, boxes, pull
quotes, tables), ``html-rtl`` (Arabic or Hebrew, ``dir="rtl"``; both with a
running head and page numbers in ``@page`` margin boxes), ``html-vertical``
(Japanese or Chinese, ``writing-mode: vertical-rl``), ``writer`` (LibreOffice
from flat ODF text: a section in one to three columns, text frames,
footnotes, header and footer) and ``writer-docx`` (LibreOffice from Office
Open XML written here: a section in one to three columns, footnotes, which
Writer sets at the foot of each column, header and footer).

How a document is known in its PDF
----------------------------------
Every paragraph starts with a marker, ``Q`` and four digits, and every word
of a document (every ideograph in Chinese and Japanese) stands in one
paragraph only; the words are made up from syllables, so no font sets them
as ligatures, and hyphenation is off. A box read from the PDF therefore
names its paragraph and its place in it; boxes with no word of the document
(rules, sum signs, bare numbers) are left out, except page numbers.

The true order (conventions)
----------------------------
The truth is the source order, read page by page, with these rules:

* A paragraph broken across columns or pages gives one block per part;
  every part names the paragraph (``"paragraph": "Q0123"``).
* Running heads come first on their page, page numbers and footers last. A
  page number is a box holding the page's number alone with nothing beyond
  it towards the page's edge (or a footer paragraph that ends with it); other
  bare numbers, such as a footnote's mark read apart from its note, are left
  out.
* Body text (title, author, abstract, headings, paragraphs, list items,
  display equations) is read in source order.
* A float (a figure's text and its caption, a table's caption and cells, a
  box, a pull quote, a text frame) is read as a whole, in source order
  inside it, just before the first body block that stands below it in its
  column (that overlaps it across the line direction); when no body block
  does, right after the last body block above it in its column (so a
  table at the foot of a column is read before the next column, where
  the source has it; a block reaching across several columns, more than
  1.5 times as wide as the float, is not in its column); when none does
  either, after all body text. So a
  float at the top of a column or page is read before the text under it,
  and one at the bottom after the text above it.
* Footnotes are read after all body text and floats of their page, before
  the page number, in source order (so where notes stand at the foot of
  each column, the first column's before the next one's).
* Inside a block, boxes are read in the paragraph's order.

Each box carries ``order`` (its rank on the page, 0..n-1: line-level
order), ``block`` (the rank of its block: block-level order), ``paragraph``
(the marker, or null for a bare page number) and ``kind`` (head, body,
float, note, foot).

Seeds: ``TUNING_SEEDS`` to develop on, ``HELD_OUT_SEEDS`` kept apart for
reporting (the committed corpus and the benchmark use held-out seeds).
"""

from __future__ import annotations

import random
from collections.abc import Callable
from dataclasses import dataclass
from pathlib import Path
from typing import Any

from . import _docx, _html, _latex, _writer
from ._pdf import read_pages
from ._render import RenderError, available, render
from ._text import Document, tokens
from ._truth import Stats, markers_found, true_page, word_index

__all__ = ["ENGINES", "FAMILIES", "HELD_OUT_SEEDS", "TUNING_SEEDS", "Built", "RenderError", "Stats", "read_pages",
           "available", "block_runs", "build"]

TUNING_SEEDS = range(0, 1000)
HELD_OUT_SEEDS = range(1_000_000, 1_001_000)


@dataclass(frozen=True)
class _Family:
    engine: str
    scripts: tuple[str, ...]
    make: Callable[[Document], str | bytes]
    vertical: bool = False
    suffix: str | None = None  # the source format, where the engine reads more than one


FAMILIES: dict[str, _Family] = {
    "latex-onecol": _Family("latex", ("latin",), lambda d: _latex.make(d, two_columns=False)),
    "latex-twocol": _Family("latex", ("latin",), lambda d: _latex.make(d, two_columns=True)),
    "html-magazine": _Family("chromium", ("latin",), lambda d: _html.make(d, "magazine")),
    "html-rtl": _Family("chromium", ("arabic", "hebrew"), lambda d: _html.make(d, "rtl")),
    "html-vertical": _Family("chromium", ("japanese", "chinese"), lambda d: _html.make(d, "vertical"), True),
    "writer": _Family("writer", ("latin",), _writer.make),
    "writer-docx": _Family("writer", ("latin",), _docx.make, suffix=".docx"),
}

#: the engine of each family
ENGINES = {name: f.engine for name, f in FAMILIES.items()}


@dataclass
class Built:
    """One built document: its pages with the true order, and its paragraphs."""

    family: str
    seed: int
    pages: list[dict[str, Any]]
    document: Document
    pdf: Path


def build(family: str, seed: int, workdir: Path, stats: Stats | None = None) -> Built:
    """Generates, typesets and reads back one document of a family."""
    fam = FAMILIES[family]
    rng = random.Random(f"{family}:{seed}")
    doc = Document(rng.choice(fam.scripts), rng)
    source = fam.make(doc)
    pdf = render(fam.engine, f"{family}-{seed}", source, workdir, suffix=fam.suffix)
    stats = stats if stats is not None else Stats()
    index = word_index(doc)
    pages: list[dict[str, Any]] = []
    for page in read_pages(pdf):
        page = dict(page, source=f"typeset/{family} seed {seed} ({doc.script}) page {len(pages) + 1}")
        # the known writing direction (the reader's guess, if any, is replaced)
        page["direction"] = "rtl" if doc.script in ("arabic", "hebrew") else "ttb" if fam.vertical else "ltr"
        pages.append(true_page(page, doc, index, stats, len(pages) + 1, vertical=fam.vertical))
    found = markers_found(pages)
    stats.missing += [f"{family} {seed} {p.marker}" for p in doc.paragraphs
                      if p.marker not in found and p.kind != "foot"]
    return Built(family, seed, pages, doc, pdf)


def block_runs(text: str, page: dict[str, Any], rtl: bool = False) -> tuple[list[int], int]:
    """The blocks a method's text of ``page`` reads, in the order it reads them.

    A word names a block when it stands in that block only on the page;
    numbers (footnote marks, page numbers, figure numbers) and words such as
    "Figure" may stand in several and name none. Blocks with no naming word
    cannot be found in any text and are not counted. Returns the runs (the
    true ranks among the counted blocks of the stretches of text from one
    block, in text order) and the number of counted blocks, as
    ``quorlex_tools.scoring.text_scores`` takes them. ``rtl``: a word may also
    come out reversed (extractors that give visual order).
    """
    blocks_of: dict[str, set[int]] = {}
    for box in page["boxes"]:
        for t in tokens(str(box.get("text", ""))):
            blocks_of.setdefault(t.lower(), set()).add(int(box["block"]))
    naming = {t: next(iter(bs)) for t, bs in blocks_of.items() if len(bs) == 1}
    rank = {b: r for r, b in enumerate(sorted(set(naming.values())))}
    runs: list[int] = []
    for t in tokens(text):
        key = t.lower()
        block = naming.get(key)
        if block is None and rtl:
            block = naming.get(key[::-1])
        if block is not None and (not runs or runs[-1] != rank[block]):
            runs.append(rank[block])
    return runs, len(rank)
