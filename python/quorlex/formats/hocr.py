"""hOCR (the HTML of OCR engines): reading blocks, lines or words, writing an order back.

A file holds one page per ``ocr_page`` element (several pages in one file
are read one at a time). Elements are known by their ``class``: blocks
(``ocr_carea``, Tesseract's blocks), paragraphs (``ocr_par``), lines
(``ocr_line`` and its kinds ``ocr_header``, ``ocr_caption``,
``ocr_textfloat``, ...), words (``ocrx_word``), and elements that hold no
text (``ocr_separator``, ``ocr_photo``, ``ocr_image``, ...), which are a box
at every level. Geometry is the ``bbox x0 y0 x1 y1`` property of ``title``
(image pixels); the page's size is its ``ocr_page`` bbox. Below the blocks
each box names its block (its ``ocr_carea``, else its paragraph) in
``"region"`` and a word its line in ``"line"``, so that words are read
within their lines and, with ``within_regions``, lines within their blocks.

Parsing: Tesseract writes XHTML, which expat (the standard library's C XML
parser) reads fast and a page at a time; files that are HTML but not XML
(other producers write HTML5) are read again with ``html.parser``, which is
lenient and keeps the positions the writer needs. Both feed the same
builder, so a file reads the same either way. No third-party parser is
needed for either. A page written exactly in Tesseract's shape is read
from its markup instead (:mod:`._hocr_tesseract`), while expat (or
html.parser, for HTML) reads the document around it, for the same page
with far less Python work.
"""

from __future__ import annotations

import codecs
import html
import os
import re
import xml.parsers.expat
from collections.abc import Callable, Generator, Iterator, Sequence
from html.parser import HTMLParser
from typing import Any, BinaryIO

from . import _hocr_tesseract
from ._collector import collector_paused
from ._errors import NOT_A_LAYOUT_FILE, LayoutError, content_kind
from .._page import FLOAT32_LIMIT, PageProblem, check_built_page, check_page, in_float32_range

Entry = tuple[int, dict[str, Any]] | LayoutError

#: The levels a file is read at, coarsest first.
LEVELS = ("region", "line", "word")

# Ranks of the classes: a box at a level is an element of that level's rank
# (or finer, where nothing coarser holds it). Containers (ocr_document,
# ocr_section, ocr_float, ...) are looked through; elements without text are
# boxes at every level.
_CONTAINER, _BLOCK, _PAR, _LINE, _WORD, _NO_TEXT = -1, 0, 1, 2, 3, 4
_LEVEL_RANKS = {"region": _BLOCK, "line": _LINE, "word": _WORD}
_RANKS = {
    **dict.fromkeys(("ocr_carea", "ocrx_block", "ocr_column"), _BLOCK),
    "ocr_par": _PAR,
    **dict.fromkeys(("ocr_line", "ocrx_line", "ocr_header", "ocr_footer", "ocr_caption", "ocr_textfloat",
                     "ocr_pageno"), _LINE),
    "ocrx_word": _WORD,
    **dict.fromkeys(("ocr_separator", "ocr_photo", "ocr_image", "ocr_linedrawing", "ocr_noise", "ocr_math",
                     "ocr_chem"), _NO_TEXT),
}
_PAGE_CLASS = "ocr_page"

# Languages written right to left, as hOCR's lang attributes name them
# (two- and three-letter codes, Tesseract's model names).
_RTL_LANGUAGES = frozenset(("ar", "ara", "he", "heb", "iw", "fa", "fas", "per", "ur", "urd", "yi", "yid", "ps",
                            "pus", "syr", "dv", "div", "ug", "uig", "ckb", "sd", "snd"))

# HTML elements that have no end tag.
_VOID = frozenset(("area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source",
                   "track", "wbr"))

_CHUNK = 1 << 16
#: How much of a file's start tells hOCR: its root element and its first ocr_page.
HEAD_SIZE = 1 << 16
#: File name suffixes of HTML.
SUFFIXES = (".hocr", ".html", ".htm")


class _Node:
    """One element inside a page: its hOCR class (or None), its attributes, its contents."""

    __slots__ = ("cls", "rank", "ident", "title", "direction", "directed", "parts", "parent", "start", "end")

    def __init__(self, cls: str | None, ident: str | None, title: str | None, direction: str | None,
                 parent: _Node | None, start: int) -> None:
        self.cls = cls
        self.rank = None if cls is None else _RANKS.get(cls, _CONTAINER)
        self.ident = ident
        self.title = title
        self.direction = direction  # "rtl" or "ltr" as the file gives it (inherited), else None
        self.directed = False  # of a page: whether anything in it gives a direction
        self.parts: list[str | _Node] = []  # text and child elements, in document order
        self.parent = parent
        self.start = start
        self.end = start

    @property
    def children(self) -> Iterator[_Node]:
        return (part for part in self.parts if isinstance(part, _Node))

    def all_text(self) -> str:
        """Every character of text inside the element."""
        return "".join(part if isinstance(part, str) else part.all_text() for part in self.parts)


