"""Pages of hOCR written exactly as Tesseract writes them, read without a parser event per element.

Tesseract's hOCR pages have one fixed shape: an ``ocr_page`` holding blocks
(``ocr_carea``) and empty elements without text (``ocr_separator``,
``ocr_photo``), a block holding paragraphs (``ocr_par``), a paragraph lines
(``ocr_line``, ``ocr_header``, ``ocr_caption``, ``ocr_textfloat``), a line
words (``ocrx_word``), each start tag with its attributes in the same order
and quotes, and ``bbox`` first in each title. A page of 100 blocks is some
2,300 elements and 4,600 runs of text, and an XML parser that calls Python
for each of them spends most of a page's reading time on the calls.

A page whose markup matches that shape exactly (:data:`PAGE`, checked by
the regular expression engine in one pass) is read from its start tags
alone: its blocks and lines here (one ``findall``), its words by the
package's native module (``quorlex._native.hocr_words``). What it may hold is narrow enough that its
XML is well formed and means the same to this reader as to the tree the
general reader builds: no comments, no character references other than
the five named ones and ``&#39;``, no characters that XML forbids, every
line holding a word and every block a line. A page that differs in
anything is left to the general reader, which reads every file; the two
give the same page (the tests compare them on Tesseract's own files).
"""

from __future__ import annotations

import re
from collections.abc import Callable
from typing import Any

from .. import _native


#: The start of a page as Tesseract writes it.
PAGE_START = b"<div class='ocr_page'"

# Pieces of the shape. Attribute values hold no character that XML would
# change (tabs and line breaks become spaces in attributes) or that ends them.
_SPACE = r"[ \t\r\n]*"
# what an attribute value may hold: no control character (which XML forbids, or changes to a space), no
# lone surrogate (which a file in UTF-7 can give html.parser, and no UTF-8 holds: the native scanner of
# words reads the page as UTF-8)
_VALUE = r"[^'<>&\x00-\x1f\ud800-\udfff\ufffe\uffff]"
_VALUE_DOUBLE = r'[^"<>&\x00-\x1f\ud800-\udfff\ufffe\uffff]'
_ID = rf"id='{_VALUE}+'"
_LANG = rf"lang='{_VALUE}*'"
_DIR = r"dir='(?:ltr|rtl)'"
# a bbox written first and plainly; 9 digits keep every number far inside the 32-bit float range
# (in ASCII digits: the native scanner of words reads no others)
_BBOX = r"bbox [0-9]{1,9} [0-9]{1,9} [0-9]{1,9} [0-9]{1,9}"
_TITLE_DOUBLE = rf'title="{_BBOX}(?:;{_VALUE_DOUBLE}*)?"'
_TITLE_SINGLE = rf"title='{_BBOX}(?:;{_VALUE}*)?'"
# a word's text: no markup, no "]" (whose "]]>" XML forbids), no character XML forbids, no lone surrogate
_CHARACTERS = r"[^<&\]\x00-\x08\x0b\x0c\x0e-\x1f\ud800-\udfff\ufffe\uffff]*"
_TEXT = rf"{_CHARACTERS}(?:&(?:amp|lt|gt|quot|apos|#39);{_CHARACTERS})*"
_CONTENT = rf"(?:<strong><em>{_TEXT}</em></strong>|<strong>{_TEXT}</strong>|<em>{_TEXT}</em>|{_TEXT})"
_WORD = rf"<span class='ocrx_word' {_ID} {_TITLE_SINGLE}(?: {_LANG})?(?: {_DIR})?>{_CONTENT}</span>"
_LINE_CLASSES = ("ocr_line", "ocr_header", "ocr_caption", "ocr_textfloat")
_LINE = rf"<span class='(?:{'|'.join(_LINE_CLASSES)})' {_ID} {_TITLE_DOUBLE}>{_SPACE}(?:{_WORD}{_SPACE})+</span>"
_PAR = rf"<p class='ocr_par'(?: {_DIR})? {_ID}(?: {_LANG})? {_TITLE_DOUBLE}>{_SPACE}(?:{_LINE}{_SPACE})+</p>"
_BLOCK = rf"<div class='ocr_carea' {_ID} {_TITLE_DOUBLE}>{_SPACE}(?:{_PAR}{_SPACE})+</div>"
_NO_TEXT_CLASSES = ("ocr_separator", "ocr_photo", "ocr_image", "ocr_linedrawing", "ocr_noise", "ocr_math",
                    "ocr_chem")
_NO_TEXT = rf"<div class='(?:{'|'.join(_NO_TEXT_CLASSES)})' {_ID} {_TITLE_DOUBLE}></div>"

