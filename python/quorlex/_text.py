"""`text`: the text of pages in reading order, a paragraph per block.

A page's boxes carry their text under ``"text"`` (the PDF reader gives each
line of text a box; a layout file may give any box a ``"text"``). The boxes
are ordered with their blocks (``quorlex.order(..., blocks=True)``); the
lines of a block make one paragraph, the paragraphs of a page are parted by
a blank line and the pages by a form feed.
"""

from __future__ import annotations

import bisect
import os
import re
import unicodedata
from array import array
from collections.abc import Collection, Iterable, Iterator, Mapping, Sequence
from itertools import chain
from typing import TYPE_CHECKING, Any, TypedDict

from . import _native
from ._labels import (ROLES, LabelTarget, box_roles_of, engine_role_bytes, packed_role_label_codes,
                      role_label_code_bytes)
from ._page import PlainPageParts, page_parts, plain_page_parts

if TYPE_CHECKING:  # NumPy only for pages that are not plain (see page_blocks)
    import numpy as np

__all__ = ["text", "join_lines", "page_blocks", "blocks_of", "page_text", "has_pictures", "is_xml_file", "PAGE_BREAK",
           "NO_TEXT", "TextBlock"]

#: Written between the pages of a text.
PAGE_BREAK = "\f"
#: What is told of a page of an OCR file that holds no text.
NO_TEXT = "no text: none of its boxes holds any"

#: A line ending in this is broken inside a word: the hyphen was put there
#: for the break and goes with it (U+00AD SOFT HYPHEN, the file's own mark
#: for such a hyphen).
SOFT_HYPHEN = "\u00ad"
#: The hyphens that a line breaking inside a word ends in, and that go when
#: the word is joined again (when a letter stands on both sides of the
#: break): the hyphen-minus, and the hyphen U+2010, which some producers
#: give the hyphen glyph the line break puts in.
BREAK_HYPHENS = "-\u2010"

# Scripts written without spaces between their words, by the Unicode blocks
# that hold them, as ranges of code points (first, last). A line break
# between two of their characters is no word space, so lines are joined
# there with none: Han (the CJK ideographs, their radicals and strokes),
# Hiragana, Katakana and Bopomofo, with the CJK punctuation and the
# full-width forms they are set with, and the scripts of South-East Asia
# that mark no word breaks (Thai, Lao, Myanmar, Khmer). Hangul is not
# among them: Korean puts spaces between its words, so a line break there
# stays a space.
_UNSPACED_BLOCKS: tuple[tuple[int, int], ...] = (
    (0x0E00, 0x0EFF),    # Thai, Lao
    (0x1000, 0x109F),    # Myanmar
    (0x1780, 0x17FF),    # Khmer
    (0x19E0, 0x19FF),    # Khmer Symbols
    (0x2E80, 0x2FDF),    # CJK Radicals Supplement, Kangxi Radicals
    (0x2FF0, 0x30FF),    # Ideographic Description, CJK Symbols and Punctuation, Hiragana, Katakana
    (0x3100, 0x312F),    # Bopomofo
    (0x3190, 0x31FF),    # Kanbun, Bopomofo Extended, CJK Strokes, Katakana Phonetic Extensions
    (0x3200, 0x4DBF),    # Enclosed CJK Letters and Months, CJK Compatibility, CJK Extension A
    (0x4E00, 0x9FFF),    # CJK Unified Ideographs
    (0xA9E0, 0xA9FF),    # Myanmar Extended-B
    (0xAA60, 0xAA7F),    # Myanmar Extended-A
    (0xF900, 0xFAFF),    # CJK Compatibility Ideographs
    (0xFE10, 0xFE1F),    # Vertical Forms
    (0xFE30, 0xFE4F),    # CJK Compatibility Forms
    (0xFF01, 0xFF9F),    # full-width forms and half-width Katakana (not the half-width Hangul after them)
    (0xFFE0, 0xFFE6),    # full-width signs
    (0x1AFF0, 0x1B16F),  # Kana Extended-B, Kana Supplement, Kana Extended-A, Small Kana Extension
    (0x20000, 0x3FFFF),  # the Supplementary and Tertiary Ideographic Planes
)
_UNSPACED_FIRSTS = [first for first, _ in _UNSPACED_BLOCKS]