_CLASS_CACHE: dict[str, str | None] = {}
_LOCAL_NAMES: dict[str, str] = {}


def _local_name(tag: str) -> str:
    # A tag's name without its prefix, in lower case ("html:SPAN" -> "span"); files use a few.
    local = tag.rpartition(":")[2].lower()
    if len(_LOCAL_NAMES) < 1024:
        _LOCAL_NAMES[tag] = local
    return local


def _class_of(value: str) -> str | None:
    # The first hOCR class of a class attribute ("ocr_line ocrx_line" -> "ocr_line"); files repeat a few.
    found = _CLASS_CACHE.get(value, "")
    if found != "":
        return found
    found = next((name for name in value.split() if name.startswith(("ocr_", "ocrx_"))), None)
    if len(_CLASS_CACHE) < 1024:
        _CLASS_CACHE[value] = found
    return found


def _direction(attributes: dict[str, str], inherited: str | None) -> str | None:
    value = (attributes.get("dir") or "").strip().lower()
    if value in ("rtl", "ltr"):
        return value
    lang = attributes.get("lang") or attributes.get("xml:lang")
    if lang and lang.strip().lower().replace("_", "-").split("-")[0] in _RTL_LANGUAGES:
        return "rtl"
    return inherited


class _Builder:
    """Turns parser events into page trees; hands each page over as it closes."""

    def __init__(self, on_page: Callable[[_Node], None]) -> None:
        self.on_page = on_page
        # (tag, node inside a page, direction, where its text goes)
        self.stack: list[tuple[str, _Node | None, str | None, list[str | _Node]]] = []
        self.outside: list[str | _Node] = []  # text outside the pages since the last element there, dropped
        self.root: str | None = None
        self.pages = 0
        self.page = _Node(None, None, None, None, None, 0)  # the page open now

    def start(self, tag: str, attributes: dict[str, str], position: int = 0, tag_end: int = 0) -> None:
        local = _LOCAL_NAMES.get(tag) or _local_name(tag)
        stack = self.stack
        parent: _Node | None
        if stack:
            _, parent, direction, _ = stack[-1]
        else:
            parent = direction = None
            if self.root is None:
                self.root = local
        if "dir" in attributes or "lang" in attributes or "xml:lang" in attributes:
            direction = _direction(attributes, direction)
        value = attributes.get("class")
        cls = _class_of(value) if value and "ocr" in value else None
        if parent is not None or cls == _PAGE_CLASS:
            node = _Node(cls, attributes.get("id") or None, attributes.get("title"), direction, parent,
                         position)
            if parent is not None:
                parent.parts.append(node)
            else:
                self.page = node
            if direction is not None:
                self.page.directed = True
            stack.append((local, node, direction, node.parts))
        else:
            self.outside.clear()  # what came before is dropped: it is no page's
            stack.append((local, None, direction, self.outside))
        if local in _VOID:  # no end tag follows in HTML (in XHTML, the one that does finds nothing open)
            self.end(local, tag_end)

    def expat_handlers(self) -> tuple[Callable[[str, dict[str, str]], None], Callable[[str], None],
                                      Callable[[str], None]]:
        """Start, end and text handlers for expat that build what :meth:`start`, :meth:`end` and
        :meth:`data` would from the same events, with less work per event.

        In well-formed XML an end tag always closes the innermost element
        (a void element, closed at its start, is no longer open when its
        end tag comes, and nothing else is open under its name), and no
        position is kept. A page has thousands of elements: these run for
        each, so names are bound to locals.
        """
        stack = self.stack
        start_any = self.start
        closed = self._closed
        voids = _VOID
        local_names = _LOCAL_NAMES
        classes = _CLASS_CACHE

        def start(tag: str, attributes: dict[str, str]) -> None:
            local = local_names.get(tag) or _local_name(tag)
            if stack and local not in voids:
                _, parent, direction, _ = stack[-1]
                if parent is not None and not ("dir" in attributes or "lang" in attributes
                                               or "xml:lang" in attributes):
                    # the common case: an element inside a page that gives no direction
                    value = attributes.get("class")
                    cls = None
                    if value:
                        cls = classes.get(value, "")
                        if cls == "":
                            cls = _class_of(value)
                    node = _Node(cls, attributes.get("id") or None, attributes.get("title"), direction, parent, 0)
                    parent.parts.append(node)
                    stack.append((local, node, direction, node.parts))
                    return
            start_any(tag, attributes)

        def end(tag: str) -> None:
            entry = stack[-1]
            if entry[0] == tag or entry[0] == (local_names.get(tag) or _local_name(tag)):
                stack.pop()
                node = entry[1]
                if node is not None and node.parent is None:  # a page (no position is kept here)
                    closed(node, 0)

        def data(text: str) -> None:
            stack[-1][3].append(text)

        return start, end, data

    def end(self, tag: str, position: int = 0) -> None:
        local = tag.rpartition(":")[2].lower() if ":" in tag else tag.lower()
        stack = self.stack
        if stack and stack[-1][0] == local:  # as always in XML
            self._closed(stack.pop()[1], position)
            return
        # Close the innermost open element of this name, and any left open inside it.
        for depth in range(len(stack) - 1, -1, -1):
            if stack[depth][0] == local:
                break
        else:
            return
        while len(stack) > depth:
            self._closed(stack.pop()[1], position)

    def _closed(self, node: _Node | None, position: int) -> None:
        if node is not None:
            node.end = position
            if node.parent is None:
                self.pages += 1
                self.on_page(node)

    def data(self, text: str) -> None:
        if self.stack:
            self.stack[-1][3].append(text)

    def close(self, position: int) -> None:
        """Ends every element left open (a truncated file keeps the pages it has)."""
        if self.stack:
            self.end(self.stack[0][0], position)


