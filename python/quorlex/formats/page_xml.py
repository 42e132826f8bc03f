"""PAGE-XML (2013 and 2019 schemas): reading regions, lines or words; writing an order back.

A file holds one page: ``PcGts/Page`` with ``@imageWidth`` and
``@imageHeight``. At region level each region that is a direct child of
``Page`` (``TextRegion``, ``ImageRegion``, ``TableRegion``, ...) becomes a
box: its id is the region's ``@id``, its bbox the bounding box of its
``Coords`` (the ``@points`` list, or ``Point`` children in older files), its
label the ``TextRegion``'s ``@type`` (``heading``, ``paragraph``,
``marginalia``, ...) when that is a known label name, otherwise the region's
element name (kept as ``"element"``). At line level the ``TextLine``s of
each region (and of the regions inside it) are the boxes, each naming its
region under ``"region"``; at word level their ``Word``s, each naming its
line under ``"line"`` too. A region without lines stays a box at every
level. A box's ``"text"`` is its ``TextEquiv`` (the lowest ``@index``), else
its parts' joined. The page's ``"direction"`` is the file's
``readingDirection`` or ``textLineOrder``, else the script of its text.

:func:`with_reading_order` copies a file byte for byte except for the
``ReadingOrder`` element, which it adds (or replaces) with one
``OrderedGroup`` of ``RegionRefIndexed`` in a given order;
:func:`with_order` also numbers the lines of each region (``TextLine/@index``).
"""

from __future__ import annotations

import os
import re
import xml.etree.ElementTree as ET
import xml.parsers.expat
from collections.abc import Iterator, Sequence
from typing import Any

from ._errors import NOT_A_LAYOUT_FILE, LayoutError, content_kind
from .._page import PageProblem, check_page, in_float32_range

Entry = tuple[int, dict[str, Any]] | LayoutError

NAMESPACE_PREFIX = "http://schema.primaresearch.org/PAGE/gts/pagecontent/"
NAMESPACES = (
    NAMESPACE_PREFIX + "2019-07-15",
    NAMESPACE_PREFIX + "2013-07-15",
)

# Children of Page that come after ReadingOrder in the schema's sequence;
# the reading order goes before the first of them (or the first region).
_AFTER_READING_ORDER = {"Layers", "Relations", "TextStyle", "UserDefined", "Labels"}


def is_known_label(name: str) -> bool:
    """Whether ``name`` is in the package's label table."""
    from .._labels import LABEL_NAMES, normalize_label_name

    return normalize_label_name(name) in LABEL_NAMES


def _split(tag: str) -> tuple[str, str]:
    if tag.startswith("{"):
        namespace, _, local = tag[1:].partition("}")
        return namespace, local
    return "", tag


def _number(text: str, field: str) -> float:
    try:
        value = float(text)
    except ValueError:
        raise PageProblem(f"expected a number, got {text!r}", field) from None
    return in_float32_range(value, repr(text), field)


def _points(region: ET.Element, namespace: str, where: str) -> list[tuple[float, float]]:
    coords = region.find(f"{{{namespace}}}Coords")
    if coords is None:
        raise PageProblem("missing", f"{where}/Coords")
    points: list[tuple[float, float]] = []
    text = coords.get("points")
    if text is not None:
        field = f"{where}/Coords/@points"
        for pair in text.split():
            x, comma, y = pair.partition(",")
            if not comma:
                raise PageProblem(f"expected 'x,y' pairs, got {pair!r}", field)
            points.append((_number(x, field), _number(y, field)))
    else:
        for k, point in enumerate(coords.findall(f"{{{namespace}}}Point")):
            field = f"{where}/Coords/Point[{k}]"
            points.append((_number(point.get("x", ""), field + "/@x"), _number(point.get("y", ""), field + "/@y")))
    if not points:
        raise PageProblem("no points", f"{where}/Coords")
    return points


def _page_of(root: ET.Element) -> tuple[str, ET.Element]:
    namespace, local = _split(root.tag)
    if local != "PcGts":
        raise PageProblem(f"not a PAGE-XML file: the root element is {local!r}, expected PcGts")
    if not namespace.startswith(NAMESPACE_PREFIX):
        where = f"is in the namespace {namespace!r}" if namespace else "has no namespace"
        raise PageProblem(f'PcGts {where}; PAGE-XML needs xmlns="{NAMESPACES[0]}" (or the 2013-07-15 one)')
    page = root.find(f"{{{namespace}}}Page")
    if page is None:
        raise PageProblem("missing", "PcGts/Page")
    return namespace, page