#: A whole page in Tesseract's shape: its start tag (read by the general reader), its body, its end tag.
PAGE = re.compile(rf"(<div class='ocr_page'[^<>]*>)({_SPACE}(?:(?:{_BLOCK}|{_NO_TEXT}){_SPACE})*)</div>")

# Each start tag of a page's body, in document order: class, paragraph's dir, id, paragraph's lang, the
# title's quote (which the other may stand inside it), bbox, word's lang, word's dir, word's text (for the
# other elements, what follows their tag, not used).
_TAG = re.compile(r"<(?:div|p|span) class='(\w+)'(?: dir='(\w+)')? id='([^']*)'(?: lang='([^']*)')? "
                  r"title=([\"'])bbox (\d+) (\d+) (\d+) (\d+)(?:[^\"']++|(?!\5).)*+\5"
                  r"(?: lang='([^']*)')?(?: dir='(\w+)')?>"
                  r"(?:<strong>)?(?:<em>)?([^<]*)")

# The start tags of blocks and elements without text (all the page's divs), and of lines.
_DIV_TAG = re.compile(r"<div class='(\w+)' id='([^']*)' title=\"bbox (\d+) (\d+) (\d+) (\d+)")
_LINE_TAG = re.compile(r"<span class='(ocr_\w+)' id='([^']*)' title=\"bbox (\d+) (\d+) (\d+) (\d+)")
# what gives elements a direction: a dir attribute, or a lang (one of a right-to-left script)
_DIRECTION_GIVEN = re.compile(r" (dir=|lang='[^']*')")
_MARKUP = re.compile(r"<[^>]*>")
# Put before the start tags of blocks and lines (XML forbids both characters in a document, and the
# page's shape leaves them out), they mark where each starts in the page's text.
_DIV_MARK, _LINE_MARK = "\x01", "\x00"

_ENTITIES = {"&amp;": "&", "&lt;": "<", "&gt;": ">", "&quot;": '"', "&apos;": "'", "&#39;": "'"}
_ENTITY = re.compile("&(?:amp|lt|gt|quot|apos|#39);")

#: The general reader's rule for an element's direction: (its attributes, the direction around it) -> direction.
DirectionRule = Callable[[dict[str, str], str | None], str | None]

_BLOCK_RANK, _PAR_RANK, _LINE_RANK, _WORD_RANK, _NO_TEXT_RANK = 0, 1, 2, 3, 4
_RANKS = {"ocr_carea": _BLOCK_RANK, "ocr_par": _PAR_RANK, "ocrx_word": _WORD_RANK,
          **dict.fromkeys(_LINE_CLASSES, _LINE_RANK), **dict.fromkeys(_NO_TEXT_CLASSES, _NO_TEXT_RANK)}


def page_boxes(body: str, rank: int, page_direction: str | None, page_directed: bool,
               direction_of: DirectionRule) -> tuple[list[dict[str, Any]], str | None]:
    """The boxes at ``rank`` of a page body that :data:`PAGE` matched, and the direction its elements give.

    ``page_direction`` is the page element's own direction (given on it or
    on an element around it), ``page_directed`` whether that or anything
    else gives one; ``direction_of(attributes, inherited)`` is the general
    reader's rule for an element's direction. The boxes are the general
    reader's: ids, bboxes, labels, the block and line that hold each box
    below the blocks, and text (a word's whitespace collapsed, a line's
    words joined by spaces, a block's lines by line breaks).
    """
    if not any(given.startswith("dir") or direction_of({"lang": given[6:-1]}, None)
               for given in set(_DIRECTION_GIVEN.findall(body))):
        # nothing in the page gives a direction: its words have the page's
        direction = None
        if page_direction is not None:
            direction = "rtl" if page_direction == "rtl" and "<div class='ocr_carea'" in body else "ltr"
        # words, some 2,000 boxes a page, are read by the native module with no Python work per word
        boxes = _native.hocr_words(body) if rank == _WORD_RANK else _blocks_or_lines(body, rank)
        return boxes, direction
    return _elements(body, rank, page_direction, page_directed, direction_of)


