"""What parts two words in a PDF, read from PDFium's characters: the classes of glued words.

When quorlex's text runs two words together that pdftotext keeps apart
(`pdf_check.glued_runs`), this module finds the place in PDFium's
characters of the page where the two pieces meet and says what stands
between them:

- ``space in the file``: the file sets a space character there;
- ``PDFium word break``: PDFium makes up a space there (it measured a gap
  from where the first glyph's advance ends);
- ``line break``: PDFium starts a new line there, and the second piece
  stands on another line (not a subscript, not beside a tall bracket);
  ``line break beside CJK`` where a Chinese or Japanese character or
  full-width punctuation ends or starts a line (such lines join without a
  space);
- ``glyph mapped to a control``: the file maps a glyph there to a control
  character (fonts of their own encoding, as some Arabic packages use),
  which pdftotext takes for white space and quorlex leaves out;
- ``direction turns``: a right-to-left letter meets a left-to-right one
  with no space or break of the file or PDFium between them (the two
  stand side by side in reading order, not on the page, so their gap says
  nothing);
- else the gap between the two glyphs' boxes, as a part of the larger
  box height (the measure the line builder takes): ``gap >= 0.15`` (wider
  than a word gap), ``gap 0.05-0.15``, ``gap 0-0.05``, ``overlap`` (the
  second box starts before the first ends), each with ``, other font``
  where the two glyphs are in different fonts and ``, raised`` where the
  second sits higher or lower than the first by more than a quarter of the
  height (a superscript, a math formula).

A junction whose pieces the module cannot find in PDFium's characters (a
right-to-left line PDFium gives in another order, a character pdftotext
spells differently) is ``not found``.

Of these, the ones where the PDF itself has a word gap (a space, a break
PDFium makes, a line break, a gap wider than a word gap) are words glued
where pdftotext is right; a junction with no gap and no break (the glyphs
touch, often at a font change: an italic word after an upright
parenthesis) is a space pdftotext makes up inside a word, and not a fault
of quorlex's (`at_word_gap`).
"""

from __future__ import annotations

import ctypes
import unicodedata
from collections.abc import Iterable
from dataclasses import dataclass

import pypdfium2.raw as pdfium_c  # type: ignore[import-untyped, unused-ignore]

#: The part of the larger box height a gap must exceed to be a word gap, as the line builder takes it.
WORD_GAP = 0.15
#: The part of the height by which a glyph's middle may stand off its neighbour's and still be on its baseline.
RAISED = 0.25

SPACE = "space in the file"
BROKEN = "PDFium word break"
LINE_BREAK = "line break"
CJK_LINE_BREAK = "line break beside CJK"
CONTROL = "glyph mapped to a control"
TURN = "direction turns"
NOT_FOUND = "not found"
WIDE = f"gap >= {WORD_GAP}"

#: The classes where the PDF has a word gap, so that pdftotext's space is right (a wide gap with any
#: note after it: ``gap >= 0.15, other font`` too).
WORD_GAP_CLASSES = (SPACE, BROKEN, LINE_BREAK, WIDE)


def at_word_gap(name: str) -> bool:
    """Whether the class ``name`` (as `junction_class` gives it) is one where the PDF has a word gap."""
    return name.split(",")[0] in WORD_GAP_CLASSES


@dataclass(frozen=True)
class Glyph:
    """One character of PDFium's text page: its text, whether PDFium made it up, its loose box, its index."""

    text: str
    generated: bool
    box: tuple[float, float, float, float]  # left, bottom, right, top in page space
    index: int  # PDFium's (a character beyond U+FFFF is two of PDFium's, a surrogate pair)


def page_glyphs(textpage: object) -> list[Glyph]:
    """The characters of a pypdfium2 ``PdfTextPage``, in PDFium's order, surrogate pairs joined."""
    raw = textpage.raw  # type: ignore[attr-defined]
    glyphs: list[Glyph] = []
    rect = pdfium_c.FS_RECTF()
    count = pdfium_c.FPDFText_CountChars(raw)
    k = 0
    while k < count:
        code = pdfium_c.FPDFText_GetUnicode(raw, k)
        generated = pdfium_c.FPDFText_IsGenerated(raw, k) == 1
        found = pdfium_c.FPDFText_GetLooseCharBox(raw, k, ctypes.byref(rect))
        box = (rect.left, rect.bottom, rect.right, rect.top) if found else (0.0, 0.0, 0.0, 0.0)
        index = k
        k += 1
        if 0xD800 <= code <= 0xDBFF and k < count:
            low = pdfium_c.FPDFText_GetUnicode(raw, k)
            if 0xDC00 <= low <= 0xDFFF:
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00)
                k += 1
        text = "-" if code == 0x02 else chr(code) if code < 0x110000 else ""
        glyphs.append(Glyph(text, generated, box, index))
    return glyphs


def _kept(c: str) -> bool:
    return not c.isspace() and unicodedata.category(c) not in ("Cc", "Cf")


def compact_text(glyphs: list[Glyph]) -> tuple[str, list[int]]:
    """The page's text (NFKC) without white space and controls, and the glyph each of its characters
    comes from."""
    text: list[str] = []
    where: list[int] = []
    for k, g in enumerate(glyphs):
        for c in unicodedata.normalize("NFKC", g.text):
            if _kept(c):
                text.append(c)
                where.append(k)
    return "".join(text), where


