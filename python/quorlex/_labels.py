"""Class names of layout detectors and formats, mapped to `SemanticLabel`.

Names are matched case-insensitively, with ``_`` and spaces read as ``-``
(so ``"Section-header"``, ``"section_header"`` and ``"SECTION HEADER"`` are
one name). The table covers the class sets of these models and formats:

- DocLayNet's 11 classes, and the 17 of detectors that extend them
  (``Code``, ``Form``, ``Key-Value Region``, ``Document Index``,
  ``Checkbox-Selected``, ``Checkbox-Unselected``);
- PubLayNet's 5;
- the PAGE-XML region elements, ``TextRegion/@type`` and
  ``GraphicRegion/@type`` values;
- ALTO's block elements (``TextBlock``, ``Illustration``,
  ``GraphicalElement``, ``ComposedBlock``), lines and words (``TextLine``,
  ``String``), and the ``TYPE`` values and tag labels that producers write
  (``Advertisement``, ``pagenumber``, ...), SegmOnto's zones and lines among
  them (``MainZone``, ``MarginTextZone``, ``DefaultLine``, ...);
- hOCR's classes (``ocr_carea``, ``ocr_par``, ``ocr_line``, ``ocrx_word``,
  ``ocr_header``, ``ocr_caption``, ``ocr_separator``, ``ocr_photo``, ...);
- lines of text (``TextLine``, ``ocr_line``, ``line``), as OCR and the
  package's PDF reader give them;
- OmniDocBench-style layout JSON category names;
- DocLayout-YOLO's 10 (DocStructBench: ``plain text``,
  ``isolate_formula``, ``formula_caption``, ...);
- PP-DocLayout's 23 (``doc_title``, ``paragraph_title``, ``abstract``,
  ``content``, ``reference``, ``aside_text``, ``algorithm``, ``seal``,
  ``header_image``, ``footer_image``, ``number``, ``formula_number``, ...);
- extras that other detectors use (``image``, ``chart``, ``stamp``,
  ``logo``, ``signature``, ``handwriting``, ``Table-of-contents``, ...);
- the entities of forms (FUNSD-style ``question``, ``answer``, and
  ``key``, ``value``);
- the role names themselves (``separator``, ``heading``, ...: `ROLES`);
- the variant names of `SemanticLabel` themselves.

``order(..., label_map=...)`` adds names or overrides these; a name that
neither knows is an error unless ``unknown_labels="text"`` reads it as a
paragraph (the command line does so, with one warning per name).

How the names are grouped, and why:

``Regular``
    all text, headings included: titles, section headers, paragraphs, lines, list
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

Labels matter to the reference engine, which reads the `SemanticLabel`, and
to the automatic ordering, which reads the role (a picture, a heading, a line
of text, ...). The density engine ignores them.
"""

from __future__ import annotations

import sys
from array import array
from collections.abc import Mapping, Sequence
from types import MappingProxyType
from typing import TYPE_CHECKING, cast

from _quorlex_core import SemanticLabel

if TYPE_CHECKING:  # NumPy is imported where arrays are made, not with the package
    import numpy as np
    import numpy.typing as npt

__all__ = ["LABEL_NAMES", "LABEL_ROLES", "ROLES", "ROLE_LABELS", "VARIANTS", "normalize_label_name",
           "box_roles_of", "engine_role_bytes", "packed_role_label_codes", "role_label_code_bytes", "labels_of",
           "roles_of", "unknown_label_names"]

#: The roles of boxes on a page, as the automatic ordering reads them. The
#: number of a role is its index here.
ROLES: tuple[str, ...] = (
    "paragraph", "title", "heading", "list-item", "caption", "picture", "table", "formula",
    "page-header", "page-footer", "page-number", "footnote", "separator", "line", "key", "value", "watermark",
)

_VISION = SemanticLabel.Vision
_TEXT = SemanticLabel.Regular