class _HTMLEvents(HTMLParser):
    """``html.parser`` feeding a builder; with ``text`` (the whole document), each element's span in it."""

    def __init__(self, builder: _Builder, text: str | None = None) -> None:
        super().__init__(convert_charrefs=True)
        self.builder = builder
        self.text = text
        self.line_starts = [0]

    def _offset(self) -> int:
        # Where the current tag starts in the text (0 when positions are not kept).
        if self.text is None:
            return 0
        line, column = self.getpos()
        while len(self.line_starts) < line:
            self.line_starts.append(self.text.index("\n", self.line_starts[-1]) + 1)
        return self.line_starts[line - 1] + column

    def _tag_end(self, start: int) -> int:
        return start + len(self.get_starttag_text() or "") if self.text is not None else 0

    def handle_starttag(self, tag: str, attrs: list[tuple[str, str | None]]) -> None:
        start = self._offset()
        self.builder.start(tag, {k: v or "" for k, v in attrs}, start, self._tag_end(start))

    def handle_startendtag(self, tag: str, attrs: list[tuple[str, str | None]]) -> None:
        start = self._offset()
        end = self._tag_end(start)
        self.builder.start(tag, {k: v or "" for k, v in attrs}, start, end)
        self.builder.end(tag, end)

    def handle_endtag(self, tag: str) -> None:
        start = self._offset()
        self.builder.end(tag, self.text.index(">", start) + 1 if self.text is not None else 0)

    def handle_data(self, data: str) -> None:
        self.builder.data(data)


# -- boxes of a page -----------------------------------------------------------


def _nearest(node: _Node, out: list[_Node] | None = None) -> list[_Node]:
    """The nearest elements inside ``node`` that have an hOCR class other than a container's (added to ``out``)."""
    if out is None:
        out = []
    for part in node.parts:
        if isinstance(part, _Node):
            if part.rank is None or part.rank == _CONTAINER:
                _nearest(part, out)
            else:
                out.append(part)
    return out


def _holds_lines(node: _Node) -> bool:
    # A line kind used as a block (an ocr_header holding ocr_lines) is read as one.
    return any(child.rank == _LINE for child in _nearest(node))


def _boxes(node: _Node, rank: int, out: list[_Node]) -> list[_Node]:
    """The elements that are boxes at ``rank`` inside ``node``, in document order."""
    for child in _nearest(node):
        if child.rank == _NO_TEXT:
            out.append(child)
        elif child.rank is not None and child.rank >= rank and not (
                child.rank == _LINE == rank and _holds_lines(child)):
            out.append(child)
        elif _nearest(child):
            _boxes(child, rank, out)
        elif child.all_text().strip():  # text that is not divided down to the level
            out.append(child)
    return out


def _holders(node: _Node) -> tuple[_Node | None, _Node | None]:
    """The block (an ``ocr_carea``, else the paragraph) and the line that hold ``node``, where it has them."""
    block = paragraph = line = None
    parent = node.parent
    while parent is not None:
        if parent.rank == _LINE and line is None:
            line = parent
        elif parent.rank == _PAR and paragraph is None:
            paragraph = parent
        elif parent.rank == _BLOCK and block is None:
            block = parent
        parent = parent.parent
    return block or paragraph, line