def _font(textpage: object, index: int) -> str:
    raw = textpage.raw  # type: ignore[attr-defined]
    buffer = ctypes.create_string_buffer(256)
    flags = ctypes.c_int()
    n = pdfium_c.FPDFText_GetFontInfo(raw, index, buffer, 256, ctypes.byref(flags))
    return buffer.raw[:max(n - 1, 0)].decode("utf-8", "replace")


def junction_class(textpage: object, glyphs: list[Glyph], a: int, b: int) -> str:
    """What parts glyph ``a`` from glyph ``b`` (the next kept glyph in PDFium's order)."""
    between = glyphs[a + 1:b]
    l1, b1, r1, t1 = glyphs[a].box
    l2, b2, r2, t2 = glyphs[b].box
    # PDFium starts a new line at a subscript or a tall bracket too: a line break counts only where
    # the second glyph stands on another line (less than half the lower one overlaps the other across)
    shorter = max(min(t1 - b1, t2 - b2), 1e-9)
    if (any(g.generated and g.text in ("\r", "\n") for g in between)
            and min(t1, t2) - max(b1, b2) < 0.5 * shorter):
        wide = any(unicodedata.east_asian_width(glyphs[k].text[:1] or " ") in ("W", "F") for k in (a, b))
        return CJK_LINE_BREAK if wide else LINE_BREAK
    if any(not g.generated and unicodedata.category(g.text[:1] or " ") == "Zs" for g in between):
        return SPACE
    if any(not g.generated and unicodedata.category(g.text[:1] or " ") == "Cc" for g in between):
        return CONTROL
    if any(g.generated and g.text == " " for g in between):
        return BROKEN
    # where the direction turns, PDFium's neighbours in reading order are not neighbours on the page
    # (bidirectional layout sets the runs side by side), so their gap says nothing
    kinds = {unicodedata.bidirectional(glyphs[k].text[:1] or " ") for k in (a, b)}
    if "L" in kinds and kinds & {"R", "AL"}:
        return TURN
    height = max(t1 - b1, t2 - b2, 1e-9)
    gap = max(l2 - r1, l1 - r2) / height  # on whichever side the second glyph stands (right to left too)
    if gap >= WORD_GAP:
        name = WIDE
    elif gap >= 0.05:
        name = f"gap 0.05-{WORD_GAP}"
    elif gap >= 0:
        name = "gap 0-0.05"
    else:
        name = "overlap"
    if abs((b1 + t1) / 2 - (b2 + t2) / 2) > RAISED * height:
        name += ", raised"
    if _font(textpage, glyphs[a].index) != _font(textpage, glyphs[b].index):
        name += ", other font"
    return name


def _place(glyphs: list[Glyph], text: str, where: list[int], pieces: list[str], start: int) -> int:
    # Where the pieces, run together, stand in `text` from `start` on; -1 if nowhere. Of the places,
    # the first where PDFium's characters have nothing between the pieces (where quorlex, which
    # keeps PDFium's word breaks and the file's spaces, may have glued them), else the first where
    # the run is a whole word of PDFium's (white space, or the page's edge, on both sides), else the
    # first place.
    joined = "".join(pieces)
    if not joined:
        return -1

    def parted(k: int) -> bool:
        return k < 0 or k >= len(glyphs) or glyphs[k].text.isspace() or not glyphs[k].text

    def unparted(at: int) -> bool:
        offset = at
        for piece in pieces[:-1]:
            offset += len(piece)
            if where[offset] != where[offset - 1] + 1:
                return False
        return True

    first = whole = -1
    at = text.find(joined, start)
    while at >= 0:
        if unparted(at):
            return at
        if first < 0:
            first = at
        if whole < 0 and parted(where[at] - 1) and parted(where[at + len(joined) - 1] + 1):
            whole = at
        at = text.find(joined, at + 1)
    return whole if whole >= 0 else first


def glue_classes(textpage: object, glyphs: list[Glyph], runs: Iterable[tuple[str, ...]],
                 compact: tuple[str, list[int]] | None = None) -> list[str]:
    """The class of the junction where the pieces of each run meet first in PDFium's text.

    Each run is looked for in the page's text without white space (NFKC,
    as ``runs`` are), a run that comes again at its next place; the first
    junction between two of its pieces that is not a line break gives the
    class.
    """
    text, where = compact if compact is not None else compact_text(glyphs)
    classes: list[str] = []
    searched: dict[str, int] = {}  # where to look for the next place of a run already found
    for run in runs:
        pieces = ["".join(c for c in p if _kept(c)) for p in run]
        joined = "".join(pieces)
        at = _place(glyphs, text, where, pieces, searched.get(joined, 0))
        if at < 0 and joined in searched:
            at = _place(glyphs, text, where, pieces, 0)
        if at >= 0:
            searched[joined] = at + 1
        if at < 0:
            classes.append(NOT_FOUND)
            continue
        found = NOT_FOUND
        offset = at
        for piece in pieces[:-1]:
            offset += len(piece)
            found = junction_class(textpage, glyphs, where[offset - 1], where[offset])
            if found != LINE_BREAK:
                break
        classes.append(found)
    return classes
