"""ALTO (versions 2, 3 and 4): reading blocks, lines or words; writing an order back.

An ALTO file holds one or more pages: ``alto/Layout/Page``, each with its
``WIDTH`` and ``HEIGHT`` and its page spaces (``TopMargin``, ``LeftMargin``,
``RightMargin``, ``BottomMargin``, ``PrintSpace``), which hold the blocks:
``TextBlock`` (of ``TextLine``s, of ``String``s), ``Illustration``,
``GraphicalElement`` and ``ComposedBlock`` (a group of blocks). Every
element's box is ``HPOS``, ``VPOS``, ``WIDTH``, ``HEIGHT`` in the file's
``MeasurementUnit``: ``pixel``, ``mm10`` (tenths of a millimetre) or
``inch1200``. ALTO states no image resolution, so coordinates stay in the
file's unit, the page size and the boxes alike; the page's ``"unit"`` says
which.

What becomes a box depends on the level:

* ``"region"``: each block. A ``ComposedBlock`` that holds text blocks
  gives its blocks (it is a grouping, such as an article, whose parts are
  read in turn); one of illustrations and graphics alone is one picture
  and gives one box.
* ``"line"``: each ``TextLine``, and the blocks without lines as above.
* ``"word"``: each ``String`` (a line without any is a box itself), and
  the blocks without lines as above.

Below the blocks each box names its block in ``"region"`` and a word its
line in ``"line"`` (the element's ``ID``, or its kind and place), so that
words are read within their lines and, with ``within_regions``, lines
within their blocks (see :mod:`quorlex._nested`).

A box's id is its element's ``ID`` (an element without one is numbered by
its position among the page's boxes, ``"3"``); its label the ``LABEL`` of
the first tag its ``TAGREFS`` names (``LayoutTag``, ``StructureTag``,
``RoleTag`` or ``OtherTag``), else its block's ``TYPE``, else its element
name. A line or a word without a label of its own takes its block's, when
the block has one. Its ``"text"``: a word's ``CONTENT``; a line's words
joined by spaces, with the ``CONTENT`` of a closing ``HYP`` (the hyphen of a
word broken at the line's end) kept at its end; a block's lines, joined by
line breaks. A page whose text lines and blocks state a ``BASEDIRECTION``
(ALTO 4.3) has it as its ``"direction"``, and the file's own
``ReadingOrder`` (its ``ElementRef`` targets among the page's boxes, in
document order) is kept as the page's ``"file_order"``.

A page in the plain shape that Tesseract and ABBYY write is read from its
markup (:mod:`._alto_shape`) while the XML parser reads the document
around it, for the same page with far less Python work.

:func:`with_order` copies a file byte for byte except for the order of
its elements and its ``ReadingOrder``.
"""

from __future__ import annotations

import math
import os
import re
import xml.etree.ElementTree as ET
import xml.parsers.expat
from collections import Counter
from collections.abc import Iterable, Iterator, Sequence
from typing import Any

from .._page import FLOAT32_LIMIT, PageProblem, check_built_page, in_float32_range
from . import _alto_shape
from ._collector import collector_paused
from ._errors import NOT_A_LAYOUT_FILE, LayoutError, content_kind
from .hocr import declares_utf8
from .page_xml import _escape, _number, _without_reading_order, check_encoding

Entry = tuple[int, dict[str, Any]] | LayoutError

#: The namespaces of ALTO's major versions; some producers write none.
NAMESPACES = {
    "http://www.loc.gov/standards/alto/ns-v2#": 2,
    "http://www.loc.gov/standards/alto/ns-v3#": 3,
    "http://www.loc.gov/standards/alto/ns-v4#": 4,
    "": 2,
}
#: What becomes a box: blocks, lines or words.
LEVELS = ("region", "line", "word")
_KINDS = ("block", "line", "word")
UNITS = ("pixel", "mm10", "inch1200")

_PAGE_SPACES = ("TopMargin", "LeftMargin", "RightMargin", "BottomMargin", "PrintSpace")
_BLOCKS = frozenset(("TextBlock", "Illustration", "GraphicalElement", "ComposedBlock"))
# Tags whose LABEL names what an element is (a named entity tag names what a word means).
_LABEL_TAGS = frozenset(("LayoutTag", "StructureTag", "RoleTag", "OtherTag"))
_DIRECTIONS = ("ltr", "rtl", "ttb")
# How far ahead of its root element a file is read to see what it is.
_SNIFF_BYTES = 1 << 16


def _split(tag: str) -> tuple[str, str]:
    if tag.startswith("{"):
        namespace, _, local = tag[1:].partition("}")
        return namespace, local
    return "", tag