def regions(page: ET.Element) -> Iterator[tuple[str, ET.Element]]:
    """The region elements that are direct children of ``page`` (or of a region), with their local names."""
    for child in page:
        if isinstance(child.tag, str):
            _, local = _split(child.tag)
            if local.endswith("Region"):
                yield local, child


def _children(element: ET.Element, namespace: str, name: str) -> list[ET.Element]:
    return element.findall(f"{{{namespace}}}{name}")


def _has_lines(region: ET.Element, namespace: str) -> bool:
    """Whether ``region`` or a region inside it holds a ``TextLine``."""
    return region.find(f".//{{{namespace}}}TextLine") is not None


def _text(element: ET.Element, namespace: str, where: str) -> str | None:
    """The text of ``element``'s ``TextEquiv`` (the one with the lowest ``@index``, else the first), or None."""
    chosen: tuple[int, ET.Element] | None = None
    for k, equiv in enumerate(_children(element, namespace, "TextEquiv")):
        index = equiv.get("index")
        if index is None:
            rank = 1 << 62  # after every indexed one, in file order
        else:
            try:
                rank = int(index)
            except ValueError:
                raise PageProblem(f"expected an integer, got {index!r}", f"{where}/TextEquiv[{k}]/@index") from None
        if chosen is None or rank < chosen[0]:
            chosen = (rank, equiv)
    if chosen is None:
        return None
    unicode = chosen[1].find(f"{{{namespace}}}Unicode")
    return None if unicode is None else unicode.text or ""


def _bbox(element: ET.Element, namespace: str, where: str) -> list[float]:
    points = _points(element, namespace, where)
    xs = [x for x, _ in points]
    ys = [y for _, y in points]
    return [min(xs), min(ys), max(xs), max(ys)]


def _id(element: ET.Element, local: str, index: int, where: str = "") -> str:
    value = element.get("id")
    if not value:
        raise PageProblem("missing", f"{where}{local}[{index}]/@id")
    return value


def _joined(parts: list[str | None], separator: str) -> str | None:
    """The texts of an element's parts joined, or None when none of them has text."""
    texts = [part for part in parts if part is not None]
    return separator.join(texts) if texts else None


def _line_label(region_label: str) -> str:
    """The label of the lines of a region: ``TextLine`` for running text (read as lines that make
    up blocks), the region's own label for any other role (a heading's lines are heading lines,
    a page number's line a page number, a marginal note's lines marginal notes)."""
    from .._labels import LABEL_ROLES, normalize_label_name

    role = LABEL_ROLES.get(normalize_label_name(region_label))
    return "TextLine" if role in (None, "paragraph", "line") else region_label


