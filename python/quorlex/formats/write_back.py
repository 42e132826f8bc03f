"""Writing computed orders back into the layout files they came from.

A layout file that can hold an order is recognised by its content (its root
element), whatever its name: PAGE-XML (``PcGts``), ALTO (``alto``) and hOCR
(``html``). Each
format's writer takes the document's bytes and one list of box ids per page
(as its reader gives them) and returns the document with that order, the
rest of it byte for byte as it was.
"""

from __future__ import annotations

from collections.abc import Callable, Sequence

from . import alto, hocr, page_xml, pdf
from ._errors import content_kind

__all__ = ["WRITABLE", "WRITABLE_WORDS", "format_of", "what_it_is", "with_order"]

Writer = Callable[[bytes, Sequence[Sequence[str]]], bytes]


def _page_xml(data: bytes, orders: Sequence[Sequence[str]]) -> bytes:
    # A PAGE-XML file holds one page, its order given at any level (see page_xml.with_order).
    page_xml.check_encoding(data)
    return page_xml.with_order(data, orders)


#: The writer of each format, by the local name of its root element.
_WRITERS: dict[str, tuple[str, Writer]] = {
    "PcGts": ("PAGE-XML", _page_xml),
    "alto": ("ALTO", alto.with_order),
    "html": ("hOCR", hocr.with_order),
}
#: The names of the formats that orders can be written into, for messages.
WRITABLE = tuple(name for name, _ in _WRITERS.values())
#: ``"PAGE-XML or ALTO"``: the formats that orders can be written into, in words.
WRITABLE_WORDS = " or ".join((", ".join(WRITABLE[:-1]), WRITABLE[-1]))


def format_of(path: str) -> str | None:
    """The name of the writable format of the file ``path`` (``"ALTO"``, ...), or None for any other file.

    Raises
    ------
    OSError
        When the file cannot be read.
    """
    with open(path, "rb") as file:  # a missing or unreadable file is told as such, not as another format
        head = file.read(hocr.HEAD_SIZE)
    root = alto.root_element(path)
    if root is None or root[1] not in _WRITERS:
        return None
    if root[1] == "html" and b"ocr_page" not in head:
        return None  # a web page, not hOCR
    return _WRITERS[root[1]][0]


def what_it_is(path: str) -> str:
    """What a file is that orders cannot be written into, in words: ``"JSON"``, ``"XML with the root <html>"``."""
    with open(path, "rb") as file:
        head = file.read(4096)
    if pdf.is_pdf(head):
        return "PDF"
    kind = content_kind(head)
    if kind == "json":
        return "JSON"
    root = alto.root_element(path) if kind == "xml" else None
    return f"XML with the root <{root[1]}>" if root is not None else "a file of another kind"


def with_order(data: bytes, orders: Sequence[Sequence[str]]) -> bytes:
    """``data`` (a PAGE-XML, ALTO or hOCR document) with the order of ``orders``, one list of ids per page.

    Parameters
    ----------
    data : bytes
        The document as read from its file.
    orders : sequence of sequence of str
        For each page of the document, the ids of its boxes in the order to
        write (ids left out keep their place).

    Returns
    -------
    bytes
        The document with the order written in (see
        :func:`quorlex.formats.page_xml.with_order` and
        :func:`quorlex.formats.alto.with_order`, :func:`quorlex.formats.hocr.with_order`).

    Raises
    ------
    ValueError
        For a document of another format, or one its writer refuses.
    """
    root = alto.root_element_of(data)
    local = None if root is None else root[1]
    if local not in _WRITERS:
        raise ValueError(f"not {WRITABLE_WORDS}")
    return _WRITERS[local][1](data, orders)
