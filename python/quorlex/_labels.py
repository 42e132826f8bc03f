"""Class names of layout detectors and formats, mapped to `SemanticLabel`.

Names are matched case-insensitively, with ``_`` and spaces read as ``-``
(so ``"Section-header"``, ``"section_header"`` and ``"SECTION HEADER"`` are
one name). The table covers DocLayNet's 11 classes, PubLayNet's 5, the
PAGE-XML region elements and ``TextRegion/@type`` values, OmniDocBench-style
category names, common extras and the variant names of `SemanticLabel`
themselves. ``order(..., label_map=...)`` adds names or overrides these.

How the names are grouped, and why:

``Regular``
    all text, headings included: titles, section headers, paragraphs, list
    items, captions, footnotes, page headers, page footers and page numbers.
    The reference engine orders these by its cuts; a heading inside a column
    stays with the column, and a box that spans several others (a title
    across two columns, a running head) is taken out and put back by the
    engine's own geometric test whatever its label. On 125 scanned pages
    with an annotated reading order (municipal reports and a newspaper,
    1820-1939) this reads better than marking headings ``HorizontalTitle``,
    which takes every heading out of the cuts and puts it back by cost
    (pairwise order agreement 0.887 against 0.881 and 0.847 against 0.824
    on the two collections; better on 63 pages with headings, worse on 21). Page headers and numbers as ``CrossLayout`` gained nothing
    consistent (11 pages better, 10 worse), so they stay ``Regular``.
``Vision``
    pictures, tables, formulas and other non-text regions. The reference
    engine takes them out before cutting and puts each back before the text
    box it reads best before, so a figure does not break a column cut.
``CrossLayout``, ``HorizontalTitle``, ``VerticalTitle``
    only under their own names (``"CrossLayout"``, ``"horizontal-title"``,
    ...); map your classes to them with ``label_map=``.

The density engine ignores labels; they only matter to the reference engine.
"""

from __future__ import annotations

from array import array
from collections.abc import Mapping, Sequence
from types import MappingProxyType
from typing import cast

import numpy as np
import numpy.typing as npt

from _quorlex_core import SemanticLabel

__all__ = ["LABEL_NAMES", "VARIANTS", "normalize_label_name", "label_codes"]

_VISION = SemanticLabel.Vision
_TEXT = SemanticLabel.Regular

# (names, label); names are written as the sources write them and normalised
# when the table is built.
_GROUPS: tuple[tuple[tuple[str, ...], SemanticLabel], ...] = (
    # DocLayNet
    (("Picture", "Table", "Formula"), _VISION),
    (
        (
            "Title", "Section-header", "Text", "List-item", "Caption", "Footnote", "Page-header",
            "Page-footer",
        ),
        _TEXT,
    ),
    # PubLayNet
    (("figure", "table"), _VISION),
    (("title", "text", "list"), _TEXT),
    # PAGE-XML region elements
    (
        (
            "ImageRegion", "LineDrawingRegion", "GraphicRegion", "TableRegion", "ChartRegion",
            "MapRegion", "SeparatorRegion", "MathsRegion", "ChemRegion", "MusicRegion",
            "AdvertRegion", "NoiseRegion",
        ),
        _VISION,
    ),
    (("TextRegion", "UnknownRegion", "CustomRegion"), _TEXT),
    # PAGE-XML TextRegion/@type
    (
        (
            "paragraph", "heading", "caption", "header", "footer", "page-number", "drop-capital",
            "credit", "floating", "signature-mark", "catch-word", "marginalia", "footnote",
            "footnote-continued", "endnote", "TOC-entry", "list-label", "other",
        ),
        _TEXT,
    ),
    # OmniDocBench-style category names
    (("figure", "table", "equation_isolated"), _VISION),
    (
        (
            "title", "text_block", "figure_caption", "figure_footnote", "table_caption",
            "table_footnote", "equation_caption", "header", "footer", "page_number", "page_footnote",
            "abandon",
        ),
        _TEXT,
    ),
    # Extras
    (("image", "picture", "formula", "equation", "chart", "diagram", "photo", "graphic"), _VISION),
    (
        (
            "section", "subtitle", "headline", "section-title", "paragraph", "list-item",
            "page-header", "page-footer", "footnote",
        ),
        _TEXT,
    ),
    # The variant names themselves
    (("CrossLayout", "cross-layout"), SemanticLabel.CrossLayout),
    (("HorizontalTitle", "horizontal-title"), SemanticLabel.HorizontalTitle),
    (("VerticalTitle", "vertical-title"), SemanticLabel.VerticalTitle),
    (("Vision",), _VISION),
    (("Regular",), _TEXT),
)


def normalize_label_name(name: str) -> str:
    """Return the form in which label names are compared.

    Parameters
    ----------
    name : str
        A class name such as ``"Section-header"``.

    Returns
    -------
    str
        The name in lower case with surrounding blanks removed and ``_`` and
        spaces replaced by ``-``.

    Examples
    --------
    >>> normalize_label_name(" Page_Footer ")
    'page-footer'
    """
    return name.strip().lower().replace("_", "-").replace(" ", "-")