def _first_tag(chunks: Iterable[bytes]) -> tuple[str, str] | None:
    # The root element of the document in ``chunks``, read no further than it.
    parser: ET.XMLPullParser[ET.Element] = ET.XMLPullParser(events=("start",))
    try:
        for chunk in chunks:
            parser.feed(chunk)
            for event in parser.read_events():
                element = event[-1]  # of a "start" event
                if isinstance(element, ET.Element):
                    return _split(element.tag)
    except (ET.ParseError, LookupError, ValueError):
        return None
    return None


def root_element(path: str | os.PathLike[str]) -> tuple[str, str] | None:
    """The namespace and local name of a file's root element, or None when its start is no XML."""
    with open(path, "rb") as file:
        return _first_tag(iter(lambda: file.read(_SNIFF_BYTES), b""))


def root_element_of(data: bytes) -> tuple[str, str] | None:
    """The namespace and local name of a document's root element, or None when its start is no XML."""
    return _first_tag(data[k:k + _SNIFF_BYTES] for k in range(0, len(data), _SNIFF_BYTES))


def _check_level(level: str) -> None:
    if level not in LEVELS:
        raise ValueError(f"level must be one of {', '.join(LEVELS)}, got {level!r}")


class _Names:
    """The qualified names of ALTO's elements in one namespace."""

    def __init__(self, namespace: str) -> None:
        prefix = f"{{{namespace}}}" if namespace else ""
        self.prefix = prefix
        self.page = prefix + "Page"
        self.spaces = tuple(prefix + name for name in _PAGE_SPACES)
        self.blocks = frozenset(prefix + name for name in _BLOCKS)
        self.text_block = prefix + "TextBlock"
        self.composed = prefix + "ComposedBlock"
        self.line = prefix + "TextLine"
        self.string = prefix + "String"
        self.space = prefix + "SP"
        self.hyphen = prefix + "HYP"
        self.unit = prefix + "MeasurementUnit"
        self.tags = prefix + "Tags"
        self.order = prefix + "ReadingOrder"
        #: The local name of each element that can be a box, by qualified name (its label when it has none).
        self.box_locals = {name: self.local(name) for name in (*self.blocks, self.line, self.string)}

    def local(self, tag: str) -> str:
        return tag[len(self.prefix):]


def _holds_text(block: ET.Element, names: _Names) -> bool:
    """Whether a composed block holds a text block, at any depth."""
    return any(True for _ in block.iter(names.text_block))


def _blocks(container: ET.Element, names: _Names) -> Iterator[ET.Element]:
    """The region-level blocks of a page space, composed blocks of text opened up."""
    for child in container:
        if child.tag not in names.blocks:
            continue
        if child.tag == names.composed and _holds_text(child, names):
            yield from _blocks(child, names)
        else:
            yield child


def box_elements(page: ET.Element, names: _Names,
                 level: str) -> Iterator[tuple[ET.Element, ET.Element, ET.Element | None]]:
    """Each element of ``page`` that is a box at ``level``, with the block it belongs to and, for a
    word, its line, in document order."""
    for space in page:
        if space.tag not in names.spaces:
            continue
        for block in _blocks(space, names):
            lines = block.findall(names.line) if level != "region" and block.tag == names.text_block else None
            if not lines:  # a picture, a rule, or a text block without lines
                yield block, block, None
            elif level == "line":
                for line in lines:
                    yield line, block, None
            else:
                for line in lines:
                    words = line.findall(names.string)
                    for word in words:
                        yield word, block, line
                    if not words:
                        yield line, block, None


def box_ids(elements: Sequence[ET.Element]) -> list[str]:
    """The ids of a page's boxes: each element's ``ID``, or its position among them."""
    return [element.get("ID") or str(k) for k, element in enumerate(elements)]


def line_text(line: ET.Element, names: _Names) -> str:
    """A line's words joined by spaces, with a closing hyphen's content at the end."""
    words = []
    hyphen = ""
    for child in line:
        tag = child.tag
        if tag == names.string:
            words.append(child.get("CONTENT", ""))
        elif tag == names.hyphen:
            hyphen = child.get("CONTENT", "")
    return " ".join(words) + hyphen


def _bbox(attributes: dict[str, str]) -> list[float] | None:
    """The box ``[x1, y1, x2, y2]`` of an element's ``HPOS``, ``VPOS``, ``WIDTH`` and ``HEIGHT``; None
    when one is missing, no number, or the box not within the 32-bit range."""
    try:
        x, y = float(attributes["HPOS"]), float(attributes["VPOS"])
        right, bottom = x + float(attributes["WIDTH"]), y + float(attributes["HEIGHT"])
    except (KeyError, ValueError):
        return None
    # every edge finite and in range (a NaN fails the test, a sum too large only sends it below)
    if abs(x) + abs(y) + abs(right) + abs(bottom) < FLOAT32_LIMIT:
        return [x, y, right, bottom]
    return None


