"""The true reading order of the boxes read from a typeset PDF.

Each box is given to the paragraph most of its words come from; a box with
no words of the document (a rule, a bare page number, a sum sign) is a page
number when it holds only the page's number near the top or bottom edge with
no other box beyond it, and is left out otherwise (a footnote's mark read
apart from its note, say). The boxes of a paragraph on a page make one block, or
several when the paragraph breaks across columns; blocks are then ordered
by the conventions of the package docstring, and boxes inside a block by
their place in the paragraph.
"""

from __future__ import annotations

from collections import Counter
from dataclasses import dataclass, field
from typing import Any

from ._text import MARKER, Document, tokens


@dataclass
class _Block:
    paragraph: int
    kind: str
    group: str | None
    boxes: list[tuple[int, dict[str, Any]]] = field(default_factory=list)  # (place in paragraph, box)

    @property
    def bbox(self) -> tuple[float, float, float, float]:
        bs = [b["bbox"] for _, b in self.boxes]
        return (min(b[0] for b in bs), min(b[1] for b in bs), max(b[2] for b in bs), max(b[3] for b in bs))


@dataclass
class Stats:
    """What the attribution kept and left out, over a whole build."""

    kept: int = 0
    dropped: int = 0
    mixed: int = 0  # boxes holding words of more than one paragraph
    missing: list[str] = field(default_factory=list)  # markers of paragraphs found on no page


def word_index(doc: Document) -> dict[str, tuple[int, int]]:
    """Each word of the document (lower case) -> (paragraph, place); markers at place -1."""
    index: dict[str, tuple[int, int]] = {}
    for p in doc.paragraphs:
        index[p.marker.lower()] = (p.index, -1)
        for i, w in enumerate(p.words):
            index[w.lower()] = (p.index, i)
    return index


def _attribute(text: str, index: dict[str, tuple[int, int]], rtl: bool) -> tuple[int, int, bool] | None:
    hits: list[tuple[int, int]] = []
    for t in tokens(text):
        key = t.lower()
        hit = index.get(key)
        if hit is None and key.isdigit() and len(key) == 4:
            hit = index.get("q" + key)  # a marker whose letter was read apart from its digits
        if hit is None and rtl:
            hit = index.get(key[::-1])  # a right-to-left word extracted in visual order
        if hit is not None:
            hits.append(hit)
    if not hits:
        return None
    votes = Counter(p for p, _ in hits)
    para = votes.most_common(1)[0][0]
    return para, min(i for p, i in hits if p == para), len(votes) > 1


def _split(boxes: list[tuple[int, dict[str, Any]]], vertical: bool) -> list[list[tuple[int, dict[str, Any]]]]:
    """The runs of a paragraph's boxes (in paragraph order) that stand one after another on the page."""
    parts: list[list[tuple[int, dict[str, Any]]]] = []
    for item in boxes:
        if parts:
            x1, y1, x2, y2 = parts[-1][-1][1]["bbox"]
            a1, b1, a2, b2 = item[1]["bbox"]
            if vertical:
                w = max(x2 - x1, 1.0)
                broke = a2 > x2 + 0.5 * w or x1 - a2 > 2.5 * w  # jumped right, or far to the left
            else:
                h = max(y2 - y1, 1.0)
                broke = b1 < y1 - 0.5 * h or b1 - y2 > 2.5 * h  # jumped up, or far below
            if not broke:
                parts[-1].append(item)
                continue
        parts.append([item])
    return parts


def _outermost(box: dict[str, Any], boxes: list[dict[str, Any]], top: bool) -> bool:
    """Whether no other box stands wholly above ``box`` (``top``) or wholly below it.

    A page number stands outside everything else on its page; a footnote's
    mark read apart from its note has the note, and the footer, below it.
    """
    y1, y2 = box["bbox"][1], box["bbox"][3]
    if top:
        return all(b["bbox"][3] > y1 for b in boxes if b is not box)
    return all(b["bbox"][1] < y2 for b in boxes if b is not box)


def _overlap(a: tuple[float, float], b: tuple[float, float]) -> bool:
    return min(a[1], b[1]) - max(a[0], b[0]) > 0


