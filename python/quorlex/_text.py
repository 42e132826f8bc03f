"""`text`: the text of pages in reading order, a paragraph per block.

A page's boxes carry their text under ``"text"`` (the PDF reader gives each
line of text a box; a layout file may give any box a ``"text"``). The boxes
are ordered with their blocks (``quorlex.order(..., blocks=True)``); the
lines of a block make one paragraph, the paragraphs of a page are parted by
a blank line and the pages by a form feed.
"""

from __future__ import annotations

import os
from collections.abc import Collection, Iterable, Iterator, Mapping
from typing import Any, TypedDict

import numpy as np

from ._labels import ROLES, LabelTarget, packed_role_label_codes, roles_of
from ._page import page_parts

__all__ = ["text", "join_lines", "page_blocks", "page_text", "PAGE_BREAK", "TextBlock"]

#: Written between the pages of a text.
PAGE_BREAK = "\f"


class TextBlock(TypedDict):
    """One block of a page: its boxes' ids in reading order, the box holding them, its role, its text."""

    ids: list[Any]
    bbox: list[float] | None
    role: str
    text: str


def join_lines(lines: Iterable[str]) -> str:
    """The lines of one block as one paragraph.

    Each line is stripped of the spaces around it and empty lines are left
    out; a line break becomes a space, except after a line that ends in a
    hyphen: such a line is joined to the next as it stands, hyphen kept, as
    the PDF prints it (the hyphen may belong to the word, as in
    "well-known").
    """
    out: list[str] = []
    for line in lines:
        line = line.strip()
        if not line:
            continue
        if out and not out[-1].endswith("-"):
            out.append(" ")
        out.append(line)
    return "".join(out)


def _box_texts(boxes: Iterable[Mapping[str, Any]]) -> list[str]:
    """The ``"text"`` of each box (``""`` where it has none)."""
    texts: list[Any] = [box.get("text") for box in boxes]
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


def page_blocks(page: Mapping[str, Any], options: Mapping[str, Any], drop: Collection[str] = ()) -> list[TextBlock] | None:
    """The blocks of one page in reading order, or None when no box of it carries text.

    ``page`` is a page of the quorlex page format whose boxes may carry a
    ``"text"``; ``options`` go to :func:`quorlex.order` (the page's own
    ``"direction"`` is used unless they give one). Boxes whose role is in
    ``drop`` are left out, and blocks left with no box with them. The role
    of a block is that of its first box; a block of lines is a paragraph.
    """
    from ._order import order_converted

    parts = page_parts(page)
    texts = _box_texts(page["boxes"])
    if not any(t.strip() for t in texts):
        return None
    if parts.direction is not None and "direction" not in options:
        options = {**options, "direction": parts.direction}
    # The labels are converted once: the ordering and the roles of the blocks read the same codes.
    ordering = dict(options)
    codes = packed_role_label_codes(parts.labels, len(texts), ordering.pop("label_map", None),
                                    unknown_labels=ordering.pop("unknown_labels", "error"))
    _, found = order_converted(parts.bboxes, codes, page=parts.size, blocks=True, **ordering)
    blocks = [b.tolist() for b in found]
    corners = _Corners(parts.bboxes)
    roles = [ROLES[r] for r in roles_of(codes).tolist()]
    kept_blocks = [kept for kept in ([i for i in block if roles[i] not in drop] for block in blocks) if kept]
    return [
        {
            "ids": [parts.ids[i] for i in kept],
            "bbox": bbox,
            "role": "paragraph" if roles[kept[0]] == "line" else roles[kept[0]],
            "text": join_lines(line for i in kept for line in texts[i].splitlines()),
        }
        for kept, bbox in zip(kept_blocks, corners.unions(kept_blocks))
    ]


def page_text(blocks: Iterable[TextBlock]) -> str:
    """A page's text: its blocks with text, a blank line between them, and a line break at the end
    (empty when no block has text)."""
    paragraphs = [b["text"] for b in blocks if b["text"]]
    return "\n\n".join(paragraphs) + "\n" if paragraphs else ""


def _pages(source: str | os.PathLike[str] | Mapping[str, Any] | Iterable[Mapping[str, Any]]) -> Iterator[Mapping[str, Any]]:
    if isinstance(source, Mapping):
        yield source
        return
    if isinstance(source, (str, os.PathLike)):
        from .formats import LayoutError, read_entries

        for entry in read_entries(source):
            if isinstance(entry, LayoutError):
                raise entry
            yield entry[1]
        return
    yield from source


def text(
    source: str | os.PathLike[str] | Mapping[str, Any] | Iterable[Mapping[str, Any]],
    *,
    engine: str = "auto",
    drop: Collection[str] = (),
    label_map: Mapping[str, LabelTarget] | None = None,
    direction: str | None = None,
    unknown_labels: str = "error",
) -> str:
    """Return the text of pages in reading order, as ``quorlex text`` writes it.

    Parameters
    ----------
    source : path, page or iterable of pages
        A layout file (any that :func:`quorlex.load_pages` reads, such as
        quorlex JSON, whose boxes carry ``"text"``), one page of the quorlex
        page format, or pages (a slice of ``load_pages``, say).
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

    Returns
    -------
    str
        Each page's blocks in reading order, one paragraph each: the lines
        of a block joined by spaces (a line ending in a hyphen is joined to
        the next with no space, hyphen kept), a blank line between blocks,
        a line break at the end of each page, and a form feed (``"\\f"``)
        before every page after the first. Pages without text (scans, whose
        only box is a picture) give nothing.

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
    'The reading or-der of a page is found.\\n'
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
    for page in _pages(source):
        blocks = page_blocks(page, options, frozenset(drop))
        content = page_text(blocks or [])
        if content:
            written.append(content)
    return PAGE_BREAK.join(written)