class _Reader:
    """Turns the regions of one page into boxes at one level, and gathers the direction hints."""

    def __init__(self, namespace: str, level: str) -> None:
        self.namespace = namespace
        self.level = level
        self.boxes: list[dict[str, Any]] = []
        self.directions: list[str] = []  # readingDirection of the text regions, as given
        self.line_orders: list[str] = []  # textLineOrder of the text regions, as given

    def region(self, local: str, region: ET.Element, region_id: str) -> None:
        """Adds ``region`` as a box, or (below region level) the lines of it and of the regions in it."""
        ns = self.namespace
        where = f"{local} {region_id!r}"
        region_type = region.get("type")
        label = region_type if local == "TextRegion" and region_type and is_known_label(region_type) else local
        if local == "TextRegion":
            for attribute, found in (("readingDirection", self.directions), ("textLineOrder", self.line_orders)):
                value = region.get(attribute)
                if value:
                    found.append(value)
        if self.level == "region" or not _has_lines(region, ns):
            box: dict[str, Any] = {"id": region_id, "bbox": _bbox(region, ns, where), "label": label,
                                   "element": local}
            if region_type:
                box["type"] = region_type
            text = self._region_text(region, where)
            if text is not None:
                box["text"] = text
            if self.level != "region":
                box["region"] = region_id
            self.boxes.append(box)
            return
        line_label = _line_label(label)
        for k, line in enumerate(_children(region, ns, "TextLine")):
            self._line(line, _id(line, "TextLine", k, f"{where}/"), region_id, line_label)
        for k, (inner_local, inner) in enumerate(regions(region)):
            self.region(inner_local, inner, _id(inner, inner_local, k, f"{where}/"))

    def _line(self, line: ET.Element, line_id: str, region_id: str, label: str) -> None:
        ns = self.namespace
        where = f"TextLine {line_id!r}"
        words = _children(line, ns, "Word")
        if self.level == "word" and words:
            for k, word in enumerate(words):
                word_id = _id(word, "Word", k, f"{where}/")
                word_where = f"Word {word_id!r}"
                box = {"id": word_id, "bbox": _bbox(word, ns, word_where), "label": label, "region": region_id,
                       "line": line_id}
                text = _text(word, ns, word_where)
                if text is not None:
                    box["text"] = text
                self.boxes.append(box)
            return
        box = {"id": line_id, "bbox": _bbox(line, ns, where), "label": label, "region": region_id}
        text = self._line_text(line, where)
        if text is not None:
            box["text"] = text
        self.boxes.append(box)

    def _line_text(self, line: ET.Element, where: str) -> str | None:
        # A line's own text, else that of its words joined by spaces.
        own = _text(line, self.namespace, where)
        if own is not None:
            return own
        return _joined([_text(word, self.namespace, f"{where}/Word[{k}]")
                        for k, word in enumerate(_children(line, self.namespace, "Word"))], " ")

    def _region_text(self, region: ET.Element, where: str) -> str | None:
        # A region's own text, else that of its lines, a line each.
        own = _text(region, self.namespace, where)
        if own is not None:
            return own
        return _joined([self._line_text(line, f"{where}/TextLine[{k}]")
                        for k, line in enumerate(_children(region, self.namespace, "TextLine"))], "\n")

    def direction(self, page: ET.Element) -> str | None:
        """The page's writing direction as the file gives it, else as the script of its text, else None.

        ``Page/@readingDirection`` first, else the one most text regions give (a Latin shelf mark
        marked left to right does not turn an Arabic page). Top to bottom is the vertical
        direction, whose lines follow from the right, unless ``textLineOrder`` says they follow
        from the left (which no direction of the package reads: the file's hint is then not used).
        """
        line_orders = [page.get("textLineOrder") or "", *self.line_orders]
        given = page.get("readingDirection") or _most_common(self.directions)
        if given in _DIRECTIONS:
            return _DIRECTIONS[given]
        if given == "top-to-bottom" or "right-to-left" in line_orders:
            # lines that follow each other across the page are vertical ones
            return None if "left-to-right" in line_orders else "ttb"
        from .._direction import script_direction

        return script_direction(box["text"] for box in self.boxes if "text" in box)


def _most_common(values: list[str]) -> str | None:
    """The value met most often (the first met among equals), or None."""
    counts: dict[str, int] = {}
    for value in values:
        counts[value] = counts.get(value, 0) + 1
    return max(counts, key=counts.__getitem__) if counts else None


# readingDirection values that name a horizontal direction of the package.
_DIRECTIONS = {"left-to-right": "ltr", "right-to-left": "rtl"}

#: The levels a page can be read at: its regions, the text lines in them, or their words.
LEVELS = ("region", "line", "word")


def check_level(level: object) -> str:
    """``level`` if it is one of `LEVELS`, else raise ValueError naming the argument."""
    if level not in LEVELS:
        raise ValueError(f"level: expected one of {', '.join(map(repr, LEVELS))}, got {level!r}")
    return str(level)


def page_from_tree(root: ET.Element, level: str = "region") -> dict[str, Any]:
    """The page of a parsed PAGE-XML document at ``level``; raises :class:`PageProblem`."""
    namespace, page = _page_of(root)
    width = page.get("imageWidth")
    height = page.get("imageHeight")
    if width is None:
        raise PageProblem("missing", "Page/@imageWidth")
    if height is None:
        raise PageProblem("missing", "Page/@imageHeight")
    w = _number(width, "Page/@imageWidth")
    h = _number(height, "Page/@imageHeight")
    reader = _Reader(namespace, level)
    for index, (local, region) in enumerate(regions(page)):
        reader.region(local, region, _id(region, local, index))
    result: dict[str, Any] = {"width": w, "height": h, "boxes": reader.boxes}
    direction = reader.direction(page)
    if direction is not None:
        result["direction"] = direction
    checked = check_page(result)
    if w <= 0 or h <= 0:
        raise PageProblem("must be positive", "Page/@imageWidth" if w <= 0 else "Page/@imageHeight")
    return checked