def _text(node: _Node) -> str:
    """A block's lines joined by line breaks, a line's words by spaces, a word's content."""
    if len(node.parts) == 1 and isinstance(node.parts[0], str):  # a word, most often
        return " ".join(node.parts[0].split())
    parts = [child for child in _nearest(node) if child.rank != _NO_TEXT]
    if not parts:
        return " ".join(node.all_text().split())
    separator = " " if all(child.rank == _WORD for child in parts) else "\n"
    texts = []
    for child in parts:
        inside = child.parts
        # a word's content, read here, as most of what a block or line holds are words
        text = " ".join(inside[0].split()) if len(inside) == 1 and isinstance(inside[0], str) else _text(child)
        if text:
            texts.append(text)
    return separator.join(texts)


def _where(node: _Node) -> str:
    return f"{node.cls} {node.ident!r}" if node.ident else str(node.cls)


def _bbox(node: _Node, field: str | None = None) -> list[float] | None:
    """The ``bbox`` property of the element's title, or None if it has none.

    ``field`` names the title in messages (by default, the element's).
    """
    title = node.title
    if not title or "bbox" not in title:
        return None
    if title.startswith("bbox "):
        # As Tesseract writes it, first and plain: "bbox 10 20 300 40; x_wconf 93".
        first = title.partition(";")[0]
        values = first.split()
        if len(values) == 5 and '"' not in first:
            try:
                x1, y1, x2, y2 = float(values[1]), float(values[2]), float(values[3]), float(values[4])
            except ValueError:
                pass
            else:
                # every value finite and within the 32-bit range (a NaN fails the test)
                if abs(x1) < FLOAT32_LIMIT and abs(y1) < FLOAT32_LIMIT and abs(x2) < FLOAT32_LIMIT \
                        and abs(y2) < FLOAT32_LIMIT:
                    return [x1, y1, x2, y2]
        # Anything else is read below, which names what is wrong.
    if field is None:
        field = f"{_where(node)}/@title"
    for prop in _properties(title):
        name, _, value = prop.strip().partition(" ")
        if name != "bbox":
            continue
        values = value.split()
        if len(values) != 4:
            raise PageProblem(f"bbox must hold 4 numbers, got {len(values)}", field)
        numbers = []
        for text in values:
            try:
                number = float(text)
            except ValueError:
                raise PageProblem(f"bbox: expected a number, got {text!r}", field) from None
            numbers.append(in_float32_range(number, repr(text), field))
        return numbers
    return None


def _properties(title: str) -> list[str]:
    # The ";"-separated properties of a title; a quoted value (an image's path) may hold ";".
    if '"' not in title:
        return title.split(";")
    return re.findall(r'(?:[^;"]|"[^"]*")+', title)


def _extent(node: _Node) -> list[float] | None:
    # The bbox of an element that gives none: the union of those inside it.
    found = [b for b in (_bbox(child) or _extent(child) for child in node.children) if b]
    if not found:
        return None
    return [min(b[0] for b in found), min(b[1] for b in found), max(b[2] for b in found), max(b[3] for b in found)]


def _page(node: _Node, rank: int, body: str | None = None) -> dict[str, Any]:
    """The page of an ``ocr_page`` element; raises :class:`PageProblem`.

    ``body``, where given, is the page's contents in Tesseract's own shape
    (:data:`_hocr_tesseract.PAGE`), read from its markup in place of the
    element's children (which the reader then left out).
    """
    page: dict[str, Any] = {}
    size = _bbox(node, "ocr_page/@title")
    if size is not None:
        page["width"], page["height"] = size[2], size[3]
        if size[2] <= 0 or size[3] <= 0:
            raise PageProblem("the page's bbox must have a positive width and height", "ocr_page/@title")
    if body is not None:
        boxes, direction = _hocr_tesseract.page_boxes(body, rank, node.direction, node.directed, _direction)
    else:
        boxes = _element_boxes(node, rank)
        direction = _page_direction(node)
    page["boxes"] = boxes
    if direction is None:  # the file says nothing: text in a right-to-left script (Arabic, Hebrew) says so
        from .._direction import script_direction

        texts = [box["text"] for box in boxes if "text" in box]
        # only letters beyond ASCII can be right to left: most pages need no look at each letter
        if not "".join(texts).isascii() and script_direction(texts) == "rtl":
            direction = "rtl"
    if direction is not None:
        page["direction"] = direction
    # boxes read from Tesseract's shape are right as built (non-empty ids, labels, bboxes of 9 digits)
    return check_page(page) if body is None else check_built_page(page)