class TextBlock(TypedDict):
    """One block of a page: its boxes' ids in reading order, the box holding them, its role, its text."""

    ids: list[Any]
    bbox: list[float] | None
    role: str
    text: str


def _unspaced(ch: str) -> bool:
    """Whether ``ch`` belongs to a script written without spaces between words (`_UNSPACED_BLOCKS`)."""
    code = ord(ch)
    k = bisect.bisect_right(_UNSPACED_FIRSTS, code) - 1
    return k >= 0 and code <= _UNSPACED_BLOCKS[k][1]


def _is_letter(ch: str, marks: bool = False) -> bool:
    # A letter of any script (Unicode category L), or with `marks` also a combining mark (M),
    # as a word may end in one.
    kind = unicodedata.category(ch)[0]
    return kind == "L" or (marks and kind == "M")


def _breaks_a_word(before: str, head: str) -> bool:
    """Whether a line ending in ``before`` + "-" and a line starting with ``head`` (its first two
    characters, or its one) are one word broken by a hyphen.

    Letters on both sides, and the letter case does not turn at the
    hyphen: a capital after a lower-case letter (``non-`` + ``English``,
    ``Post-`` + ``Script``), or a capital that starts a word in lower case
    after a capital (``KOMA-`` + ``Script``), marks a compound that keeps
    its hyphen; capitals on both sides (``HYPHEN-`` + ``ATION``) and lower
    case on both sides are one word.
    """
    after = head[0]
    if not (_is_letter(before, marks=True) and _is_letter(after)):
        return False
    if not (after.isupper() or after.istitle()):
        return True
    return not (before.islower() or (len(head) > 1 and head[1].islower()))


def _joint(tail: str, head: str) -> tuple[bool, str]:
    """How a line whose text so far ends in ``tail`` (its last two characters, or its one) is
    joined to a line starting with ``head`` (its first two characters, or its one): whether its
    last character (a break hyphen) goes, and what goes between them."""
    last = tail[-1]
    first = head[0]
    if last < "\x80" and first < "\u0e00" and last != "-":
        # The common case, told without Unicode look-ups: a line ending in an ASCII character
        # other than the hyphen (no dash, no script without spaces) before one that starts
        # below the first such script (Thai).
        return False, " "
    before = tail[0] if len(tail) > 1 else " "
    if last == SOFT_HYPHEN:
        return True, ""
    if last in BREAK_HYPHENS and _breaks_a_word(before, head):
        return True, ""
    if unicodedata.category(last) == "Pd" and not before.isspace():
        return False, ""  # a dash attached to what comes before it: 1990-1995, COVID-19, word—word
    if _unspaced(last) and _unspaced(first):
        return False, ""
    if (_unspaced(last) and unicodedata.category(last)[0] == "P") or (
            _unspaced(first) and unicodedata.category(first)[0] == "P"):
        return False, ""  # full-width punctuation carries its own space
    return False, " "