#: The `SemanticLabel` a role gives the core engines: pictures, tables,
#: formulas, separators and watermarks are ``Vision``, all other text is
#: ``Regular``.
ROLE_LABELS: Mapping[str, SemanticLabel] = MappingProxyType({
    role: _VISION if role in ("picture", "table", "formula", "separator", "watermark") else _TEXT for role in ROLES
})

# The role number the automatic ordering reads for each role number. The
# engine knows the roles up to "value"; a watermark is read as a separator
# is: set aside where it crosses the text (it steers nothing there) and read
# after all other boxes (see "Watermarks" in docs/labels.md).
_WATERMARK = ROLES.index("watermark")
_ENGINE_ROLES = bytes([ROLES.index("separator") if k == _WATERMARK else k for k in range(len(ROLES))])

#: The role of each variant of `SemanticLabel`, for names mapped to one.
_VARIANT_ROLES = {
    SemanticLabel.CrossLayout: "paragraph",
    SemanticLabel.HorizontalTitle: "heading",
    SemanticLabel.VerticalTitle: "heading",
    SemanticLabel.Vision: "picture",
    SemanticLabel.Regular: "paragraph",
}

# (names, role, label): names are written as the sources write them and
# normalised when the table is built; the label is the role's unless given.
_GROUPS: tuple[tuple[tuple[str, ...], str, SemanticLabel | None], ...] = (
    # DocLayNet
    (("Title",), "title", None),
    (("Section-header",), "heading", None),
    (("Text",), "paragraph", None),
    (("List-item",), "list-item", None),
    (("Caption",), "caption", None),
    (("Footnote",), "footnote", None),
    (("Page-header",), "page-header", None),
    (("Page-footer",), "page-footer", None),
    (("Picture",), "picture", None),
    (("Table",), "table", None),
    (("Formula",), "formula", None),
    # PubLayNet ("title" and "table" as above)
    (("text",), "paragraph", None),
    (("list",), "list-item", None),
    (("figure",), "picture", None),
    # PAGE-XML region elements
    (("TextRegion", "UnknownRegion", "CustomRegion"), "paragraph", None),
    (
        (
            "ImageRegion", "LineDrawingRegion", "GraphicRegion", "ChartRegion", "MapRegion", "ChemRegion",
            "MusicRegion", "AdvertRegion", "NoiseRegion",
        ),
        "picture",
        None,
    ),
    (("TableRegion",), "table", None),
    (("MathsRegion",), "formula", None),
    (("SeparatorRegion",), "separator", None),
    # One line of text, as OCR and PDF text layers give them (PAGE-XML and
    # ALTO TextLine, hOCR ocr_line, quorlex's PDF reader): read as a
    # paragraph is, and chained into the blocks the lines stack into
    (("TextLine", "text-line", "line", "ocr_line"), "line", None),
    # PAGE-XML TextRegion/@type: a marginal note is a note beside the text,
    # and a note is what the footnote role is (the engine has no other); a
    # credit (of a photograph) goes with the picture as its caption does
    (("paragraph", "drop-capital", "floating", "endnote", "other"), "paragraph", None),
    (("marginalia",), "footnote", None),
    (("heading",), "heading", None),
    (("caption", "credit"), "caption", None),
    (("header",), "page-header", None),
    (("footer", "signature-mark", "catch-word"), "page-footer", None),
    (("page-number",), "page-number", None),
    (("footnote", "footnote-continued"), "footnote", None),
    (("TOC-entry", "list-label"), "list-item", None),
    # PAGE-XML GraphicRegion/@type ("logo", "stamp", "signature" as in the
    # extras below)
    (("letterhead", "decoration", "frame", "handwritten-annotation", "barcode", "paper-grow", "punch-hole"), "picture",
     None),
    # ALTO block elements (TextLine as above): a ComposedBlock (a group of
    # blocks: an article, a table, an advertisement) reads as text unless
    # its TYPE says more; a GraphicalElement is, as the format defines it, a
    # line or frame drawn between blocks; a String is one word
    (("TextBlock", "ComposedBlock", "String"), "paragraph", None),
    (("Illustration",), "picture", None),
    (("GraphicalElement",), "separator", None),
    # ALTO TYPE values and tag labels that producers write ("Table",
    # "Picture", "heading", "caption", "footnote", ... as elsewhere here)
    (("Article",), "paragraph", None),
    (("Advertisement", "Map", "Drawing"), "picture", None),
    (("pagenumber",), "page-number", None),
    # SegmOnto, the zones and lines that eScriptorium and Kraken write as
    # ALTO tags: a manuscript's main text, its marginal notes (as PAGE-XML's
    # marginalia), numbering, running title and quire marks (as a catch-word)
    (("MainZone", "DropCapitalZone", "CustomZone"), "paragraph", None),
    (("MarginTextZone",), "footnote", None),
    (("NumberingZone",), "page-number", None),
    (("RunningTitleZone",), "page-header", None),
    (("QuireMarksZone",), "page-footer", None),
    (("TitlePageZone",), "title", None),
    (("GraphicZone", "DecorationZone", "StampZone", "SealZone", "MusicZone", "DigitizationArtefactZone", "MusicLine"),
     "picture", None),
    (("TableZone",), "table", None),
    (("DefaultLine", "DropCapitalLine", "InterlinearLine", "CustomLine"), "line", None),
    (("HeadingLine",), "heading", None),
    # hOCR classes: content areas, paragraphs, words and other text read as
    # text; floats are pictures, tables or displayed formulas. Tesseract
    # writes each line as ocr_line, ocr_caption, or by where its block
    # stands in the columns it found: ocr_header for a block across
    # columns, ocr_textfloat for one outside them. Those two are lines of
    # text like any other (on typeset pages nearly every one is body text:
    # a column that its analysis took for two columns is all ocr_header),
    # chained into blocks as lines are, not headings or blocks of their own
    (
        (
            "ocr_page", "ocr_carea", "ocr_column", "ocr_par", "ocr_blockquote", "ocr_abstract", "ocr_author",
            "ocr_dropcap", "ocrx_block", "ocrx_word",
        ),
        "paragraph",
        None,
    ),
    (("ocrx_line", "ocr_header", "ocr_textfloat"), "line", None),
    (("ocr_title",), "title", None),
    (("ocr_caption",), "caption", None),
    (("ocr_footer",), "page-footer", None),
    (("ocr_pageno",), "page-number", None),
    (("ocr_separator",), "separator", None),
    (("ocr_float", "ocr_image", "ocr_photo", "ocr_linedrawing", "ocr_noise"), "picture", None),
    (("ocr_table",), "table", None),
    (("ocr_display", "ocr_math"), "formula", None),
    # OmniDocBench-style category names ("title", "figure", "table", "header",
    # "footer" as above)
    (("text_block", "abandon"), "paragraph", None),
    (("figure_caption", "figure_footnote", "table_caption", "table_footnote", "equation_caption"), "caption", None),
    (("equation_isolated",), "formula", None),
    (("page_number",), "page-number", None),
    (("page_footnote",), "footnote", None),
    # ...and the later ones of code listings ("reference" as in PP-DocLayout)
    (("code_txt",), "paragraph", None),
    (("code_txt_caption",), "caption", None),
    # DocLayNet's classes as extended to 17 by detectors trained on DocLayNet
    # and later data (the 11 above and these six): code listings and
    # key-value regions are read as text, a form as one block like a table,
    # a document index as a list, check boxes as pictures
    (("Code", "Key-Value Region"), "paragraph", None),
    (("Form",), "table", None),
    (("Document Index",), "list-item", None),
    (("Checkbox-Selected", "Checkbox-Unselected"), "picture", None),
    # DocLayout-YOLO's classes (DocStructBench: "title", "figure", "table",
    # "figure_caption", "table_caption", "table_footnote" and "abandon" as
    # in the OmniDocBench-style names)
    (("plain text",), "paragraph", None),
    (("isolate_formula",), "formula", None),
    (("formula_caption",), "caption", None),
    # PP-DocLayout's classes ("text", "image", "formula", "table", "chart",
    # "footnote", "header", "footer" as above): "content" is a table of
    # contents, "number" a page number, "seal" a stamp; an image in the page
    # header or footer belongs to it; an equation's number to the equation
    (("doc_title",), "title", None),
    (("paragraph_title",), "heading", None),
    (("abstract", "reference", "aside_text", "algorithm"), "paragraph", None),
    (("content",), "list-item", None),
    (("figure_title", "table_title", "chart_title"), "caption", None),
    (("formula_number",), "formula", None),
    (("seal",), "picture", None),
    (("header_image",), "page-header", None),
    (("footer_image",), "page-footer", None),
    (("number",), "page-number", None),
    # Extras: names other detectors use
    (("image", "picture", "chart", "diagram", "photo", "graphic", "stamp", "logo", "signature"), "picture", None),
    (("handwriting",), "paragraph", None),
    (("Table-of-contents",), "list-item", None),
    (("formula", "equation"), "formula", None),
    (("section", "subtitle", "section-title"), "heading", None),
    (("headline",), "title", None),
    # The fields of forms, as form-understanding models label their
    # segments (FUNSD-style entities, key-value extraction): a key (a
    # question) is read right before its value (an answer). FUNSD's
    # "other" is a paragraph as above; its "header" (the heading of a
    # section of the form) is not in the table, where "header" is a page
    # header: map it with label_map={"header": "heading"}
    (("question", "key", "form-key", "kv-key"), "key", None),
    (("answer", "value", "form-value", "kv-value"), "value", None),
    # The role names themselves (the others are names above already)
    (("separator",), "separator", None),
    (("watermark",), "watermark", None),
    # The variant names themselves
    (("CrossLayout", "cross-layout"), "paragraph", SemanticLabel.CrossLayout),
    (("HorizontalTitle", "horizontal-title"), "heading", SemanticLabel.HorizontalTitle),
    (("VerticalTitle", "vertical-title"), "heading", SemanticLabel.VerticalTitle),
    (("Vision",), "picture", _VISION),
    (("Regular",), "paragraph", _TEXT),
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


_Entry = tuple[str, SemanticLabel]


def _build_table() -> dict[str, _Entry]:
    table: dict[str, _Entry] = {}
    for names, role, label in _GROUPS:
        entry = (role, ROLE_LABELS[role] if label is None else label)
        for name in names:
            key = normalize_label_name(name)
            previous = table.setdefault(key, entry)
            if previous != entry:
                raise AssertionError(f"label name {name!r} mapped twice")
    return dict(sorted(table.items()))


_ENTRIES = _build_table()

#: Read-only mapping of every known label name (normalised) to its label.
LABEL_NAMES: Mapping[str, SemanticLabel] = MappingProxyType({name: e[1] for name, e in _ENTRIES.items()})
#: Read-only mapping of every known label name (normalised) to its role.
LABEL_ROLES: Mapping[str, str] = MappingProxyType({name: e[0] for name, e in _ENTRIES.items()})

#: The label variants, indexed by their number.
VARIANTS = (
    SemanticLabel.CrossLayout,
    SemanticLabel.HorizontalTitle,
    SemanticLabel.VerticalTitle,
    SemanticLabel.Vision,
    SemanticLabel.Regular,
)

_ROLE_NUMBER = {role: k for k, role in enumerate(ROLES)}


def _code(role: str, label: SemanticLabel) -> int:
    """One box's role and label as one number: the role's number times 8 plus the label's."""
    return _ROLE_NUMBER[role] << 3 | int(label)


#: The code of a name the table does not know, read as text.
_UNKNOWN_AS_TEXT = _code("paragraph", _TEXT)


def _lookup_table(entries: Mapping[str, _Entry]) -> dict[object, int]:
    """Code by `SemanticLabel` object, by normalised name and by the spellings
    of the sources, so that most items are found in one look-up."""
    table: dict[object, int] = {label: _code(_VARIANT_ROLES[label], label) for label in VARIANTS}
    for key, (role, label) in entries.items():
        table[key] = _code(role, label)
    for group, _, _ in _GROUPS:
        for name in group:
            key = normalize_label_name(name)
            if key in entries:
                table[name] = table[key]
    return table


_TABLE = _lookup_table(_ENTRIES)
# Spellings met that the table does not hold, with their code; bounded.
_SEEN: dict[str, int] = {}
_SEEN_LIMIT = 4096

LabelTarget = SemanticLabel | str


def _map_entry(key: str, value: object) -> _Entry:
    """What `label_map[key]` makes of a name: a `SemanticLabel`, a role, or a known name."""
    if type(value) is SemanticLabel:
        return (_VARIANT_ROLES[value], value)
    if isinstance(value, str):
        name = normalize_label_name(value)
        if name in _ROLE_NUMBER:
            return (name, ROLE_LABELS[name])
        if name in _ENTRIES:
            return _ENTRIES[name]
        raise ValueError(
            f"label_map[{key!r}] is neither a role nor a known label name: {value!r}; "
            f"the roles are {', '.join(ROLES)}"
        )
    raise TypeError(f"label_map[{key!r}] is not a SemanticLabel, a role or a label name: {value!r}")


def _merged_table(label_map: Mapping[str, LabelTarget] | None) -> dict[object, int]:
    if label_map is None:
        return _TABLE
    if not isinstance(label_map, Mapping):
        raise TypeError(
            f"label_map must be a mapping of names to a SemanticLabel, a role or a label name, "
            f"not {type(label_map).__name__}"
        )
    entries = dict(_ENTRIES)
    for key, value in label_map.items():
        if not isinstance(key, str):
            raise TypeError(f"label_map key {key!r} is not a str")
        entries[normalize_label_name(key)] = _map_entry(key, value)
    table = _lookup_table(entries)
    for key in label_map:  # the caller's own spellings beat the sources'
        table[key] = table[normalize_label_name(key)]
    return table


def _code_of(item: object, index: int, table: dict[object, int], item_name: str, allow_none: bool,
             unknown_as_text: bool) -> int:
    """The code of one item, by way of its normalised name if need be."""
    if type(item) is SemanticLabel:
        return table[item]
    if item is None and allow_none:
        return _UNKNOWN_AS_TEXT
    if not isinstance(item, str):
        raise TypeError(f"{item_name.format(index)} is neither a SemanticLabel nor a label name: {item!r}")
    code = table.get(item)
    if code is None and table is _TABLE:
        code = _SEEN.get(item)
    if code is None:
        code = table.get(normalize_label_name(item))
        if code is None:
            if unknown_as_text:
                return _UNKNOWN_AS_TEXT
            raise ValueError(
                f"{item_name.format(index)} is an unknown label name: {item!r}; the known names are "
                "listed in quorlex.LABEL_NAMES (add your own with label_map=, or read unknown names "
                "as text with unknown_labels=\"text\")"
            )
        if table is _TABLE and len(_SEEN) < _SEEN_LIMIT:
            _SEEN[item] = code
    return code


def unknown_label_names(labels: Sequence[object], label_map: Mapping[str, LabelTarget] | None = None) -> set[str]:
    """The names among `labels` that neither the table nor `label_map` knows."""
    table = _merged_table(label_map)
    return {
        item for item in set(labels)
        if isinstance(item, str) and item not in table and normalize_label_name(item) not in table
    }


def packed_role_label_codes(
    labels: object,
    count: int,
    label_map: Mapping[str, LabelTarget] | None = None,
    *,
    item_name: str = "labels[{}]",
    unknown_labels: str = "error",
) -> npt.NDArray[np.uint8]:
    """Return the role and the label of each box packed in one number: role number * 8 + label number.

    ``codes & 7`` are the labels (see `labels_of`) and ``codes >> 3`` the
    roles (indices into `ROLES`, see `roles_of`).

    Parameters
    ----------
    labels : sequence of SemanticLabel or str, or None
        One label per box; ``None`` means every box is a ``Regular`` paragraph.
    count : int
        The number of boxes.
    label_map : mapping of str to SemanticLabel or str, optional
        Names added to (or overriding) `LABEL_NAMES`, each mapped to a
        `SemanticLabel`, a role (see `ROLES`) or a name the table knows.
    item_name : str, optional
        How messages name the item at an index; ``None`` items are allowed
        (and read as ``Regular`` paragraphs) unless this is the default
        ``"labels[{}]"``.
    unknown_labels : {"error", "text"}
        What a name the table does not know is: an error, or a paragraph
        (``Regular``).

    Returns
    -------
    numpy.ndarray
        ``uint8`` array of length `count`.

    Raises
    ------
    TypeError
        `labels` is no sequence, or an item is neither a `SemanticLabel` nor a str.
    ValueError
        `labels` has another length than the boxes, a name is unknown, or
        `unknown_labels` is neither value.

    Examples
    --------
    >>> codes = packed_role_label_codes(["Title", "Picture"], 2)
    >>> [ROLES[r] for r in roles_of(codes).tolist()], [VARIANTS[k] for k in labels_of(codes).tolist()]
    (['title', 'picture'], [SemanticLabel.Regular, SemanticLabel.Vision])
    """
    import numpy as np

    return np.frombuffer(role_label_code_bytes(labels, count, label_map, item_name=item_name,
                                               unknown_labels=unknown_labels), dtype=np.uint8)


def role_label_code_bytes(
    labels: object,
    count: int,
    label_map: Mapping[str, LabelTarget] | None = None,
    *,
    item_name: str = "labels[{}]",
    unknown_labels: str = "error",
) -> array[int]:
    """The codes of :func:`packed_role_label_codes` as a byte array (``array("B")``), without NumPy."""
    if unknown_labels not in ("error", "text"):
        raise ValueError(f"unknown_labels must be 'error' or 'text', not {unknown_labels!r}")
    table = _merged_table(label_map)
    if labels is None:
        return array("B", bytes([_UNKNOWN_AS_TEXT]) * count)
    numpy = sys.modules.get("numpy")  # an array of labels can only be there if NumPy is
    if type(labels) not in (list, tuple) and (
        isinstance(labels, (str, bytes))
        or not (isinstance(labels, Sequence) or (numpy is not None and isinstance(labels, numpy.ndarray)))
    ):
        raise TypeError(f"labels must be a sequence of labels or label names, not {type(labels).__name__}")
    labels = cast("Sequence[object]", labels)
    if len(labels) != count:
        raise ValueError(f"labels has {len(labels)} items but boxes has {count}")
    try:
        codes = [table[item] for item in labels]
    except (KeyError, TypeError):
        allow_none = item_name != "labels[{}]"
        as_text = unknown_labels == "text"
        codes = [_code_of(item, index, table, item_name, allow_none, as_text) for index, item in enumerate(labels)]
    return array("B", codes)


def labels_of(codes: npt.NDArray[np.uint8]) -> npt.NDArray[np.uint8]:
    """The label numbers (indices into `VARIANTS`) of codes from `packed_role_label_codes`."""
    import numpy as np

    return np.bitwise_and(codes, np.uint8(7))


def roles_of(codes: npt.NDArray[np.uint8]) -> npt.NDArray[np.uint8]:
    """The role numbers (indices into `ROLES`) of codes from `packed_role_label_codes`, as the
    automatic ordering reads them (a watermark as a separator; `box_roles_of` gives every role)."""
    import numpy as np

    roles = np.right_shift(codes, np.uint8(3))
    if roles.size and int(roles.max()) >= _WATERMARK:
        return np.frombuffer(_ENGINE_ROLES, dtype=np.uint8)[roles]
    return roles


def engine_role_bytes(codes: array[int]) -> array[int]:
    """The role numbers of the codes of `role_label_code_bytes`, as the automatic ordering reads them."""
    return array("B", [_ENGINE_ROLES[code >> 3] for code in codes])


def box_roles_of(codes: npt.NDArray[np.uint8]) -> npt.NDArray[np.uint8]:
    """The role numbers (indices into `ROLES`) of codes from `packed_role_label_codes`, watermarks included."""
    import numpy as np

    return np.right_shift(codes, np.uint8(3))
