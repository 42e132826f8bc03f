"""Small PDF files written byte by byte for the PDF reader's tests.

A page is drawn from a list of items: ``Text(x, y, "words", size)`` puts a
line of text with its baseline's start at (x, y) in PDF space (y upward),
each tab in the text moving on by ``tab`` points within the one text object
(ASCII text in the font named ``font``, which no file embeds: the reader
substitutes one);
``Image(x, y, w, h)`` draws a one-pixel image over that rectangle. Text
that is not ASCII goes through a second font whose ``/ToUnicode`` map says
which character each code stands for, so Arabic or Japanese come out of
the text layer as they went in. Every file has a correct cross-reference
table, so no repair by the reader hides a fault.
"""

from __future__ import annotations

import re
from collections.abc import Sequence
from dataclasses import dataclass
from pathlib import Path


@dataclass
class Text:
    x: float
    y: float
    text: str
    size: float = 10.0
    #: Text matrix a, b, c, d (rotation/scaling); position comes from x, y.
    matrix: tuple[float, float, float, float] = (1.0, 0.0, 0.0, 1.0)
    #: How far (in points) each tab character in ``text`` moves on, within the one text object.
    tab: float = 0.0
    #: The font's /BaseFont (ASCII text only; any other font is Helvetica, see pdf_bytes).
    font: str = "Helvetica"


@dataclass
class Column:
    """Vertical writing: the characters of ``text`` stacked downward from (x, y), ``step`` apart."""

    x: float
    y: float
    text: str
    size: float = 12.0
    step: float = 14.0


@dataclass
class Image:
    x: float
    y: float
    w: float
    h: float


@dataclass
class Page:
    items: Sequence[Text | Column | Image] = ()
    width: float = 612.0
    height: float = 792.0
    rotate: int = 0
    crop: tuple[float, float, float, float] | None = None


def _escape(data: bytes) -> bytes:
    return data.replace(b"\\", b"\\\\").replace(b"(", b"\\(").replace(b")", b"\\)")