def _blocks_or_lines(body: str, rank: int) -> list[dict[str, Any]]:
    """The blocks or the lines of a page body that :data:`PAGE` matched (with its elements without text).

    The text of all of them comes from one pass over the body: every tag
    made a space (a word's text stands whole between tags), the start of
    each block and line marked.
    """
    text = _MARKUP.sub(" ", body.replace("<div class='", _DIV_MARK + "<div class='")
                       .replace("<span class='ocr_", _LINE_MARK + "<span class='ocr_"))
    if "&" in text:
        text = _ENTITY.sub(_unescape, text)
    lines = iter(_LINE_TAG.findall(body)) if rank == _LINE_RANK else None
    boxes = []
    for (cls, ident, x1, y1, x2, y2), inside in zip(_DIV_TAG.findall(body), text.split(_DIV_MARK)[1:]):
        line_texts = (" ".join(line.split()) for line in inside.split(_LINE_MARK)[1:])
        if lines is None or _RANKS[cls] == _NO_TEXT_RANK:
            box: dict[str, Any] = {"id": ident, "bbox": [float(x1), float(y1), float(x2), float(y2)], "label": cls}
            if lines is None:
                block_text = "\n".join(filter(None, line_texts))
                if block_text:
                    box["text"] = block_text
            boxes.append(box)
            continue
        # the block's texts first: zip then takes no line tag past the block's last line
        for line_text, (line_cls, line_id, lx1, ly1, lx2, ly2) in zip(line_texts, lines):
            box = {"id": line_id, "bbox": [float(lx1), float(ly1), float(lx2), float(ly2)], "label": line_cls,
                   "region": ident}
            if line_text:
                box["text"] = line_text
            boxes.append(box)
    return boxes


def _unescape(entity: re.Match[str]) -> str:
    return _ENTITIES[entity.group()]


def unescape(text: str) -> str:
    """``text`` (markup that the page shapes allow) with its character references replaced."""
    return _ENTITY.sub(_unescape, text) if "&" in text else text


def _elements(body: str, rank: int, page_direction: str | None, page_directed: bool,
              direction_of: DirectionRule) -> tuple[list[dict[str, Any]], str | None]:
    """:func:`page_boxes` read element by element: at every level, and where elements give directions."""
    ranks = _RANKS
    boxes: list[dict[str, Any]] = []
    block_id = line_id = ""
    held: dict[str, Any] | None = None  # the box that the words' text goes to (a block or a line)
    texts: list[str] = []  # the texts of the lines of the block open now (region level)
    words: list[str] = []  # the texts of the words of the line open now
    directed = page_directed
    par_direction = page_direction
    rtl_words = all_words = 0

    def line_done() -> None:
        text = " ".join(filter(None, words))
        words.clear()
        if rank == _BLOCK_RANK:
            if text:
                texts.append(text)
        elif rank == _LINE_RANK and held is not None and text:
            held["text"] = text

    def block_done() -> None:
        if rank == _BLOCK_RANK and held is not None:
            text = "\n".join(texts)
            texts.clear()
            if text:
                held["text"] = text

    line_open = False
    for cls, par_dir, ident, par_lang, _, x1, y1, x2, y2, word_lang, word_dir, content in _TAG.findall(body):
        kind = ranks[cls]
        if kind == _WORD_RANK:
            if "&" in content:
                content = _ENTITY.sub(_unescape, content)
            text = " ".join(content.split())
            if directed or word_lang or word_dir:
                word_direction = (direction_of({"dir": word_dir, "lang": word_lang}, par_direction)
                                  if word_lang or word_dir else par_direction)
                if word_direction is not None:
                    directed = True
                    rtl_words += word_direction == "rtl"
            all_words += 1
            if rank == _WORD_RANK:
                box = {"id": ident, "bbox": [float(x1), float(y1), float(x2), float(y2)], "label": cls,
                       "region": block_id, "line": line_id}
                if text:
                    box["text"] = text
                boxes.append(box)
            else:
                words.append(text)
            continue
        if line_open:
            line_done()
            line_open = False
        if kind == _LINE_RANK:
            line_id = ident
            line_open = True
            if rank == _LINE_RANK:
                held = {"id": ident, "bbox": [float(x1), float(y1), float(x2), float(y2)], "label": cls,
                        "region": block_id}
                boxes.append(held)
        elif kind == _PAR_RANK:
            par_direction = (direction_of({"dir": par_dir, "lang": par_lang}, page_direction)
                             if par_dir or par_lang else page_direction)
            if par_direction is not None:
                directed = True
        else:  # a block, or an element without text: the block before is done
            block_done()
            held = None
            if kind == _BLOCK_RANK:
                block_id = ident
            if kind == _NO_TEXT_RANK or rank == _BLOCK_RANK:  # elements without text are boxes at every level
                held = {"id": ident, "bbox": [float(x1), float(y1), float(x2), float(y2)], "label": cls}
                boxes.append(held)
    if line_open:
        line_done()
    block_done()
    if not directed:
        return boxes, None
    # words that give no direction of their own count against right to left, as in the general reader
    return boxes, "rtl" if 2 * rtl_words > all_words else "ltr"