def true_page(page: dict[str, Any], doc: Document, index: dict[str, tuple[int, int]], stats: Stats,
              number: int, vertical: bool = False) -> dict[str, Any]:
    """The page with ``order``, ``block``, ``paragraph`` and ``kind`` on every box it keeps.

    ``number``: the page's number as the document prints it (every document starts at 1).
    """
    rtl = doc.script in ("arabic", "hebrew")
    height = float(page["height"])
    by_para: dict[int, list[tuple[int, dict[str, Any]]]] = {}
    furniture: list[tuple[str, dict[str, Any]]] = []
    for box in page["boxes"]:
        found = _attribute(str(box.get("text", "")), index, rtl)
        if found is None:
            text = str(box.get("text", "")).strip()
            y = (box["bbox"][1] + box["bbox"][3]) / 2
            if text == str(number) and _outermost(box, page["boxes"], y < 0.5 * height) and (
                    y < 0.12 * height or y > 0.88 * height):
                furniture.append(("head" if y < 0.5 * height else "foot", box))
                stats.kept += 1
            else:
                stats.dropped += 1
            continue
        para, place, mixed = found
        stats.kept += 1
        stats.mixed += mixed
        by_para.setdefault(para, []).append((place, box))
    blocks: list[_Block] = []
    for para, items in sorted(by_para.items()):  # source order, whatever order the reader lists lines in
        p = doc.paragraphs[para]
        items.sort(key=lambda it: (it[0], it[1]["bbox"][1], -it[1]["bbox"][0] if rtl else it[1]["bbox"][0]))
        for part in _split(items, vertical):
            blocks.append(_Block(para, p.kind, p.group, part))
    for kind, box in furniture:
        blocks.append(_Block(-1, kind, None, [(0, box)]))

    heads = sorted((b for b in blocks if b.kind == "head"), key=lambda b: (b.bbox[1], b.bbox[0]))
    feet = sorted((b for b in blocks if b.kind == "foot"), key=lambda b: (b.bbox[1], b.bbox[0]))
    notes = [b for b in blocks if b.kind == "note"]  # in source order, as the paragraphs are
    body = [b for b in blocks if b.kind == "body"]
    ordered = _with_floats(body, [b for b in blocks if b.kind == "float"], vertical)
    result = heads + ordered + notes + feet

    boxes: list[dict[str, Any]] = []
    for rank, block in enumerate(result):
        marker = doc.paragraphs[block.paragraph].marker if block.paragraph >= 0 else None
        for _, box in block.boxes:
            boxes.append(dict(box, order=len(boxes), block=rank, paragraph=marker, kind=block.kind))
    out = {k: v for k, v in page.items() if k != "boxes"}
    out["boxes"] = sorted(boxes, key=lambda b: int(b["id"]))  # as the reader listed them
    return out


def _with_floats(body: list[_Block], floats: list[_Block], vertical: bool) -> list[_Block]:
    """Body blocks in source order with each float read before the first body block below it in its column.

    A float with no body block below it in its column is read right after
    the last one above it there (a block across several columns, at most
    1.5 times as wide as the float, does not count); with neither, after
    all body blocks.
    """
    groups: dict[str, list[_Block]] = {}
    for b in floats:
        groups.setdefault(b.group or f"p{b.paragraph}", []).append(b)
    slots: list[tuple[int, float, int, list[_Block]]] = []
    for members in groups.values():
        bs = [m.bbox for m in members]
        g = (min(b[0] for b in bs), min(b[1] for b in bs), max(b[2] for b in bs), max(b[3] for b in bs))
        at = None
        above = -1  # the last body block standing above the float in its column
        for i, b in enumerate(body):
            x1, y1, x2, y2 = b.bbox
            # a block above it counts when it stands in its column, not across several
            if vertical:
                column = _overlap((g[1], g[3]), (y1, y2))
                after = column and x2 <= g[0] + 1
                before = column and x1 >= g[2] - 1 and y2 - y1 <= 1.5 * (g[3] - g[1])
            else:
                column = _overlap((g[0], g[2]), (x1, x2))
                after = column and y1 >= g[3] - 1
                before = column and y2 <= g[1] + 1 and x2 - x1 <= 1.5 * (g[2] - g[0])
            if after:
                at = i
                break
            if before:
                above = i
        if at is None:
            at = above + 1 if above >= 0 else len(body)
        slots.append((at, g[1], members[0].paragraph, members))
    slots.sort(key=lambda s: s[:3])
    out: list[_Block] = []
    k = 0
    for i in range(len(body) + 1):
        while k < len(slots) and slots[k][0] == i:
            out.extend(slots[k][3])
            k += 1
        if i < len(body):
            out.append(body[i])
    return out


def markers_found(pages: list[dict[str, Any]]) -> set[str]:
    """The markers of the paragraphs that some page's boxes name."""
    return {str(b["paragraph"]) for p in pages for b in p["boxes"] if b.get("paragraph")}


__all__ = ["MARKER", "Stats", "markers_found", "true_page", "word_index"]