def pdf_bytes(pages: list[Page]) -> bytes:
    """A PDF file of ``pages``."""
    # Codes 0x80.. of the second font stand for the non-ASCII characters, in order of first use.
    extra: dict[str, int] = {}
    for page in pages:
        for item in page.items:
            if isinstance(item, (Text, Column)):
                for ch in item.text:
                    if ord(ch) >= 0x80 and ch not in extra:
                        extra[ch] = 0x80 + len(extra)
    assert len(extra) <= 0x7F, "too many distinct characters for one byte code"

    objects: list[bytes] = []

    def add(body: bytes) -> int:
        objects.append(body)
        return len(objects)

    catalog = add(b"")  # filled in below
    pages_obj = add(b"")
    font = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    # UTF-16BE, as /ToUnicode maps are: a character beyond U+FFFF is a surrogate pair
    cmap_lines = [f"<{code:02X}> <{ch.encode('utf-16-be').hex().upper()}>" for ch, code in extra.items()]
    cmap = (
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
        "/CMapName /Extra def /CMapType 2 def\n"
        "1 begincodespacerange <00> <FF> endcodespacerange\n"
        f"{len(cmap_lines)} beginbfchar\n" + "\n".join(cmap_lines) + "\nendbfchar\n"
        "endcmap CMapName currentdict /CMap defineresource pop end end\n"
    ).encode()
    to_unicode = add(b"<< /Length %d >>\nstream\n" % len(cmap) + cmap + b"\nendstream")
    widths = b" ".join(b"600" for _ in range(32, 256))
    font2 = add(
        # Every code draws the glyph "o" (a real glyph, so the text has a visible extent); the
        # /ToUnicode map says which character it stands for.
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 255 /Widths [%s] "
        b"/Encoding << /Type /Encoding /Differences [128 %s] >> /ToUnicode %d 0 R >>"
        % (widths, b" ".join(b"/o" for _ in range(128)), to_unicode)
    )
    image = add(b"<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                b"/BitsPerComponent 8 /Length 1 >>\nstream\n\x80\nendstream")
    # the fonts named by some Text besides Helvetica, from /F3 on
    named = {name: add(b"<< /Type /Font /Subtype /Type1 /BaseFont /%s /Encoding /WinAnsiEncoding >>" % name.encode())
             for name in dict.fromkeys(item.font for page in pages for item in page.items
                                       if isinstance(item, Text) and item.font != "Helvetica")}
    resources = b"".join(b" /F%d %d 0 R" % (3 + k, obj) for k, obj in enumerate(named.values()))
    tags = {name: b"/F%d" % (3 + k) for k, name in enumerate(named)}
    kids = []
    for page in pages:
        ops = []
        for item in page.items:
            if isinstance(item, Image):
                ops.append(b"q %g 0 0 %g %g %g cm /Im1 Do Q" % (item.w, item.h, item.x, item.y))
                continue
            if isinstance(item, Column):
                # One text object, one character at a time, each a step below the last.
                shows = b" 0 %g Td " % -item.step
                glyphs = [b"(%s) Tj" % _escape(bytes([extra.get(ch, ord(ch) if ord(ch) < 0x80 else 0)]))
                          for ch in item.text]
                ops.append(b"BT /F2 %g Tf %g %g Td %s ET" % (item.size, item.x, item.y, shows.join(glyphs)))
                continue
            a, b, c, d = item.matrix
            if all(ord(ch) < 0x80 for ch in item.text):
                name, data = tags.get(item.font, b"/F1"), item.text.encode("ascii")
            else:
                name, data = b"/F2", bytes(extra[ch] if ord(ch) >= 0x80 else ord(ch) for ch in item.text)
            # A tab is a move within the text object (TJ), as typesetters space words and columns.
            shown = b" ".join(b"(%s)" % _escape(part) for part in data.split(b"\t"))
            shown = shown.replace(b") (", b") %g (" % (-item.tab * 1000 / item.size))
            ops.append(b"BT %s %g Tf %g %g %g %g %g %g Tm [%s] TJ ET"
                       % (name, item.size, a, b, c, d, item.x, item.y, shown))
        content = b"\n".join(ops)
        stream = add(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
        extras = b""
        if page.rotate:
            extras += b" /Rotate %d" % page.rotate
        if page.crop is not None:
            extras += b" /CropBox [%g %g %g %g]" % page.crop
        kids.append(add(
            b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %g %g]%s /Contents %d 0 R "
            b"/Resources << /Font << /F1 %d 0 R /F2 %d 0 R%s >> /XObject << /Im1 %d 0 R >> >> >>"
            % (pages_obj, page.width, page.height, extras, stream, font, font2, resources, image)
        ))
    objects[catalog - 1] = b"<< /Type /Catalog /Pages %d 0 R >>" % pages_obj
    objects[pages_obj - 1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (
        b" ".join(b"%d 0 R" % k for k in kids), len(kids))
    return serialised_pdf(objects, catalog)


def write_pdf(path: Path, pages: list[Page]) -> Path:
    """Writes a PDF file of ``pages`` to ``path`` and returns the path."""
    path.write_bytes(pdf_bytes(pages))
    return path


def _objects(data: bytes) -> list[bytes]:
    # The bodies of the objects of a file that pdf_bytes wrote, by number from 1.
    bodies = re.findall(rb"\d+ 0 obj\n(.*?)\nendobj\n", data, flags=re.DOTALL)
    return list(bodies)


def serialised_pdf(objects: list[bytes], root: int) -> bytes:
    # A file of these objects (numbered from 1) with a correct cross-reference table.
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, root, xref)
    return bytes(out)


def tree_pdf_bytes(pages: list[Page], *, inherited: bytes = b"", page_media: bool = True,
                   count: int | None = None, damaged: tuple[int, int] = (0, 0)) -> bytes:
    """A PDF file of ``pages`` whose page tree says more than pdf_bytes writes.

    ``inherited`` goes into the /Pages node, for its pages to inherit (for
    example ``b"/MediaBox [0 0 1191 842]"``, as dvipdfmx writes it);
    without ``page_media`` the pages have no /MediaBox of their own;
    ``count`` is the /Count the node claims, whatever the pages it holds;
    ``damaged`` is ``(k, n)``: n kids that are no pages (they name a font)
    before the k-th page, counted in /Count.
    """
    objects = _objects(pdf_bytes(pages))
    catalog, tree, font = 1, 2, 3  # as pdf_bytes numbers them
    node = objects[tree - 1]
    at, bad = damaged
    if bad:
        kids = re.findall(rb"\d+ 0 R", node.split(b"/Kids", 1)[1].split(b"]", 1)[0])
        kids[at:at] = [b"%d 0 R" % font] * bad
        node = re.sub(rb"/Kids \[[^\]]*\] /Count \d+", b"/Kids [%s] /Count %d" % (b" ".join(kids), len(kids)), node)
    if count is not None:
        node = re.sub(rb"/Count \d+", b"/Count %d" % count, node)
    objects[tree - 1] = node.replace(b" >>", b" " + inherited + b" >>") if inherited else node
    if not page_media:
        objects = [re.sub(rb" /MediaBox \[[^\]]*\]", b"", body) if body.startswith(b"<< /Type /Page ") else body
                   for body in objects]
    return serialised_pdf(objects, catalog)