def join_lines(lines: Iterable[str]) -> str:
    """The lines of one block as one paragraph, joined as a reader reads them.

    Each line is stripped of the spaces around it and empty lines are left
    out. A line break becomes a space, except:

    - after a line broken inside a word: one ending in a soft hyphen
      (U+00AD), or in a hyphen ("-" or U+2010) with a letter on both sides
      of the break, is joined to the next with the hyphen removed
      ("detec-" + "ting" gives "detecting"). A compound broken at its own
      hyphen loses it too ("well-" + "known" gives "wellknown"): a PDF
      prints both alike. A hyphen where the letter case turns is kept: a
      lower-case letter before a capital ("non-" + "English" gives
      "non-English"), or capitals before a capitalised word ("KOMA-" +
      "Script" gives "KOMA-Script");
    - after any other dash that follows a word or number (a hyphen before
      or after a digit, an en or em dash): joined with no space, the dash
      kept ("1990-" + "1995" gives "1990-1995");
    - between two characters of scripts written without spaces between
      words (Chinese, Japanese, Thai, ...; not Korean), and next to their
      full-width punctuation: joined with no space.

    Examples
    --------
    >>> join_lines(["The reading or-", "der of a page", "is found."])
    'The reading order of a page is found.'
    >>> join_lines(["作者对", "初学者的反馈"])
    '作者对初学者的反馈'
    """
    parts: list[str] = []
    tail = ""  # the last two characters of the paragraph so far
    for line in lines:
        line = line.strip()
        if not line:
            continue
        if parts:
            last = tail[-1]
            if last < "\x80" and line[0] < "\u0e00" and last != "-":
                parts.append(" ")  # _joint's common case, without the call
            else:
                hyphen, between = _joint(tail, line[:2])
                if hyphen:
                    parts[-1] = parts[-1][:-1]
                    tail = tail[:-1]
                parts.append(between)
        parts.append(line)
        tail = line[-2:] if len(line) > 1 or len(parts) == 1 else (tail + parts[-2] + line)[-2:]
    return "".join(parts)


def _kept_lines(lines: Iterable[str]) -> str:
    """The lines of one block each on a line of its own, as they stand; blank lines, which would
    read as the end of the paragraph, are left out."""
    return "\n".join(line for line in lines if line.strip())


def _box_texts(boxes: Iterable[Mapping[str, Any]]) -> list[str]:
    """The ``"text"`` of each box (``""`` where it has none)."""
    texts: list[Any] = [box.get("text") for box in boxes]
    if set(map(type, texts)) <= {str}:  # as a PDF's lines give them
        return texts
    for index, value in enumerate(texts):
        if type(value) is not str:
            if value is None:
                texts[index] = ""
            elif not isinstance(value, str):
                raise TypeError(f"expected a string, got {type(value).__name__} (boxes[{index}].text)")
    return texts


class _Corners:
    """The boxes of a page with their corners put in order, for the boxes holding blocks of them.

    A box whose coordinates are not all finite numbers (the ordering has
    refused such a page already; the check stays for pages it accepts) makes
    every union it is part of ``None``.
    """

    def __init__(self, rows: list[Any] | np.ndarray[Any, Any]) -> None:
        import numpy as np

        try:
            values = np.asarray(rows, dtype=np.float64)
            if values.shape != (len(rows), 4):
                raise ValueError("not n rows of 4")
        except (TypeError, ValueError, OverflowError):
            values = np.full((len(rows), 4), np.nan)
            for k, row in enumerate(rows):
                try:
                    values[k] = [float(v) for v in row][:4]
                except (TypeError, ValueError):
                    pass  # left NaN: not finite
        low = np.minimum(values[:, :2], values[:, 2:])
        high = np.maximum(values[:, :2], values[:, 2:])
        self.boxes = np.concatenate([low, high], axis=1)
        self.finite = np.isfinite(self.boxes).all(axis=1)

    def unions(self, groups: list[list[int]]) -> list[list[float] | None]:
        """The box holding each group of boxes (none empty), or None where a box of it is not finite."""
        import numpy as np

        if not groups:
            return []
        members = np.fromiter((i for group in groups for i in group), dtype=np.intp)
        starts = np.cumsum([0] + [len(group) for group in groups[:-1]], dtype=np.intp)
        picked = self.boxes[members]
        low = np.minimum.reduceat(picked[:, :2], starts, axis=0)
        high = np.maximum.reduceat(picked[:, 2:], starts, axis=0)
        finite = np.logical_and.reduceat(self.finite[members], starts)
        boxes = np.concatenate([low, high], axis=1).tolist()
        return [box if ok else None for box, ok in zip(boxes, finite.tolist())]


def _width(box: Mapping[str, Any]) -> float:
    """The width of a box's ``"bbox"``, NaN where it has none of 4 numbers (it then heads nothing)."""
    try:
        x1, _, x2, _ = box["bbox"]
        return abs(float(x2) - float(x1))
    except (KeyError, TypeError, ValueError):
        return float("nan")