class _PageReader:
    """Turns the ``Page`` elements of one file into pages."""

    def __init__(self, names: _Names, level: str, unit: str, tags: dict[str, str], file_order: list[str]) -> None:
        self.names = names
        self.level = level
        self.unit = unit
        self.tags = tags
        self.file_order = file_order

    def _own_label(self, element: ET.Element) -> str | None:
        refs = element.get("TAGREFS")
        if refs:
            for ref in refs.split():
                label = self.tags.get(ref)
                if label:
                    return label
        return None

    def _where(self, element: ET.Element, position: int) -> str:
        local = self.names.local(element.tag)
        element_id = element.get("ID")
        return f"{local} {element_id!r}" if element_id else f"{local}[{position}]"

    def _bbox_problem(self, element: ET.Element, position: int) -> list[float]:
        """The box of an element whose attributes :func:`_bbox` could not read: what is wrong with them
        raised as a :class:`PageProblem` (or, when the far edge was only too large for the sum of
        magnitudes, the box)."""
        attributes = element.attrib
        where = self._where(element, position)
        values = []
        for name in ("HPOS", "VPOS", "WIDTH", "HEIGHT"):
            text = attributes.get(name)
            if text is None:
                raise PageProblem("missing", f"{where}/@{name}")
            values.append(_number(text, f"{where}/@{name}"))
        x, y, w, h = values
        for end, name in ((x + w, "WIDTH"), (y + h, "HEIGHT")):  # the far edge out of range
            in_float32_range(end, repr(end), f"{where}/@{name}")
        return [x, y, x + w, y + h]

    def page(self, page: ET.Element, body: str | None = None) -> dict[str, Any]:
        """The page of a ``Page`` element; raises :class:`PageProblem`.

        ``body``, where given, is the page's contents in the plain shape
        (:data:`_alto_shape.BODY`), read from its markup in place of the
        element's children (which the parser was not given).
        """
        names = self.names
        out: dict[str, Any] = {}
        width, height = page.get("WIDTH"), page.get("HEIGHT")
        if width is not None or height is not None:
            if width is None or height is None:
                raise PageProblem("missing", "Page/@WIDTH" if width is None else "Page/@HEIGHT")
            for name, text in (("WIDTH", width), ("HEIGHT", height)):
                value = _number(text, f"Page/@{name}")
                if value <= 0:
                    raise PageProblem(f"must be positive, got {text!r}", f"Page/@{name}")
                out[name.lower()] = value
        if body is not None:
            out["boxes"] = _alto_shape.page_boxes(body, self.level)
            out["unit"] = self.unit
            return self._finished(out)
        boxes = []
        tagged = bool(self.tags)
        box_locals = names.box_locals
        block_labels: dict[ET.Element, str | None] = {}
        containers: dict[ET.Element, str] = {}  # the ids of the blocks and lines that boxes belong to

        def container_id(element: ET.Element) -> str:
            # a block or line without an ID is named by its place, apart from the boxes' own ids
            name = containers.get(element)
            if name is None:
                name = containers[element] = element.get("ID") or f"{names.local(element.tag)}[{len(containers)}]"
            return name

        string_tag = names.string
        for position, (element, block, line) in enumerate(box_elements(page, names, self.level)):
            if block not in block_labels:
                block_labels[block] = self._own_label(block) or block.get("TYPE")
            if element is block:
                label = block_labels[block]
            else:  # most files have no tags: then only the block's label is looked at
                label = (tagged and self._own_label(element)) or block_labels[block]
            tag = element.tag
            attributes = element.attrib  # read as a dict: faster than a method call per attribute
            box: dict[str, Any] = {"id": attributes.get("ID") or str(position),
                                   "bbox": _bbox(attributes) or self._bbox_problem(element, position),
                                   "label": label or box_locals[tag]}
            if element is not block:  # below the blocks: each box names its block, a word its line
                box["region"] = containers.get(block) or container_id(block)
                if line is not None:
                    box["line"] = containers.get(line) or container_id(line)
            if tag == string_tag:
                box["text"] = attributes.get("CONTENT", "")
            elif tag == names.line:
                box["text"] = line_text(element, names)
            elif tag == names.text_block:
                box["text"] = "\n".join(line_text(line, names) for line in element.iterfind(names.line))
            boxes.append(box)
        directions = Counter(element.get("BASEDIRECTION")
                             for element in (*page.iter(names.text_block), *page.iter(names.line)))
        out["boxes"] = boxes
        out["unit"] = self.unit
        stated = [(count, direction) for direction, count in directions.items() if direction in _DIRECTIONS]
        if stated:
            out["direction"] = max(stated)[1]
        return self._finished(out)

    def _finished(self, out: dict[str, Any]) -> dict[str, Any]:
        """``out``, a page with its size, boxes and unit, with what the boxes tell: the direction of their
        script (where the file gives none), the file's own order among them; checked."""
        boxes = out["boxes"]
        if "direction" not in out:  # the file says nothing: text in a right-to-left script (Arabic, Hebrew) says so
            from .._direction import script_direction

            texts = [box["text"] for box in boxes if "text" in box]
            # only letters beyond ASCII can be right to left: most pages need no look at each letter
            if not "".join(texts).isascii() and script_direction(texts) == "rtl":
                out["direction"] = "rtl"
        if self.file_order:
            ids = {box["id"] for box in boxes}
            order = [ref for ref in self.file_order if ref in ids]
            if order:
                out["file_order"] = order
        # every box is right as built: an ID or a position, a label, 4 floats checked by _bbox
        return check_built_page(out)