def read_page_xml(path: str | os.PathLike[str], level: str = "region") -> Iterator[Entry]:
    """The page of a PAGE-XML file (a PAGE-XML file holds one page), its boxes at ``level``."""
    check_level(level)
    path = os.fspath(path)
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as exc:
        with open(path, "rb") as file:
            if content_kind(file.read(4096)) is None:  # not XML that went wrong, but something else altogether
                yield LayoutError(path, NOT_A_LAYOUT_FILE)
                return
        line, column = exc.position
        message = str(exc).split(":")[0]
        yield LayoutError(path, f"malformed XML: {message}", field=f"line {line}, column {column + 1}")
        return
    except (LookupError, ValueError) as exc:
        # The XML declaration names an encoding the parser cannot use: one
        # Python does not know ("UTF-9"), a codec that is not a text encoding
        # ("rot13"), or a multi-byte one expat refuses ("UTF-32").
        yield LayoutError(path, f"unsupported XML encoding: {exc}")
        return
    try:
        yield 0, page_from_tree(root, level)
    except PageProblem as exc:
        page = 0 if exc.field and (exc.field.startswith("Page/") or " " in exc.field or "[" in exc.field) else None
        yield LayoutError(path, exc.problem, page=page, field=exc.field)


# -- writing -----------------------------------------------------------------


class _Scan:
    """Byte offsets in a PAGE-XML document that the writer splices at."""

    def __init__(self, data: bytes) -> None:
        self.data = data
        self.depth = 0
        self.page_depth: int | None = None
        self.page_qname = ""
        self.page_end: int | None = None  # start of "</Page>"
        self.insert_at: int | None = None  # start of the first child after the reading order
        self.order_span: tuple[int, int] | None = None
        self.order_depth: int | None = None
        self.order_start = 0
        self.group_id: str | None = None  # id of the reading order's own group
        self.ids_outside: set[str] = set()
        self._inside_order = False
        parser = xml.parsers.expat.ParserCreate()
        parser.StartElementHandler = self._start
        parser.EndElementHandler = self._end
        self.parser = parser
        parser.Parse(data, True)

    def _start(self, name: str, attributes: dict[str, str]) -> None:
        self.depth += 1
        local = name.rpartition(":")[2]
        position = self.parser.CurrentByteIndex
        if self.order_depth is None and "id" in attributes:
            self.ids_outside.add(attributes["id"])
        elif (self.order_depth is not None and self.depth == self.order_depth + 1 and self.group_id is None
              and local in ("OrderedGroup", "UnorderedGroup") and attributes.get("id")):
            self.group_id = attributes["id"]
        if self.page_depth is None and local == "Page" and self.depth == 2:
            self.page_depth = self.depth
            self.page_qname = name
        elif self.page_depth is not None and self.depth == self.page_depth + 1:
            if local == "ReadingOrder" and self.order_span is None:
                self.order_depth = self.depth
                self.order_start = position
            elif self.insert_at is None and (local in _AFTER_READING_ORDER or local.endswith("Region")):
                self.insert_at = position

    def _end(self, name: str) -> None:
        position = self.parser.CurrentByteIndex
        if self.order_depth is not None and self.depth == self.order_depth:
            self.order_span = (self.order_start, self._element_end(position))
            self.order_depth = None
        elif self.page_depth is not None and self.depth == self.page_depth and self.page_end is None:
            self.page_end = position
        self.depth -= 1

    def _element_end(self, position: int) -> int:
        # expat reports an end tag at its "<", and an empty-element tag after its "/>" (so where
        # the parent's end tag follows at once, at that tag's "<": the start tag tells which).
        start_end = _tag_end(self.data, self.order_start)
        if self.data[start_end - 2:start_end] == b"/>":
            return start_end
        return self.data.index(b">", position) + 1


def _indent_before(data: bytes, position: int) -> bytes:
    start = data.rfind(b"\n", 0, position) + 1
    indent = data[start:position]
    return indent if not indent.strip() else b""


def _escape(value: str) -> str:
    # Tabs and line breaks as references: a parser reads them raw in an attribute as spaces.
    value = value.replace("&", "&amp;").replace("<", "&lt;").replace('"', "&quot;")
    return value.replace("\t", "&#9;").replace("\n", "&#10;").replace("\r", "&#13;")