def _headings_apart(blocks: list[list[int]], boxes: Sequence[Mapping[str, Any]]) -> tuple[list[list[int]], list[int]]:
    """``blocks`` with each stretch of bold lines (boxes marked ``"bold": True``, as the PDF reader
    marks a line set wholly in bold) that stands right above a line that is not bold made a block
    of its own: a heading set at the size of the text, with the usual gap under it, which the
    ordering chains into the paragraph it heads. An inline bold phrase leaves its line unmarked,
    and bold lines that end a block (a paragraph set wholly in bold) stay in it.

    Also returns the boxes that are headings: a stretch of one bold line right above a line that
    is not bold and at least as wide (the text it heads; the bold head of a table's column is
    wider than the cells under it, and two bold lines are a bold paragraph's start)."""
    out: list[list[int]] = []
    headings: list[int] = []
    for block in blocks:
        bold = [boxes[i].get("bold") is True for i in block]
        if not any(bold):
            out.append(block)
            continue
        last_plain = len(bold) - 1 - bold[::-1].index(False) if not all(bold) else -1
        start = 0  # where the block being cut off starts
        for k in range(1, len(block)):
            # the end of a stretch of bold lines above a plain one, or the start of one that a plain
            # line follows further down
            if bold[k - 1] != bold[k] and (bold[k - 1] or k < last_plain):
                if bold[k - 1] and k - start == 1 and _width(boxes[block[k]]) >= _width(boxes[block[start]]):
                    headings.append(block[start])
                out.append(block[start:k])
                start = k
        out.append(block[start:])
    return out, headings


#: A line of contents that ends in a dot leader and the page number it leads to.
_LEADER = re.compile(r"(?:\.\s?){4,}\s*(?:\d{1,5}|[ivxlc]{1,7})\s*$")
#: A line that ends in a dot leader and the page numbers it leads to (one, a range, or a list: an
#: index's entry).
_LEADER_TO_NUMBERS = re.compile(r"(?:\.\s?){4,}\s*(?:\d{1,5}|[ivxlc]{1,7})(?:\s*[-\u2013,]\s*(?:\d{1,5}|[ivxlc]{1,7}))*\s*$")
#: A page number standing alone (arabic, or roman in lower case as front matter is numbered).
_PAGE_NUMBER = re.compile(r"\s*(?:\d{1,5}|[ivxlc]{1,7})\s*$")


def _bbox(box: Mapping[str, Any]) -> list[float] | None:
    """A box's ``"bbox"`` as 4 floats, or None where it has none of 4 numbers."""
    try:
        x1, y1, x2, y2 = (float(v) for v in box["bbox"])
    except (KeyError, TypeError, ValueError):
        return None
    return [x1, y1, x2, y2]


def _entries_apart(blocks: list[list[int]], texts: Sequence[str]) -> list[list[int]]:
    """``blocks`` cut after each line that ends in a dot leader and the page numbers it leads to.

    Such a line ends an entry of a page of contents or of an index (an entry that runs over two
    lines ends in its second; an index's entry may lead to a list of pages, `3, 12-14`), so each
    entry is a paragraph of its own, however closely the entries are set: the ordering chains
    lines set at one pitch, flush left, into one block, as it does a paragraph's.
    """
    out: list[list[int]] = []
    for block in blocks:
        start = 0
        for k in range(len(block) - 1):
            t = texts[block[k]]
            if t.count(".") >= 4 and _LEADER_TO_NUMBERS.search(t):
                out.append(block[start:k + 1])
                start = k + 1
        out.append(block[start:] if start else block)
    return out