def _tags(tags: ET.Element, names: _Names) -> dict[str, str]:
    """The labels of the tags that name what an element is, by tag ID."""
    out = {}
    for tag in tags:
        if names.local(tag.tag) in _LABEL_TAGS and tag.get("ID") and tag.get("LABEL"):
            out[str(tag.get("ID"))] = str(tag.get("LABEL"))
    return out


def _references(order: ET.Element, names: _Names) -> list[str]:
    """The ids that a ``ReadingOrder``'s ``ElementRef``s name, in document order."""
    return [ref for element in order.iter(names.prefix + "ElementRef") for ref in element.get("REF", "").split()]


def _elements(path: str, names: _Names) -> Iterator[tuple[ET.Element, str | None]]:
    """The measurement unit, tags, reading order and pages of an ALTO file, in document order, each page with
    its body where it was left out of the tree (:class:`_ShapedPages`), else None.

    The file is parsed a page at a time, each page emptied once read: this
    keeps memory flat and is faster, too, than parsing the file whole (the
    memory a page took is used again for the next).
    """
    wanted = {names.unit, names.tags, names.order, names.page}
    parser: ET.XMLPullParser[ET.Element] = ET.XMLPullParser(events=("end",))
    with open(path, "rb") as file:
        head = file.read(_CHUNK)
        feed = _ShapedPages(parser, declares_utf8(head))
        chunk = head
        while True:
            feed.feed(chunk)
            bodies = feed.bodies
            for event in parser.read_events():
                element = event[-1]  # of an "end" event
                if not isinstance(element, ET.Element):
                    continue
                body = None
                if bodies and element.text and not len(element):
                    # a page's blanks; taken whatever the page's name (one the reader passes by holds none)
                    body = bodies.pop(element.text, None)
                if element.tag in wanted:
                    yield element, body
            if not chunk:
                return
            chunk = file.read(_CHUNK)


_CHUNK = 1 << 16
# A page is read from its markup only while this much of the file, at most, is waiting for its end.
_PAGE_LIMIT = 1 << 26
_PAGE_START = re.compile(rb"<Page[ \t\r\n/>]")
_PAGE_END = b"</Page>"