def _element_boxes(node: _Node, rank: int) -> list[dict[str, Any]]:
    """The boxes at ``rank`` of the page element ``node``, as the page format has them."""
    boxes = []
    containers: dict[int, str] = {}  # the ids of the blocks and lines that boxes belong to
    held_by: dict[int, tuple[_Node | None, _Node | None]] = {}  # _holders of the boxes in each element

    def container_id(container: _Node) -> str:
        # a block or line without an id is named by its class and place, apart from the boxes' own ids
        key = id(container)
        if key not in containers:
            containers[key] = container.ident or f"{container.cls}[{len(containers)}]"
        return containers[key]

    for index, element in enumerate(_boxes(node, rank, [])):
        bbox = _bbox(element) or _extent(element)
        if bbox is None:
            raise PageProblem("no bbox in the title of the element or of any inside it", f"{_where(element)}/@title")
        box: dict[str, Any] = {"id": element.ident or str(index), "bbox": bbox, "label": element.cls}
        if rank != _BLOCK:  # below the blocks: each box names its block, a word its line
            holders = held_by.get(id(element.parent))
            if holders is None:  # the words of a line have the same
                holders = held_by[id(element.parent)] = _holders(element)
            block, line = holders
            if block is not None:
                box["region"] = container_id(block)
            if line is not None and element.rank == _WORD:
                box["line"] = container_id(line)
        if element.rank != _NO_TEXT:
            text = _text(element)
            if text:
                box["text"] = text
        boxes.append(box)
    return boxes


def _page_direction(page: _Node) -> str | None:
    """The direction most of the page's words have, where the file gives one (``dir``, or a ``lang`` written so)."""
    if not page.directed:
        return None
    words = [word.direction for word in _boxes(page, _WORD, []) if word.rank != _NO_TEXT]
    return "rtl" if 2 * words.count("rtl") > len(words) else "ltr"


# -- reading --------------------------------------------------------------------


def _entry(path: str, index: int, node: _Node, rank: int, body: str | None = None) -> Entry:
    try:
        return index, _page(node, rank, body)
    except PageProblem as exc:
        return LayoutError(path, exc.problem, page=index, field=exc.field)


_DECLARED = re.compile(rb"""(?:<\?xml[^>]*encoding|<meta[^>]*charset)\s*=\s*["']?([A-Za-z0-9._-]+)""", re.IGNORECASE)
_FIRST_ELEMENT = re.compile(rb"<([A-Za-z][^\s/>]*)")
_COMMENT = re.compile(rb"<!--.*?(?:-->|\Z)", re.DOTALL)


def root_element(head: bytes) -> str | None:
    """The name of the first element in the first bytes of a markup file (``"html"``, ``"alto"``...), lower case."""
    match = _FIRST_ELEMENT.search(_COMMENT.sub(b"", head))
    return match.group(1).decode("ascii", "replace").rpartition(":")[2].lower() if match else None


def read_hocr(path: str | os.PathLike[str], level: str = "region") -> Iterator[Entry]:
    """The pages of an hOCR file, one per ``ocr_page``, read as they come.

    Parameters
    ----------
    path : str or os.PathLike
        The file (XHTML as Tesseract writes it, or HTML).
    level : {"region", "line", "word"}
        What the boxes are: blocks (``ocr_carea``; ``ocr_par`` where a page
        has none), lines (``ocr_line`` and its kinds) or words
        (``ocrx_word``). Elements without text (``ocr_separator``,
        ``ocr_photo``, ...) are boxes at every level.

    Returns
    -------
    iterator of (int, dict) or LayoutError
        Each page as ``(index, page)`` in the quorlex page format (ids are
        the elements' ``id`` or their position in the page, labels their
        hOCR class, ``text`` a block's lines joined by line breaks or a
        line's words by spaces), or a :class:`LayoutError` for a bad page;
        a file that is not hOCR is one error with ``page=None``.

    Raises
    ------
    ValueError
        For a ``level`` that is not one of the three.
    """
    if level not in _LEVEL_RANKS:
        raise ValueError(f"level must be one of {', '.join(LEVELS)}, got {level!r}")
    return _read(os.fspath(path), _LEVEL_RANKS[level])


def _read(path: str, rank: int) -> Iterator[Entry]:
    with open(path, "rb") as file:
        head = file.read(_CHUNK)
        if content_kind(head) != "xml":
            yield LayoutError(path, NOT_A_LAYOUT_FILE)
            return
        file.seek(0)
        try:
            builder, given = yield from _read_xml(path, file, rank)
        except LayoutError as exc:
            yield exc
            return
        if builder is None:  # not XML: read again as HTML, past the pages already given
            file.seek(0)
            try:
                builder = yield from _read_html(path, file, rank, head, given)
            except LayoutError as exc:
                yield exc
                return
    if builder.pages == 0:
        root = builder.root
        if root is None:
            yield LayoutError(path, NOT_A_LAYOUT_FILE)
        elif root != "html":
            yield LayoutError(path, f"not hOCR: the root element is <{root}>, expected <html>")
        else:
            yield LayoutError(path, "not hOCR: no element of class ocr_page")