def _build_table() -> dict[str, SemanticLabel]:
    table: dict[str, SemanticLabel] = {}
    for names, label in _GROUPS:
        for name in names:
            key = normalize_label_name(name)
            previous = table.setdefault(key, label)
            if previous is not label:
                raise AssertionError(f"label name {name!r} mapped twice")
    return dict(sorted(table.items()))


#: Read-only mapping of every known label name (normalised) to its label.
LABEL_NAMES: Mapping[str, SemanticLabel] = MappingProxyType(_build_table())

#: The label variants, indexed by their number.
VARIANTS = (
    SemanticLabel.CrossLayout,
    SemanticLabel.HorizontalTitle,
    SemanticLabel.VerticalTitle,
    SemanticLabel.Vision,
    SemanticLabel.Regular,
)


def _lookup_table(names: Mapping[str, SemanticLabel]) -> dict[object, int]:
    """Label number by `SemanticLabel` object, by normalised name and by the
    spellings of the sources, so that most items are found in one look-up."""
    table: dict[object, int] = {label: int(label) for label in VARIANTS}
    for key, label in names.items():
        table[key] = int(label)
    for group, label in _GROUPS:
        for name in group:
            key = normalize_label_name(name)
            if key in names:
                table[name] = int(names[key])
    return table


_TABLE = _lookup_table(LABEL_NAMES)
# Spellings met that the table does not hold, with their number; bounded.
_SEEN: dict[str, int] = {}
_SEEN_LIMIT = 4096


def _merged_table(label_map: Mapping[str, SemanticLabel] | None) -> dict[object, int]:
    if label_map is None:
        return _TABLE
    if not isinstance(label_map, Mapping):
        raise TypeError(f"label_map must be a mapping of names to SemanticLabel, not {type(label_map).__name__}")
    names = dict(LABEL_NAMES)
    for key, value in label_map.items():
        if not isinstance(key, str):
            raise TypeError(f"label_map key {key!r} is not a str")
        if type(value) is not SemanticLabel:
            raise TypeError(f"label_map[{key!r}] is not a SemanticLabel: {value!r}")
        names[normalize_label_name(key)] = value
    table = _lookup_table(names)
    for key in label_map:  # the caller's own spellings beat the sources'
        table[key] = int(names[normalize_label_name(key)])
    return table


def _code_of(item: object, index: int, table: dict[object, int], item_name: str, allow_none: bool) -> int:
    """The label number of one item, by way of its normalised name if need be."""
    if type(item) is SemanticLabel:
        return table[item]
    if item is None and allow_none:
        return int(SemanticLabel.Regular)
    if not isinstance(item, str):
        raise TypeError(f"{item_name.format(index)} is neither a SemanticLabel nor a label name: {item!r}")
    code = table.get(item)
    if code is None and table is _TABLE:
        code = _SEEN.get(item)
    if code is None:
        code = table.get(normalize_label_name(item))
        if code is None:
            raise ValueError(
                f"{item_name.format(index)} is an unknown label name: {item!r}; the known names are "
                "listed in quorlex.LABEL_NAMES (add your own with label_map=)"
            )
        if table is _TABLE and len(_SEEN) < _SEEN_LIMIT:
            _SEEN[item] = code
    return code


def label_codes(
    labels: object,
    count: int,
    label_map: Mapping[str, SemanticLabel] | None = None,
    *,
    item_name: str = "labels[{}]",
) -> npt.NDArray[np.uint8]:
    """Return the label of each box as its variant number (``int`` of the label).

    Parameters
    ----------
    labels : sequence of SemanticLabel or str, or None
        One label per box; ``None`` means every box is ``Regular``.
    count : int
        The number of boxes.
    label_map : mapping of str to SemanticLabel, optional
        Names added to (or overriding) `LABEL_NAMES`.
    item_name : str, optional
        How messages name the item at an index; ``None`` items are allowed
        (and read as ``Regular``) unless this is the default ``"labels[{}]"``.

    Returns
    -------
    numpy.ndarray
        ``uint8`` array of length `count`.

    Raises
    ------
    TypeError
        `labels` is no sequence, or an item is neither a `SemanticLabel` nor a str.
    ValueError
        `labels` has another length than the boxes, or a name is unknown.
    """
    table = _merged_table(label_map)
    if labels is None:
        return np.full(count, int(SemanticLabel.Regular), dtype=np.uint8)
    if type(labels) not in (list, tuple) and (
        isinstance(labels, (str, bytes)) or not isinstance(labels, (Sequence, np.ndarray))
    ):
        raise TypeError(f"labels must be a sequence of labels or label names, not {type(labels).__name__}")
    labels = cast("Sequence[object]", labels)
    if len(labels) != count:
        raise ValueError(f"labels has {len(labels)} items but boxes has {count}")
    try:
        codes = [table[item] for item in labels]
    except (KeyError, TypeError):
        allow_none = item_name != "labels[{}]"
        codes = [_code_of(item, index, table, item_name, allow_none) for index, item in enumerate(labels)]
    return np.frombuffer(array("B", codes), dtype=np.uint8)
