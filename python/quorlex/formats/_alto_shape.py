"""ALTO pages written in the plain shape of OCR engines, read without an element tree.

Tesseract and ABBYY write each page the same way: page spaces
(``PrintSpace`` and the margins) holding text blocks (Tesseract wraps each
in a ``ComposedBlock``), pictures and graphics, a text block lines, a line
words (``String``) with spaces (``SP``) and a closing hyphen (``HYP``), every
box's attributes starting ``ID HPOS VPOS WIDTH HEIGHT`` and the rest in one
of the few orders they use. A page of 100 blocks is some 2,000 elements:
building a tree of them and walking it in Python is most of the page's
reading time.

A page whose body matches that shape exactly (:data:`BODY`, checked by the
regular expression engine in one pass) is read from its start tags alone,
by the package's native module (``quorlex._native.alto_boxes``). What the shape allows is narrow enough that the
body is well formed XML and means the same here as in the tree: each
attribute name at most once in a tag and without a prefix, values holding
no markup, no character XML forbids or changes (tabs and line breaks, which
become spaces) and no character references but the five named ones and
``&#39;``, no "=" in values other than contents (so that a line's
contents are found by their attribute's name alone), no comments, no
``TAGREFS`` or ``BASEDIRECTION`` (which the general reader reads), and
every box with a non-empty ``ID``. A page in any
other shape is left to the general reader; the two give the same page (the
tests compare them on generated pages and on files cut short).
"""

from __future__ import annotations

import re
from typing import Any

from .. import _native

# Every repetition and option is possessive: what one takes can never be what follows it, so the
# engine keeps no places to go back to (a third less matching time).
_SPACE = r"[ \t\r\n]*+"
# an attribute value: no markup, no character XML forbids or turns into a space, the named references
_CHARACTERS = r'[^"<>&\x00-\x1f\ufffe\uffff]'
_TEXT = rf"{_CHARACTERS}*+(?:&(?:amp|lt|gt|quot|apos|#39);{_CHARACTERS}*+)*+"
# the value of any other attribute: no "=" either, so that no ' CONTENT="' stands in one (the contents
# of a line are found by that alone)
_NAME = r'[^"<>&=\x00-\x1f\ufffe\uffff]'
_VALUE = rf"{_NAME}*+(?:&(?:amp|lt|gt|quot|apos|#39);{_NAME}*+)*+"
# a coordinate: plain ASCII digits (the native scanner reads no others; float() would take any script's),
# and far inside the 32-bit float range however it is summed
_NUMBER = r"-?[0-9]{1,9}(?:\.[0-9]{1,9})?+"
_ID = rf"(?=[^\"]){_VALUE}"  # not empty
_COORDINATES = rf' HPOS="{_NUMBER}" VPOS="{_NUMBER}" WIDTH="{_NUMBER}" HEIGHT="{_NUMBER}"'
_BOX = rf' ID="{_ID}"{_COORDINATES}'
# a block's box, its TYPE after it or (as ABBYY writes composed blocks) before the coordinates
_BLOCK_BOX = rf' ID="{_ID}"(?: TYPE="{_VALUE}"{_COORDINATES}|{_COORDINATES}(?: TYPE="{_VALUE}")?+)'
_STYLE = rf'(?: STYLEREFS="{_VALUE}")?+'
_WC = rf'(?: WC="{_VALUE}")?+'
_CONTENT = rf' CONTENT="{_TEXT}"'
# a word's attributes after its box, as Tesseract (WC CONTENT) and ABBYY (CONTENT, its parts of a
# hyphenated word, WC) write them
_WORD_REST = (rf'{_STYLE}(?:{_WC}{_CONTENT}|{_CONTENT}(?: SUBS_TYPE="{_VALUE}" SUBS_CONTENT="{_TEXT}")?+{_WC})'
              rf'{_STYLE}')
_WORD = rf"<String{_BOX}{_WORD_REST}/>"
_SP = rf'<SP(?: ID="{_VALUE}")?+ WIDTH="{_NUMBER}" VPOS="{_NUMBER}" HPOS="{_NUMBER}"/>'
_HYP = rf'<HYP{_CONTENT}(?: WIDTH="{_NUMBER}" VPOS="{_NUMBER}" HPOS="{_NUMBER}")?+/>'
_LINE = (rf'<TextLine{_BOX}(?: BASELINE="{_VALUE}")?+{_STYLE}(?:/>|>{_SPACE}'
         rf"(?:(?:{_WORD}|{_SP}|{_HYP}){_SPACE})*+</TextLine>)")
_TEXT_BLOCK = rf"<TextBlock{_BLOCK_BOX}{_STYLE}(?:/>|>{_SPACE}(?:{_LINE}{_SPACE})*+</TextBlock>)"
_PICTURE = rf"<(?:Illustration|GraphicalElement){_BLOCK_BOX}{_STYLE}/>"
_COMPOSED = (rf"<ComposedBlock{_BLOCK_BOX}{_STYLE}>{_SPACE}(?:(?:{_TEXT_BLOCK}|{_PICTURE}){_SPACE})*+"
             r"</ComposedBlock>")
_SPACES = ("PrintSpace", "TopMargin", "LeftMargin", "RightMargin", "BottomMargin")
_PAGE_SPACE = (rf'<({"|".join(_SPACES)})(?: ID="{_VALUE}")?+(?:{_COORDINATES})?+(?: PC="{_VALUE}")?+{_STYLE}'
               rf"(?:/>|>{_SPACE}(?:(?:{_TEXT_BLOCK}|{_PICTURE}|{_COMPOSED}){_SPACE})*+</\1>)")

#: The body of a page (what stands between its start and end tags) in the plain shape.
BODY = re.compile(rf"{_SPACE}(?:{_PAGE_SPACE}{_SPACE})*+\Z")

_LEVELS = {"region": 0, "line": 1, "word": 2}  # the native reader's numbers of the levels


def page_boxes(body: str, level: str) -> list[dict[str, Any]]:
    """The boxes at ``level`` of a page body that :data:`BODY` matched, as the general reader builds them.

    Ids are the elements' ``ID``; labels the block's ``TYPE``, else the
    element's name; below the blocks each box names its block in
    ``"region"`` and a word its line in ``"line"``; text is a word's
    ``CONTENT``, a line's words joined by spaces with a closing hyphen's
    content at its end, a block's lines joined by line breaks.

    The package's native module reads them (``quorlex._native.alto_boxes``:
    the start tags of blocks, lines, words and closing hyphens in turn,
    their attributes by name), with no Python work per box.
    """
    return _native.alto_boxes(body, _LEVELS[level])