# The errors expat reports at the end of a document that stops in the middle.
_CUT_SHORT = frozenset(xml.parsers.expat.errors.codes[message] for message in (
    xml.parsers.expat.errors.XML_ERROR_NO_ELEMENTS, xml.parsers.expat.errors.XML_ERROR_UNCLOSED_TOKEN,
    xml.parsers.expat.errors.XML_ERROR_UNCLOSED_CDATA_SECTION, xml.parsers.expat.errors.XML_ERROR_PARTIAL_CHAR))


def _read_xml(path: str, file: BinaryIO, rank: int) -> Generator[Entry, None, tuple[_Builder | None, int]]:
    """Reads with expat, giving pages as they close; the builder (None where the file is not XML), pages given.

    Raises LayoutError for XML that stops short (a file cut off), which is no HTML to read leniently.
    """
    queue: list[tuple[_Node, int]] = []  # pages closed, each with the byte offset of its end tag
    parser = xml.parsers.expat.ParserCreate()
    builder = _Builder(lambda node: queue.append((node, parser.CurrentByteIndex)))
    parser.buffer_text = True
    parser.buffer_size = _CHUNK
    parser.StartElementHandler, parser.EndElementHandler, parser.CharacterDataHandler = builder.expat_handlers()
    # XHTML's named entities (&nbsp;) come from its DTD, which is not read.
    parser.SkippedEntityHandler = lambda name, is_parameter: builder.data(html.unescape(f"&{name};"))
    feed = _TesseractPages(parser, builder, declares_utf8(file.read(_CHUNK)))
    file.seek(0)
    index = 0
    while True:
        chunk = file.read(_CHUNK)
        with collector_paused():
            try:
                feed.feed(chunk)
            except xml.parsers.expat.ExpatError as exc:
                if not chunk and exc.code in _CUT_SHORT:
                    # XML to its end, which comes too soon: a file cut short, not HTML to read leniently
                    raise LayoutError(path, f"malformed XML: {xml.parsers.expat.errors.messages[exc.code]}",
                                      field=f"line {exc.lineno}, column {exc.offset + 1}") from None
                return None, index
            entries = [_entry(path, index + k, node, rank, feed.bodies.pop(offset, None))
                       for k, (node, offset) in enumerate(queue)]
        queue.clear()
        yield from entries
        index += len(entries)
        if not chunk:
            return builder, index


def declares_utf8(head: bytes) -> bool:
    """Whether a markup file's start says its text is UTF-8 (or says nothing, which in XML means UTF-8)."""
    declared = _DECLARED.search(head)
    try:
        return declared is None or codecs.lookup(declared.group(1).decode("ascii")).name == "utf-8"
    except LookupError:
        return False


# Every byte but line breaks made a space.
_BLANK = bytes(byte if byte in b"\r\n" else 0x20 for byte in range(256))
# A page is read from its markup only while this much of the file, at most, is waiting for its end.
_PAGE_LIMIT = 1 << 26


class _TesseractPages:
    """Gives a document to expat, and takes the pages written in Tesseract's shape out of its way.

    Each such page (:data:`_hocr_tesseract.PAGE`) goes to expat as its
    start tag, blanks (:func:`_blank`) and its end tag: expat still sees the
    whole document (its structure, whether it is well formed, the direction
    around the page), and the page's body is kept in :attr:`bodies` under
    the byte offset (as expat counts) of its end tag, where the page that
    closes there is read from it. A page that comes where a page cannot start (inside another page)
    or in any other shape is given to expat as it is.
    """

    def __init__(self, parser: xml.parsers.expat.XMLParserType, builder: _Builder, utf8: bool) -> None:
        self.parser = parser
        self.builder = builder
        self.enabled = utf8
        self.bodies: dict[int, str] = {}
        self.fed = 0  # bytes given to expat
        self.pending = b""  # bytes held back: the start of a page whose end has not come yet
        self.searched = 1

    def _parse(self, data: bytes) -> None:
        self.parser.Parse(data)
        self.fed += len(data)

    def feed(self, chunk: bytes) -> None:
        """Gives expat ``chunk`` (after what was held back), and the document's end with an empty one."""
        final = not chunk
        data = self.pending + chunk
        marker = _hocr_tesseract.PAGE_START
        searched = self.searched  # where the end of the page held back was last looked for
        self.searched = 1
        while self.enabled:
            start = data.find(marker)
            if start < 0:
                # the start of a marker may end the chunk
                start = len(data) if final else max(len(data) - len(marker) + 1, 0)
                self._parse(data[:start])
                data = data[start:]
                break
            self._parse(data[:start])
            data = data[start:]
            end = min((found for found in (data.find(marker, searched), data.find(b"</body>", searched)) if found > 0),
                      default=len(data) if final or len(data) > _PAGE_LIMIT else -1)
            if end < 0:  # the page goes on in the next chunk
                self.searched = max(len(data) - len(marker) + 1, 1)
                break
            searched = 1
            self._page(data[:end])
            data = data[end:]
        self.pending = b""
        if self.enabled:
            self.pending = data
        else:
            self._parse(data)
        if final:
            self.parser.Parse(b"", True)

    def _page(self, data: bytes) -> None:
        # a page's markup and what follows it up to the next page
        found = None
        if not any(entry[1] is not None for entry in self.builder.stack):  # not inside a page
            try:
                found = _hocr_tesseract.PAGE.match(data.decode("utf-8"))
            except UnicodeDecodeError:
                pass
        if found is None:
            self._parse(data)
            return
        tag_end = len(found.group(1).encode("utf-8"))
        body_end = tag_end + len(found.group(2).encode("utf-8"))
        blank = _blank(data[tag_end:body_end])
        self.bodies[self.fed + tag_end + len(blank)] = found.group(2)
        self._parse(data[:tag_end] + blank + data[body_end:])