class _ShapedPages:
    """Gives a document to the XML parser, and takes the pages in the plain shape out of its way.

    A page whose body (between its start and end tags, unprefixed) is in
    the shape :data:`_alto_shape.BODY` goes to the parser as its start tag,
    blanks and its end tag: the parser still sees the whole document
    (whether it is well formed, where it stops), and messages past the page
    name the same lines and columns, as the blanks keep the body's line
    breaks and its last line's length. The blanks of each page differ
    (before its first line break, the page's number written in tabs and
    spaces), so the page element's text, which is nothing but them, finds
    its body in :attr:`bodies`. Any other page (a body on one line among them) and
    the pages of a file not in UTF-8 go to the parser as they are.
    """

    def __init__(self, parser: ET.XMLPullParser[ET.Element], utf8: bool) -> None:
        self.parser = parser
        self.enabled = utf8
        #: The bodies of the pages left out, by the text their page element has.
        self.bodies: dict[str, str] = {}
        self.pending = b""  # the last bytes of what was given, which may start a page
        self.held: list[bytes] = []  # the chunks of a page whose end has not come yet
        self.held_size = 0
        self.pages = 0

    def feed(self, chunk: bytes) -> None:
        """Gives the parser ``chunk`` (after what was held back), and the document's end with an empty one."""
        final = not chunk
        if self.held:  # a page waits for its end: joined once it comes, not at every chunk
            previous = self.held[-1]
            self.held.append(chunk)
            self.held_size += len(chunk)
            if not final and self.held_size <= _PAGE_LIMIT and \
                    _PAGE_END not in previous[len(previous) - len(_PAGE_END) + 1:] + chunk:
                return
            data = b"".join(self.held)
            self.held = []
        else:
            data = self.pending + chunk
        self.pending = b""
        while self.enabled:
            found = _PAGE_START.search(data)
            if found is None:
                keep = 0 if final else min(len(data), len(_PAGE_END))  # a page's start may end the chunk
                self.parser.feed(data[:len(data) - keep])
                data = data[len(data) - keep:]
                break
            self.parser.feed(data[:found.start()])
            data = data[found.start():]
            end = data.find(_PAGE_END)
            if end < 0:
                if not final and len(data) <= _PAGE_LIMIT:
                    self.held, self.held_size = [data], len(data)  # the page goes on in the next chunk
                    return
                break
            end += len(_PAGE_END)
            self._page(data[:end])
            data = data[end:]
        if final:
            self.parser.feed(data)
            self.parser.close()
        else:
            self.pending = data

    def _page(self, data: bytes) -> None:
        # a page's markup, from its start tag to its end tag
        tag_end = data.find(b">") + 1
        body = data[tag_end:-len(_PAGE_END)]
        first_break = min((k for k in (body.find(b"\n"), body.find(b"\r")) if k >= 0), default=-1)
        found = None
        if first_break >= 0 and data[tag_end - 2:tag_end] != b"/>":
            try:
                found = _alto_shape.BODY.match(body.decode("utf-8"))
            except UnicodeDecodeError:
                pass
        if found is None:
            self.parser.feed(data)
            return
        self.pages += 1
        # as many line breaks as the body has (a CRLF counts as one), its last line made spaces byte for byte
        last_line = max(body.rfind(b"\n"), body.rfind(b"\r")) + 1
        breaks = body.count(b"\n")
        if b"\r" in body:  # most files have none: their count, and that of CR LFs, is not needed
            breaks += body.count(b"\r") - body.count(b"\r\n")
        number = bin(self.pages)[2:].replace("0", " ").replace("1", "\t")  # tells the pages apart
        text = number + "\n" * breaks + " " * (len(body) - last_line)
        self.bodies[text] = found.string
        self.parser.feed(data[:tag_end] + text.encode("ascii") + _PAGE_END)


def _malformed(path: str, exc: ET.ParseError) -> LayoutError:
    line, column = exc.position
    return LayoutError(path, f"malformed XML: {str(exc).split(':')[0]}", field=f"line {line}, column {column + 1}")


def read_alto(path: str | os.PathLike[str], level: str = "region") -> Iterator[Entry]:
    """The pages of an ALTO file, one ``(index, page)`` per ``Page``, read a page at a time.

    Parameters
    ----------
    path : str or os.PathLike
        An ALTO file (version 2, 3 or 4, or without a namespace).
    level : {"region", "line", "word"}
        What becomes a box: blocks, text lines or words (strings).

    Yields
    ------
    tuple of (int, dict) or LayoutError
        Each page in the quorlex page format (see the module's description),
        or a :class:`LayoutError` for a page that cannot be read (with its
        index) or a file that is no ALTO at all (with ``page=None``).

    Examples
    --------
    >>> for index, page in read_alto("scan.alto.xml", "line"):
    ...     print(index, [box["text"] for box in page["boxes"]][:3])
    """
    _check_level(level)
    path = os.fspath(path)
    root = root_element(path)
    if root is not None:
        namespace, local = root
        if local != "alto":
            yield LayoutError(path, f"not ALTO: root element is <{local}>")
            return
        if namespace not in NAMESPACES:
            yield LayoutError(path, f"not ALTO: <alto> in the namespace {namespace!r}; expected "
                                    "http://www.loc.gov/standards/alto/ns-v2# (or ns-v3#, ns-v4#)")
            return
    names = _Names(root[0] if root else "")
    unit = "pixel"
    tags: dict[str, str] = {}
    file_order: list[str] = []
    reader: _PageReader | None = None
    index = 0
    elements = _elements(path, names)
    try:
        while True:
            with collector_paused():  # while the parser builds elements and a page is read
                element, body = next(elements, (None, None))
                if element is None:
                    break
                tag = element.tag
                if tag != names.page:
                    if tag == names.unit:
                        unit = (element.text or "").strip()
                    elif tag == names.tags:
                        tags = _tags(element, names)
                    else:
                        file_order = _references(element, names)
                    continue
                if reader is None:
                    if unit not in UNITS:
                        entry: Entry = LayoutError(path, f"unknown MeasurementUnit {unit!r}; expected "
                                                         f"{', '.join(UNITS)}", field="Description/MeasurementUnit")
                        break
                    reader = _PageReader(names, level, unit, tags, file_order)
                try:
                    entry = index, reader.page(element, body)
                except PageProblem as exc:
                    entry = LayoutError(path, exc.problem, page=index, field=exc.field)
                element.clear()  # a page at a time: what was read goes
                index += 1
            yield entry
        if reader is None and element is not None:  # the unit is unknown
            yield entry
            return
    except ET.ParseError as exc:
        with open(path, "rb") as file:
            if content_kind(file.read(4096)) is None:
                yield LayoutError(path, NOT_A_LAYOUT_FILE)
                return
        yield _malformed(path, exc)
        return
    except (LookupError, ValueError) as exc:
        yield LayoutError(path, f"unsupported XML encoding: {exc}")
        return
    if reader is None:
        yield LayoutError(path, "no page", field="alto/Layout/Page")