def reading_order_xml(
    prefix: str, group_id: str, region_ids: Sequence[str], indent: bytes, step: bytes, newline: bytes = b"\n"
) -> bytes:
    """The ``ReadingOrder`` element for ``region_ids``, indented like its siblings."""
    p = f"{prefix}:" if prefix else ""
    i0 = indent.decode()
    i1 = i0 + step.decode()
    i2 = i1 + step.decode()
    lines = [f"<{p}ReadingOrder>", f'{i1}<{p}OrderedGroup id="{_escape(group_id)}" caption="Regions reading order">']
    for index, region_id in enumerate(region_ids):
        lines.append(f'{i2}<{p}RegionRefIndexed index="{index}" regionRef="{_escape(region_id)}"/>')
    lines.append(f"{i1}</{p}OrderedGroup>")
    lines.append(f"{i0}</{p}ReadingOrder>")
    return newline.join(line.encode() for line in lines)


def with_reading_order(data: bytes, region_ids: Sequence[str]) -> bytes:
    """``data`` (a PAGE-XML document) with its reading order set to ``region_ids``.

    Everything outside the ``ReadingOrder`` element stays byte for byte as
    it was; an existing ``ReadingOrder`` is replaced in place (its group's
    id is kept), otherwise the new one goes into ``Page`` before its
    regions. With no ids there is nothing to order and an empty group is
    not valid PAGE-XML: the document gets no ``ReadingOrder`` (an existing
    one is removed, with its line). The document must be UTF-8 (or ASCII),
    as PAGE-XML files are.
    """
    scan = _Scan(data)
    if scan.page_depth is None or scan.page_end is None:
        raise ValueError("no PcGts/Page element")
    if not region_ids:
        return _without_reading_order(data, scan.order_span)
    if not data.startswith(b"</", scan.page_end):
        raise ValueError("Page is an empty element")
    prefix = scan.page_qname.rpartition(":")[0]
    group_id = scan.group_id or "ro1"
    suffix = 1
    while group_id in scan.ids_outside:
        suffix += 1
        group_id = f"ro{suffix}"
    if scan.order_span is not None:
        start, end = scan.order_span
    else:
        start = end = scan.insert_at if scan.insert_at is not None else scan.page_end
    indent = _indent_before(data, start)
    page_indent = _indent_before(data, data.rfind(b"<", 0, scan.page_end + 1))
    step = indent[len(page_indent):] if indent.startswith(page_indent) and len(indent) > len(page_indent) else b"  "
    newline = b"\r\n" if b"\r\n" in data else b"\n"
    element = reading_order_xml(prefix, group_id, region_ids, indent, step, newline)
    if scan.order_span is None:
        if scan.insert_at is None:
            # No region or later child: the reading order becomes the last
            # child of Page, on a line of its own before "</Page>".
            indent = page_indent + step
            element = step + reading_order_xml(prefix, group_id, region_ids, indent, step, newline) + newline + page_indent
        else:
            element = element + newline + indent
    return data[:start] + element + data[end:]


def _without_reading_order(data: bytes, span: tuple[int, int] | None) -> bytes:
    """``data`` without the ``ReadingOrder`` element at ``span`` (and its line, if it has one of its own)."""
    if span is None:
        return data
    start, end = span
    line_start = data.rfind(b"\n", 0, start) + 1
    line_end = end + (2 if data.startswith(b"\r\n", end) else 1 if data.startswith(b"\n", end) else 0)
    if line_end > end and not data[line_start:start].strip():
        start, end = line_start, line_end
    return data[:start] + data[end:]


_ENCODING = re.compile(rb"""^<\?xml[^>]*encoding=["']([A-Za-z0-9._-]+)["']""")


# How a document in a wide encoding starts: with its byte-order mark, or
# with "<" as a wide character. UTF-32 first, whose marks begin like UTF-16's.
_WIDE_STARTS = ((b"\xff\xfe\x00\x00", "UTF-32"), (b"\x00\x00\xfe\xff", "UTF-32"), (b"<\x00\x00\x00", "UTF-32"),
                (b"\x00\x00\x00<", "UTF-32"), (b"\xff\xfe", "UTF-16"), (b"\xfe\xff", "UTF-16"),
                (b"<\x00", "UTF-16"), (b"\x00<", "UTF-16"))


def check_encoding(data: bytes) -> None:
    """Refuse documents in an encoding the byte-level writer cannot splice into."""
    for start, encoding in _WIDE_STARTS:
        if data.startswith(start):
            raise ValueError(f"encoding {encoding} is not supported for writing (only UTF-8)")
    match = _ENCODING.match(data)
    if match and match.group(1).lower() not in (b"utf-8", b"utf8", b"us-ascii", b"ascii"):
        raise ValueError(f"encoding {match.group(1).decode()} is not supported for writing (only UTF-8)")