def _blank(body: bytes) -> bytes:
    """What expat is given in place of a page's body: blanks, on as many lines, ending at the same column.

    Positions in expat's messages past the page stay those of the file.
    Most bodies end in spaces after their last line break: the blanks are
    then the line breaks alone, and those spaces; otherwise (a line break
    that is a carriage return, letters beyond ASCII on the last line) every
    byte but the line breaks becomes a space.
    """
    last = body.rfind(b"\n")
    if b"\r" in body or not body[last + 1:].isascii():
        return body.translate(_BLANK)
    return b"\n" * body.count(b"\n") + b" " * (len(body) - last - 1)


class _TesseractHTMLPages:
    """Gives a document's text to html.parser, and takes the pages written in Tesseract's shape out of its way.

    Each such page (:data:`_hocr_tesseract.PAGE`) goes to html.parser as its
    start and end tags alone, and its body is kept in :attr:`bodies` under
    the page's number in the file, where the page is read from it: the same
    as :class:`_TesseractPages` does for expat, with no positions to keep
    (html.parser tells no errors). A page that comes where a page cannot
    start (inside another page) or in any other shape is given as it is.
    """

    def __init__(self, events: _HTMLEvents, builder: _Builder) -> None:
        self.events = events
        self.builder = builder
        self.bodies: dict[int, str] = {}
        self.pending = ""  # the last characters of what was given, which may start a page
        self.held: list[str] = []  # the texts of a page whose end has not come yet
        self.held_size = 0

    def feed(self, text: str, final: bool) -> None:
        """Gives html.parser ``text`` (after what was held back); ``final`` for the document's end."""
        marker = _hocr_tesseract.PAGE_START.decode("ascii")
        if self.held:  # a page waits for its end: joined once it comes, not at every text
            previous = self.held[-1]
            self.held.append(text)
            self.held_size += len(text)
            window = previous[len(previous) - len(marker) + 1:] + text
            if not final and self.held_size <= _PAGE_LIMIT and marker not in window and "</body>" not in window:
                return
            data = "".join(self.held)
            self.held = []
        else:
            data = self.pending + text
        self.pending = ""
        while True:
            start = data.find(marker)
            if start < 0:
                start = len(data) if final else max(len(data) - len(marker) + 1, 0)  # a marker may end the text
                self.events.feed(data[:start])
                self.pending = data[start:]
                return
            self.events.feed(data[:start])
            data = data[start:]
            end = min((found for found in (data.find(marker, 1), data.find("</body>", 1)) if found > 0),
                      default=len(data) if final or len(data) > _PAGE_LIMIT else -1)
            if end < 0:  # the page goes on in the next text
                self.held, self.held_size = [data], len(data)
                return
            self._page(data[:end])
            data = data[end:]

    def _page(self, data: str) -> None:
        # a page's markup and what follows it up to the next page
        builder = self.builder
        found = None
        if not any(entry[1] is not None for entry in builder.stack):  # not inside a page
            found = _hocr_tesseract.PAGE.match(data)
        if found is None:
            self.events.feed(data)
            return
        start_tag = found.group(1)
        self.events.feed(start_tag)
        opened = builder.stack[-1][1] if builder.stack else None
        if opened is None or opened.parent is not None:  # the tag was no page's (it stood in a script, say)
            self.events.feed(data[len(start_tag):])
            return
        self.bodies[builder.pages] = found.group(2)
        self.events.feed("</div>")  # closes the page just opened, the innermost element
        self.events.feed(data[found.end():])