# -- writing -----------------------------------------------------------------


class _Document:
    """A parsed ALTO document with the byte span of each element, for splicing."""

    def __init__(self, data: bytes) -> None:
        self.data = data
        self.spans: dict[ET.Element, tuple[int, int]] = {}
        self.parents: dict[ET.Element, ET.Element] = {}
        self.ids: set[str] = set()
        stack: list[ET.Element] = []
        parser = xml.parsers.expat.ParserCreate(namespace_separator="}")
        roots: list[ET.Element] = []
        # Whether nothing has come since the start tag of the innermost open element (for an
        # empty-element tag, expat reports the end just after its "/>").
        fresh = False

        def start(name: str, attributes: dict[str, str]) -> None:
            nonlocal fresh
            element = ET.Element("{" + name if "}" in name else name, attributes)
            if stack:
                stack[-1].append(element)
                self.parents[element] = stack[-1]
            else:
                roots.append(element)
            stack.append(element)
            self.spans[element] = (parser.CurrentByteIndex, -1)
            if "ID" in attributes:
                self.ids.add(attributes["ID"])
            fresh = True

        def text(content: str) -> None:
            nonlocal fresh
            fresh = False

        def end(name: str) -> None:
            nonlocal fresh
            element = stack.pop()
            position = parser.CurrentByteIndex
            empty = fresh and data[position - 2:position] == b"/>"
            stop = position if empty else data.index(b">", position) + 1
            self.spans[element] = (self.spans[element][0], stop)
            fresh = False

        parser.StartElementHandler = start
        parser.CharacterDataHandler = text
        parser.EndElementHandler = end
        parser.Parse(data, True)
        self.root = roots[0]
        namespace, local = _split(self.root.tag)
        if local != "alto" or namespace not in NAMESPACES:
            raise ValueError(f"not ALTO: root element is <{local}>" if local != "alto"
                             else f"not ALTO: <alto> in the namespace {namespace!r}")
        self.version = NAMESPACES[namespace]
        self.names = _Names(namespace)
        layout = self.root.find(self.names.prefix + "Layout")
        self.pages = [] if layout is None else layout.findall(self.names.page)

    def qualified(self, local: str) -> str:
        """``local`` with the prefix that the root element is written with."""
        start = self.spans[self.root][0] + 1
        name = self.data[start:start + 256].split(maxsplit=1)[0].rstrip(b"/>").decode()
        prefix = name.rpartition(":")[0]
        return f"{prefix}:{local}" if prefix else local

    def indent(self, element: ET.Element) -> bytes:
        """The white space that starts ``element``'s line, when it stands first on it."""
        start = self.spans[element][0]
        line = self.data.rfind(b"\n", 0, start) + 1
        indent = self.data[line:start]
        return indent if not indent.strip() else b""


def _slots(element: ET.Element, names: _Names) -> frozenset[str]:
    """The tags of the children of ``element`` that an order may move among themselves."""
    if element.tag in names.spaces or element.tag == names.composed:
        return names.blocks
    if element.tag == names.text_block:
        return frozenset((names.line,))
    if element.tag == names.line:
        return frozenset((names.string,))
    return frozenset()