# -- writing an order of any level -------------------------------------------


class _Lines:
    """Where a PAGE-XML document's text lines and words are: each line's region, each word's
    line, and the span of each line's start tag."""

    def __init__(self, data: bytes) -> None:
        self.data = data
        self.namespace = ""
        self.region_of: dict[str, str] = {}  # line id -> id of the region it is in
        self.line_of: dict[str, str] = {}  # word id -> id of its line
        self.start_tags: dict[str, tuple[int, int]] = {}  # line id -> span of its start tag
        self._open: list[tuple[str, str | None]] = []  # (local name, id) of the open elements
        parser = xml.parsers.expat.ParserCreate()
        parser.StartElementHandler = self._start
        parser.EndElementHandler = lambda name: self._open.pop()
        self.parser = parser
        parser.Parse(data, True)

    def _start(self, name: str, attributes: dict[str, str]) -> None:
        local = name.rpartition(":")[2]
        if not self._open:
            self.namespace = next((v for k, v in attributes.items() if k.startswith("xmlns")
                                   and v.startswith(NAMESPACE_PREFIX)), "")
        element_id = attributes.get("id")
        if element_id and local == "TextLine":
            region = next((i for n, i in reversed(self._open) if n.endswith("Region")), None)
            if region is not None:
                self.region_of[element_id] = region
            start = self.parser.CurrentByteIndex
            self.start_tags[element_id] = (start, _tag_end(self.data, start))
        elif element_id and local == "Word":
            line = next((i for n, i in reversed(self._open) if n == "TextLine"), None)
            if line is not None:
                self.line_of[element_id] = line
        self._open.append((local, element_id))


def _tag_end(data: bytes, start: int) -> int:
    """The offset just past the start tag that begins at ``start`` (quoted ``>`` skipped)."""
    quote = 0
    for k in range(start + 1, len(data)):
        byte = data[k]
        if quote:
            if byte == quote:
                quote = 0
        elif byte in (0x22, 0x27):  # " or '
            quote = byte
        elif byte == 0x3E:  # >
            return k + 1
    raise ValueError("a start tag does not end")


_INDEX = re.compile(rb"""(\sindex\s*=\s*)(["'])[^"']*\2""")


def _with_index(tag: bytes, index: int) -> bytes:
    """A start tag with its ``index`` attribute set (replaced, or added before the tag's end)."""
    value = str(index).encode()
    if _INDEX.search(tag):
        return _INDEX.sub(lambda m: m.group(1) + m.group(2) + value + m.group(2), tag, count=1)
    end = len(tag) - (2 if tag.endswith(b"/>") else 1)
    return tag[:end].rstrip() + b' index="' + value + b'"' + tag[end:]


def with_order(data: bytes, orders: Sequence[Sequence[str]]) -> bytes:
    """``data`` (a PAGE-XML document) with the order of its boxes written in.

    ``orders`` holds one list of ids for the file's one page, as
    :func:`read_page_xml` gave them at any level. Region ids set the
    ``ReadingOrder`` (see :func:`with_reading_order`). Line ids set it too,
    each region where its first line comes, and number the lines of each
    region in their order with ``TextLine/@index`` (the position of a line
    in its region, in the 2019 schema; a 2013 document gets the region
    order alone); word ids stand for their lines. Nothing else changes,
    byte for byte.
    """
    if len(orders) != 1:
        raise ValueError(f"a PAGE-XML file holds one page, got orders for {len(orders)}")
    lines = _Lines(data)
    line_ids: list[str] = []
    region_ids: list[str] = []
    for element_id in map(str, orders[0]):
        line = lines.line_of.get(element_id, element_id)
        region = lines.region_of.get(line)
        if region is None:
            region = element_id
        elif line not in line_ids:
            line_ids.append(line)
        if region not in region_ids:
            region_ids.append(region)
    document = with_reading_order(data, region_ids)
    if not line_ids or lines.namespace != NAMESPACES[0]:
        return document
    spans = _Lines(document).start_tags
    counts: dict[str, int] = {}
    edits = []
    for line in line_ids:
        region = lines.region_of[line]
        counts[region] = counts.get(region, 0) + 1
        edits.append((spans[line], counts[region] - 1))
    out = []
    position = 0
    for (start, end), index in sorted(edits):
        out += [document[position:start], _with_index(document[start:end], index)]
        position = end
    out.append(document[position:])
    return b"".join(out)