def _page_numbers_joined(blocks: list[list[int]], boxes: Sequence[Mapping[str, Any]], texts: Sequence[str],
                         roles: Sequence[str]) -> list[list[int]]:
    """``blocks`` with each page number of a page of contents that stands alone joined to the block
    read right before it, whose entry it ends.

    A line holding only a number, that makes a block of its own, is an entry's page number when its
    right edge lines up (within a tenth of its height) with that of a line of the page ending in a
    dot leader and its page number (the column of page numbers of the contents: chapter entries
    often have no leader), and the last line of the block read right before it shares its row
    (half the lower height) and ends left of it; both are lines of text (role ``"line"``: a
    running head and its page number stay apart). Columns of a table or an index, with no leader
    ending at their edge, are left as they are.
    """
    # (a leader has four dots at least: counting them first spares most lines the search)
    ends = sorted(b[2] for k, t in enumerate(texts)
                  if t.count(".") >= 4 and _LEADER.search(t) and (b := _bbox(boxes[k])) is not None)
    if not ends:
        return blocks
    out: list[list[int]] = []
    for block in blocks:
        number = _bbox(boxes[block[0]]) if len(block) == 1 and roles[block[0]] == "line" and \
            _PAGE_NUMBER.match(texts[block[0]]) else None
        entry = _bbox(boxes[out[-1][-1]]) if out and number is not None and roles[out[-1][-1]] == "line" else None
        if number is not None and entry is not None:
            height = number[3] - number[1]
            k = bisect.bisect_left(ends, number[2] - 0.1 * height)
            aligned = k < len(ends) and ends[k] <= number[2] + 0.1 * height
            shared = min(entry[3], number[3]) - max(entry[1], number[1])
            if aligned and shared >= 0.5 * min(height, entry[3] - entry[1]) and entry[2] < number[0]:
                out[-1] = out[-1] + block
                continue
        out.append(block)
    return out


def page_blocks(page: Mapping[str, Any], options: Mapping[str, Any], drop: Collection[str] = (), *,
                keep_lines: bool = False) -> list[TextBlock] | None:
    """The blocks of one page in reading order, or None when no box of it carries text.

    ``page`` is a page of the quorlex page format whose boxes may carry a
    ``"text"``; ``options`` go to :func:`quorlex.order` (the page's own
    ``"direction"`` is used unless they give one). Boxes whose role is in
    ``drop`` are left out, and blocks left with no box with them. The role
    of a block is that of its first box; a block of lines is a paragraph,
    its lines joined by :func:`join_lines`, or with ``keep_lines`` each on
    a line of its own as it stands. Bold lines (``"bold": True``) that the
    ordering chains right above a line that is not bold are a block of
    their own; one such line above a line no narrower than it is a heading
    at the size of the text, its role ``"heading"`` (``drop`` leaves it out
    with the headings). On a page of contents, each line ending in a dot
    leader and its page number ends its block (``_entries_apart``), and a
    page number that stands alone in the column of the numbers that dot
    leaders lead to is joined to the entry on its row (see
    ``_page_numbers_joined``).
    """
    ordering = dict(options)
    label_map = ordering.pop("label_map", None)
    unknown_labels = ordering.pop("unknown_labels", "error")
    plain = plain_page_parts(page) if set(ordering) <= {"engine", "direction"} and \
        ordering.get("engine", "auto") == "auto" else None
    if plain is None:
        parts = page_parts(page)
    texts = _box_texts(page["boxes"])
    if not any(t.strip() for t in texts):
        return None
    if plain is not None:
        # The common case (a PDF's page, say) without NumPy: see quorlex._plain_order.
        codes = role_label_code_bytes(plain.labels, len(texts), label_map, unknown_labels=unknown_labels)
        blocks = _plain_blocks(plain, codes, ordering.get("direction"))
        roles = [ROLES[code >> 3] for code in codes]
    else:
        from ._order import order_converted

        if parts.direction is not None and "direction" not in ordering:
            ordering["direction"] = parts.direction
        # The labels are converted once: the ordering and the roles of the blocks read the same codes.
        packed = packed_role_label_codes(parts.labels, len(texts), label_map, unknown_labels=unknown_labels)
        _, found = order_converted(parts.bboxes, packed, page=parts.size, blocks=True, **ordering)
        blocks = [b.tolist() for b in found]
        roles = [ROLES[r] for r in box_roles_of(packed).tolist()]
    blocks, headings = _headings_apart(blocks, page["boxes"])
    blocks = _page_numbers_joined(_entries_apart(blocks, texts), page["boxes"], texts, roles)
    for i in headings:
        if roles[i] == "line":
            roles[i] = "heading"
    ids = plain.ids if plain is not None else parts.ids
    join = _kept_lines if keep_lines else join_lines
    if drop:
        kept_blocks = [kept for kept in ([i for i in block if roles[i] not in drop] for block in blocks) if kept]
    else:
        kept_blocks = [block for block in blocks if block]
    # The boxes holding the blocks: in C++ over a plain page's flat coordinates, as the ordering read them.
    unions: Sequence[list[float] | None] = _native.block_unions(plain.bboxes, kept_blocks) if plain is not None \
        else _Corners(parts.bboxes).unions(kept_blocks)
    lines_of = [t.splitlines() for t in texts]  # the lines of each box, split once
    return [
        {
            "ids": [ids[i] for i in kept],
            "bbox": bbox,
            "role": "paragraph" if roles[kept[0]] == "line" else roles[kept[0]],
            "text": join(chain.from_iterable(map(lines_of.__getitem__, kept))),
        }
        for kept, bbox in zip(kept_blocks, unions)
    ]