class _Reordering:
    """The elements of an ALTO document ranked by an order, and the document rewritten in it."""

    def __init__(self, document: _Document) -> None:
        self.document = document
        self.rank: dict[ET.Element, int] = {}
        #: Blocks whose IDNEXT is rewritten: the id of the block next in the order, or None to drop it.
        self.next_ids: dict[ET.Element, str | None] = {}

    def add(self, ranked: Sequence[ET.Element]) -> None:
        """Ranks ``ranked`` in turn after what is ranked already; an enclosing element ranks as its first."""
        parents = self.document.parents
        for element in ranked:
            rank = len(self.rank)
            node: ET.Element | None = element
            while node is not None and node not in self.rank:
                self.rank[node] = rank
                node = parents.get(node)

    def chain(self, page: ET.Element) -> None:
        """Points the ``IDNEXT`` of each ranked block of ``page`` that has one at the next ranked block.

        ``IDNEXT`` names the block that follows in reading order. The
        ranked blocks with an ``ID``, in rank order (an enclosing block just
        before the first it holds), are the blocks as the order reads them:
        the last one's ``IDNEXT`` goes, as no block follows it. Blocks the
        order leaves out keep theirs; files without ``IDNEXT`` get none.
        """
        blocks = self.document.names.blocks
        ranked = sorted((element for element in page.iter() if element.tag in blocks and element in self.rank
                         and element.get("ID")), key=self.rank.__getitem__)
        for element, following in zip(ranked, [*ranked[1:], None]):
            if element.get("IDNEXT") is not None:
                self.next_ids[element] = None if following is None else following.get("ID")

    def render(self, element: ET.Element) -> bytes:
        """The bytes of ``element``, its ranked children moved among their own places by rank."""
        data = self.document.data
        start, end = self.document.spans[element]
        if element not in self.rank:
            return data[start:end]
        if element in self.next_ids:
            return _with_next_id(self._render(element, start, end), self.next_ids[element])
        return self._render(element, start, end)

    def _render(self, element: ET.Element, start: int, end: int) -> bytes:
        data = self.document.data
        slots = _slots(element, self.document.names)
        children = list(element)
        movable = [k for k, child in enumerate(children) if child.tag in slots and child in self.rank]
        placed = children[:]
        for k, child in zip(movable, sorted((children[k] for k in movable), key=self.rank.__getitem__)):
            placed[k] = child
        pieces = []
        cursor = start
        for child, replacement in zip(children, placed):
            child_start, child_end = self.document.spans[child]
            pieces.append(data[cursor:child_start])
            pieces.append(self.render(replacement))
            cursor = child_end
        pieces.append(data[cursor:end])
        return b"".join(pieces)


# An element's start tag (attribute values may hold ">"), and the IDNEXT attribute in it.
_START_TAG = re.compile(rb"""<[^\s/>]+(?:\s+[^\s=/>]+\s*=\s*(?:"[^"]*"|'[^']*'))*\s*/?>""")
_IDNEXT = re.compile(rb"""(\s+IDNEXT\s*=\s*)(["'])[^"']*\2""")


def _with_next_id(element: bytes, next_id: str | None) -> bytes:
    """An element's bytes with the ``IDNEXT`` of its start tag set to ``next_id``, or dropped for None."""
    tag = _START_TAG.match(element)
    assert tag is not None  # the bytes of a parsed element start with its start tag
    if next_id is None:
        rewritten = _IDNEXT.sub(b"", tag.group(), count=1)
    else:
        value = _escape(next_id).replace("'", "&apos;").encode("utf-8")
        rewritten = _IDNEXT.sub(lambda found: found.group(1) + found.group(2) + value + found.group(2), tag.group(),
                                count=1)
    return rewritten + element[tag.end():]


def _page_boxes(document: _Document, page: ET.Element, order: Sequence[str], number: int) -> list[ET.Element]:
    """The elements that ``order`` names on ``page``, at the level whose box ids it uses."""
    by_level = []
    for level in LEVELS:
        elements = [element for element, _, _ in box_elements(page, document.names, level)]
        by_id = dict(zip(box_ids(elements), elements))
        if by_id.keys() >= set(order):
            return [by_id[box_id] for box_id in dict.fromkeys(order)]
        by_level.append(by_id)
    for box_id in order:
        if not any(box_id in by_id for by_id in by_level):
            raise ValueError(f"page {number}: {box_id!r} is no block, line or word of the page")
    first = next(k for k, by_id in enumerate(by_level) if order[0] in by_id)
    odd = next(box_id for box_id in order if box_id not in by_level[first])
    raise ValueError(f"page {number}: {odd!r} is not a {_KINDS[first]} as {order[0]!r} is")


def _unique(base: str, taken: set[str]) -> str:
    name, suffix = base, 1
    while name in taken:
        suffix += 1
        name = f"{base}_{suffix}"
    taken.add(name)
    return name