def _read_html(path: str, file: BinaryIO, rank: int, head: bytes, skip: int) -> Generator[Entry, None, _Builder]:
    """Reads with html.parser, giving the pages after the first ``skip`` as they close; raises LayoutError."""
    queue: list[_Node] = []
    builder = _Builder(queue.append)
    events = _HTMLEvents(builder)
    feed = _TesseractHTMLPages(events, builder)
    declared = _DECLARED.search(head)
    encoding = declared.group(1).decode("ascii") if declared else "utf-8"
    try:
        decoder = codecs.getincrementaldecoder(encoding)()
        if head.startswith(codecs.BOM_UTF8) and codecs.lookup(encoding).name == "utf-8":
            decoder = codecs.getincrementaldecoder("utf-8-sig")()
    except LookupError:
        raise LayoutError(path, f"unsupported encoding {encoding!r}") from None
    index = 0
    offset = 0
    while True:
        chunk = file.read(_CHUNK)
        with collector_paused():
            try:
                feed.feed(decoder.decode(chunk, final=not chunk), not chunk)
            except UnicodeDecodeError as exc:
                raise LayoutError(path, f"not {encoding} text", field=f"byte {offset + exc.start}") from None
            offset += len(chunk)
            if not chunk:
                events.close()
                builder.close(0)
            bodies = [feed.bodies.pop(index + k, None) for k in range(len(queue))]  # those of pages given too
            entries = [_entry(path, index + k, node, rank, bodies[k]) for k, node in enumerate(queue)
                       if index + k >= skip]
        index += len(queue)
        queue.clear()
        yield from entries
        if not chunk:
            return builder


# -- writing --------------------------------------------------------------------


def _order_keys(page: _Node, order: Sequence[str], index: int) -> dict[int, int]:
    """For each element that holds a box of ``order`` (or is one), the first place in it of any.

    Boxes of the level that ``order`` leaves out (the separators, which a
    written order does not list) keep their places.
    """
    wanted = set(map(str, order))
    for rank in (_BLOCK, _LINE, _WORD):
        boxes = _boxes(page, rank, [])
        ids = [box.ident or str(k) for k, box in enumerate(boxes)]
        if len(wanted) == len(order) and wanted <= set(ids):
            break
    else:
        raise ValueError(f"page {index}: the order must name boxes of the page at one level "
                         f"(region, line or word), each once, as read_hocr gives them")
    place = {str(box_id): k for k, box_id in enumerate(order)}
    keys: dict[int, int] = {}
    for box, box_id in zip(boxes, ids):
        if box_id not in place:
            continue
        key = place[box_id]
        node: _Node | None = box
        while node is not None and keys.get(id(node), key + 1) > key:
            keys[id(node)] = key
            node = node.parent
    return keys


def _reordered(node: _Node, keys: dict[int, int], text: str) -> str:
    """The element's text with the children that hold boxes put in order in their own places."""
    children = list(node.children)
    moving = sorted((child for child in children if id(child) in keys), key=lambda child: keys[id(child)])
    if not moving:
        return text[node.start:node.end]
    pieces = []
    at = node.start
    taken = iter(moving)
    for child in children:
        if id(child) in keys:
            pieces.append(text[at:child.start])
            pieces.append(_reordered(next(taken), keys, text))
            at = child.end
    pieces.append(text[at:node.end])
    return "".join(pieces)


def with_order(data: bytes, orders: Sequence[Sequence[str]]) -> bytes:
    """``data`` (an hOCR document) with its elements in the order given.

    Parameters
    ----------
    data : bytes
        The document, UTF-8 (or ASCII) as hOCR files are.
    orders : sequence of sequences of str
        For each ``ocr_page`` of the document, the ids of its boxes at one
        level (as :func:`read_hocr` gives them) in reading order; boxes left
        out keep their places, and an empty order leaves its page as it is.

    Returns
    -------
    bytes
        The document with each page's boxes moved into that order: the
        boxes that share a parent element swap places, and so do the
        elements that hold them (the blocks of a line-level order, by the
        first of their lines), as far as the nesting allows. Everything
        else, the whitespace between elements included, is as it was,
        byte for byte.

    Raises
    ------
    ValueError
        When the document is in another encoding, or ``orders`` does not
        give one order per page that names boxes of one level, each once.
    """
    from .page_xml import check_encoding

    check_encoding(data)
    text = data.decode("utf-8", "surrogateescape")  # any byte, kept as it is
    pages: list[_Node] = []
    builder = _Builder(pages.append)
    events = _HTMLEvents(builder, text)
    events.feed(text)
    events.close()
    builder.close(len(text))
    if len(orders) != len(pages):
        raise ValueError(f"orders gives {len(orders)} pages, the document has {len(pages)}")
    pieces = []
    at = 0
    for index, (page, order) in enumerate(zip(pages, orders)):
        if order:  # an empty order leaves the page as it is (one that could not be read, say)
            pieces.append(text[at:page.start])
            pieces.append(_reordered(page, _order_keys(page, order, index), text))
            at = page.end
    pieces.append(text[at:])
    return "".join(pieces).encode("utf-8", "surrogateescape")