def _plain_blocks(plain: PlainPageParts, codes: array[int], direction: str | None) -> list[list[int]]:
    """The blocks of a plain page in reading order, as the automatic ordering finds them."""
    from ._plain_order import auto_blocks

    if direction is None:
        direction = plain.direction if plain.direction is not None else "ltr"
    return auto_blocks(plain, engine_role_bytes(codes), direction)


def has_pictures(page: Mapping[str, Any], options: Mapping[str, Any]) -> bool:
    """Whether a box of ``page`` is a picture (by the role of its label, as ``options`` read labels)."""
    parts = plain_page_parts(page) or page_parts(page)
    codes = role_label_code_bytes(parts.labels, len(parts.ids), options.get("label_map"),
                                  unknown_labels=options.get("unknown_labels", "error"))
    picture = ROLES.index("picture")
    return any(code >> 3 == picture for code in codes)


def page_text(blocks: Iterable[TextBlock]) -> str:
    """A page's text: its blocks with text, a blank line between them, and a line break at the end
    (empty when no block has text)."""
    paragraphs = [b["text"] for b in blocks if b["text"]]
    return "\n\n".join(paragraphs) + "\n" if paragraphs else ""


def blocks_of(page: Mapping[str, Any], options: Mapping[str, Any], drop: Collection[str] = (), *,
              keep_lines: bool = False) -> list[TextBlock] | None:
    """:func:`page_blocks` of any page: one whose boxes nest (words in lines, lines in regions,
    see :mod:`quorlex._nested`) makes its blocks of whole lines and regions."""
    if page.get("nesting"):
        from ._nested import nested_blocks

        return nested_blocks(page, options, drop, keep_lines=keep_lines)
    return page_blocks(page, options, drop, keep_lines=keep_lines)


def is_xml_file(path: str | os.PathLike[str]) -> bool:
    """Whether ``path`` holds XML (an OCR file: PAGE-XML, ALTO, hOCR), by its first bytes."""
    from .formats import content_kind

    try:
        with open(path, "rb") as file:
            return content_kind(file.read(4096)) == "xml"
    except OSError:
        return False


def _pages(source: str | os.PathLike[str] | Mapping[str, Any] | Iterable[Mapping[str, Any]], level: str,
           within_regions: bool) -> Iterator[tuple[str | None, Mapping[str, Any]]]:
    # Each page with the file it comes from (None for pages given as they are).
    if not isinstance(source, (str, os.PathLike)) and (level != "region" or within_regions):
        raise ValueError("level and within_regions are for a path: pages given as dicts are taken as they are")
    if isinstance(source, Mapping):
        yield None, source
        return
    if isinstance(source, (str, os.PathLike)):
        from .formats import LayoutError, read_entries

        for entry in read_entries(source, level=level, within_regions=within_regions):
            if isinstance(entry, LayoutError):
                raise entry
            yield os.fspath(source), entry[1]
        return
    for page in source:
        yield None, page