def _reading_order(document: _Document, pages: list[list[str]], indent: bytes, step: bytes,
                   newline: bytes) -> bytes:
    """The ``ReadingOrder`` element for the referenced ids of each page, indented like ``Layout``."""
    taken = set(document.ids)
    q = document.qualified
    lines: list[tuple[int, str]] = [(0, f"<{q('ReadingOrder')}>")]
    top = _unique("ro", taken)
    lines.append((1, f'<{q("OrderedGroup")} ID="{_escape(top)}">'))
    nested = len(pages) > 1
    for number, refs in enumerate(pages, start=1):
        depth = 2
        group = top
        if nested:
            group = _unique(f"ro_page{number}", taken)
            lines.append((2, f'<{q("OrderedGroup")} ID="{_escape(group)}">'))
            depth = 3
        for k, ref in enumerate(refs, start=1):
            ref_id = _unique(f"{group}_{k}", taken)
            lines.append((depth, f'<{q("ElementRef")} ID="{_escape(ref_id)}" REF="{_escape(ref)}"/>'))
        if nested:
            lines.append((2, f"</{q('OrderedGroup')}>"))
    lines.append((1, f"</{q('OrderedGroup')}>"))
    lines.append((0, f"</{q('ReadingOrder')}>"))
    # The first line goes where the anchor's tag began, after its indent.
    out = [(indent if k else b"") + step * depth + line.encode() for k, (depth, line) in enumerate(lines)]
    return newline.join(out)


def with_order(data: bytes, orders: Sequence[Sequence[str]]) -> bytes:
    """``data`` (an ALTO document) with its elements in the order of ``orders``.

    Parameters
    ----------
    data : bytes
        The document, in UTF-8 (or ASCII).
    orders : sequence of sequence of str
        One order per ``Page`` of the document: the ids of boxes as
        :func:`read_alto` gives them at one level (blocks, lines or words).
        Ids may be left out (separators, say): their elements stay where
        they are.

    Returns
    -------
    bytes
        The document with, in each page, the elements the order names moved
        among their own places to follow it: blocks within their page space
        or composed block, lines within their block, words within their line
        (an enclosing element moves with the first element it holds). An
        ALTO 4 document also gets a ``ReadingOrder`` (an existing one is
        replaced) with one ``OrderedGroup`` of ``ElementRef``s to the
        ordered elements that have an ``ID`` (one group per page, within
        one group, when there are several pages); with none to refer to, it
        has no ``ReadingOrder``. ALTO 2 and 3 have no such element: their
        order is that of their elements. Everything else stays byte for
        byte as it was.

    Raises
    ------
    ValueError
        For a document that is not ALTO or not UTF-8, a number of orders
        other than the number of pages, or an id that names no block, line
        or word of its page.
    """
    check_encoding(data)
    try:
        document = _Document(data)
    except xml.parsers.expat.ExpatError as exc:
        raise ValueError(f"malformed XML: {exc}") from None
    if len(orders) != len(document.pages):
        raise ValueError(f"{len(orders)} orders for {len(document.pages)} pages")
    reordering = _Reordering(document)
    references: list[list[str]] = []
    for number, (page, order) in enumerate(zip(document.pages, orders), start=1):
        elements = _page_boxes(document, page, [str(box_id) for box_id in order], number)
        reordering.add(elements)
        reordering.chain(page)
        refs = [str(element.get("ID")) for element in elements if element.get("ID")]
        if refs:
            references.append(refs)
    body = reordering.render(document.root)
    root_start, root_end = document.spans[document.root]
    if document.version < 4:
        return data[:root_start] + body + data[root_end:]
    return data[:root_start] + _with_reading_order(document, body, references) + data[root_end:]


def _with_reading_order(document: _Document, body: bytes, references: list[list[str]]) -> bytes:
    """``body`` (the root element, rewritten) with its ``ReadingOrder`` set to ``references``."""
    names = document.names
    root_start = document.spans[document.root][0]
    existing = document.root.find(names.prefix + "ReadingOrder")
    layout = document.root.find(names.prefix + "Layout")
    if layout is None:
        raise ValueError("no Layout element")
    newline = b"\r\n" if b"\r\n" in document.data else b"\n"
    anchor = existing if existing is not None else layout
    indent = document.indent(anchor)
    pages = document.pages
    step = document.indent(pages[0])[len(indent):] if pages and document.indent(pages[0]).startswith(indent) else b""
    if not step and indent:
        step = b"  "
    if not indent and not document.data[:document.spans[anchor][0]].rstrip(b" \t").endswith(b"\n"):
        newline = step = b""  # a document written on one line stays on one
    start, end = document.spans[anchor]
    start, end = start - root_start, end - root_start
    if existing is None:
        end = start
    if not references:
        return _without_reading_order(body, None if existing is None else (start, end))
    element = _reading_order(document, references, indent, step, newline)
    if existing is None:
        element += newline + indent
    return body[:start] + element + body[end:]