def text(
    source: str | os.PathLike[str] | Mapping[str, Any] | Iterable[Mapping[str, Any]],
    *,
    engine: str = "auto",
    drop: Collection[str] = (),
    label_map: Mapping[str, LabelTarget] | None = None,
    direction: str | None = None,
    unknown_labels: str = "error",
    keep_lines: bool = False,
    level: str = "region",
    within_regions: bool = False,
) -> str:
    """Return the text of pages in reading order, as ``quorlex text`` writes it.

    Parameters
    ----------
    source : path, page or iterable of pages
        A layout file (any that :func:`quorlex.load_pages` reads whose boxes
        carry ``"text"``: a PDF, an OCR file (PAGE-XML, ALTO, hOCR), quorlex
        JSON), one page of the quorlex page format, or pages (a slice of
        ``load_pages``, say).
    engine : str
        The ordering engine (see :func:`quorlex.order`). With ``"auto"``
        (the default) the lines the ordering chains into blocks make up
        paragraphs; with the others each box is a paragraph of its own.
    drop : collection of str
        Roles (see `quorlex.ROLES`) whose boxes are left out, for example
        ``{"page-header", "page-footer", "page-number", "footnote"}``.
    label_map, unknown_labels
        As for :func:`quorlex.order`.
    direction : {"ltr", "rtl", "ttb"}, optional
        How the pages are written; by default each page's own
        ``"direction"``, else left to right.
    keep_lines : bool
        Write each line of a block on a line of its own, as it stands,
        instead of joining the lines into a paragraph.
    level, within_regions
        How an OCR file is read (see :func:`quorlex.load_pages`): by
        regions (the default: each region's text as the file holds it), by
        lines (chained into paragraphs as the automatic ordering reads them,
        or with ``within_regions`` a paragraph per region) or by words (read
        within their lines). Only for a path.

    Returns
    -------
    str
        Each page's blocks in reading order, one paragraph each: the lines
        of a block joined as :func:`join_lines` joins them (by spaces; a
        word broken by a hyphen made whole, no space between lines of
        Chinese or Japanese), a blank line between blocks, a line break at
        the end of each page, and a form feed (``"\\f"``) before every page
        after the first. A page without text (blank, or a scan whose only
        box is a picture) is an empty page, so that page k of the text
        (after k - 1 form feeds) is page k of the source; a page of an OCR
        file (PAGE-XML, ALTO, hOCR) without text also warns
        (``UserWarning``).

    Raises
    ------
    LayoutError
        The file or one of its pages cannot be read.
    TypeError, ValueError
        A bad page, box, ``"text"`` or argument, as :func:`quorlex.order`
        reports them; an unknown role in `drop`.

    Examples
    --------
    >>> page = {"width": 612, "height": 792, "boxes": [
    ...     {"bbox": [72, 100, 300, 110], "text": "The reading or-"},
    ...     {"bbox": [72, 114, 300, 124], "text": "der of a page"},
    ...     {"bbox": [72, 128, 300, 138], "text": "is found."}]}
    >>> quorlex.text(page)
    'The reading order of a page is found.\\n'
    >>> quorlex.text(page, keep_lines=True)
    'The reading or-\\nder of a page\\nis found.\\n'
    """
    if isinstance(drop, str):
        drop = (drop,)
    unknown = sorted(set(drop) - set(ROLES))
    if unknown:
        raise ValueError(f"drop: unknown role {unknown[0]!r}; the roles are {', '.join(ROLES)}")
    options: dict[str, Any] = {"engine": engine, "label_map": label_map, "unknown_labels": unknown_labels}
    if direction is not None:
        options["direction"] = direction
    written: list[str] = []
    xml: bool | None = None  # whether the source is an OCR file, looked at only for a page without text
    for number, (path, page) in enumerate(_pages(source, level, within_regions), 1):
        blocks = blocks_of(page, options, frozenset(drop), keep_lines=keep_lines)
        if blocks is None and xml is None:
            xml = isinstance(source, (str, os.PathLike)) and is_xml_file(source)
        if blocks is None and xml:
            import warnings

            warnings.warn(f"{path or 'pages'}: page {number}: {NO_TEXT}", UserWarning, stacklevel=2)
        written.append(page_text(blocks or []))
    return PAGE_BREAK.join(written)
