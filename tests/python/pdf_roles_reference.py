"""The PDF reader's search for running heads and feet, page numbers and footnotes as it was
written in Python: the reference for the native one.

``quorlex.formats.pdf_roles.mark_roles`` finds the roles in C++
(``src/pdf_text/roles.cpp``, through ``quorlex._native.pdf_roles``). This is
the same search step by step in plain Python, kept beside the tests so that a
differential test can hold the native roles to it page by page.
"""

from __future__ import annotations

import bisect
import re
from collections.abc import Iterable
from typing import Any

from quorlex.formats.pdf_roles import _MARK, _NUMBER, HEAD_HEIGHT, HEAD_ZONE, LARGER, NUMBER_ZONE, SMALLER


def _median(values: Iterable[float]) -> float:
    # As statistics.median (which is slow to import): the middle value, or the mean of the two.
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


def _height(box: dict[str, Any]) -> float:
    return float(box["bbox"][3] - box["bbox"][1])


def _strip(boxes: list[dict[str, Any]], gap: float, from_top: bool) -> list[dict[str, Any]]:
    """The boxes before the first gap across the page at least ``gap`` tall, from the top or the bottom."""
    if from_top:
        ordered = sorted(boxes, key=lambda b: b["bbox"][1])
        reach = ordered[0]["bbox"][3]
        for k in range(1, len(ordered)):
            if ordered[k]["bbox"][1] - reach >= gap:
                return ordered[:k]
            reach = max(reach, ordered[k]["bbox"][3])
    else:
        ordered = sorted(boxes, key=lambda b: -b["bbox"][3])
        reach = ordered[0]["bbox"][1]
        for k in range(1, len(ordered)):
            if reach - ordered[k]["bbox"][3] >= gap:
                return ordered[:k]
            reach = min(reach, ordered[k]["bbox"][1])
    return []


def _furniture(boxes: list[dict[str, Any]], height: float, typical: float, from_top: bool) -> list[dict[str, Any]]:
    strip = _strip(boxes, typical, from_top)
    lines = [b for b in strip if b.get("text") is not None]
    if not lines or len(strip) == len(boxes):
        return []
    top = min(b["bbox"][1] for b in strip)
    bottom = max(b["bbox"][3] for b in strip)
    zone = NUMBER_ZONE if len(strip) == 1 and _NUMBER.match(str(lines[0]["text"])) else HEAD_ZONE
    within = bottom <= zone * height if from_top else top >= (1 - zone) * height
    if not within or bottom - top > HEAD_HEIGHT * height:
        return []
    if any(_height(b) > LARGER * typical for b in lines):
        return []
    row = max(lines, key=_height)["bbox"]
    if any(min(b["bbox"][3], row[3]) - max(b["bbox"][1], row[1]) < 0.5 * _height(b) for b in lines):
        return []  # two rows: the last lines of a paragraph, not a running head
    return lines


def _advance(box: dict[str, Any]) -> float:
    # the width a character of the line takes, on average
    return float(box["bbox"][2] - box["bbox"][0]) / max(len(str(box["text"])), 1)


def _lines_above(lines: list[dict[str, Any]], typical: float) -> list[int | None]:
    """For each line, the nearest line above it that shares some of its width (its index), if any.

    A line above ends at most half a typical line below the top of the line
    and starts above it; the nearest is the one that ends lowest, the first
    in ``lines`` of those that end equally low.
    """
    # Going up the page from a line: by bottom edge, lowest first, ties in the order of `lines`.
    bboxes = [b["bbox"] for b in lines]
    order = sorted(range(len(lines)), key=lambda k: (-bboxes[k][3], k))
    bottoms = [-bboxes[k][3] for k in order]
    ordered = [bboxes[k] for k in order]
    count = len(order)
    found: list[int | None] = []
    for x1, y1, x2, _ in bboxes:
        nearest = None
        for at in range(bisect.bisect_left(bottoms, -(y1 + 0.5 * typical)), count):
            o = ordered[at]
            if o[1] < y1 and o[0] < x2 and o[2] > x1:
                nearest = order[at]
                break
        found.append(nearest)
    return found


def _lead(box: dict[str, Any]) -> int:
    # the number the line's text starts with, in up to six digits 0-9 that white space or the end
    # of the text follows, or -1
    found = re.match(r"\s*([0-9]+)(?:\s|\Z)", str(box["text"]))
    return int(found[1]) if found and len(found[1]) <= 6 else -1


def _numbered_on(top: int, lines: list[dict[str, Any]], typical: float) -> bool:
    """Whether a line starting with the number before the one line ``top`` starts with stands right
    above it (ending less than two typical lines above its top, at most half one below, sharing some
    of its width): a listing's numbered line."""
    lead = _lead(lines[top])
    t = lines[top]["bbox"]
    return lead > 0 and any(
        k != top and o[3] <= t[1] + 0.5 * typical and t[1] - o[3] < 2 * typical and o[0] < t[2] and o[2] > t[0]
        and _lead(lines[k]) == lead - 1 for k, o in ((k, b["bbox"]) for k, b in enumerate(lines)))


def _stand_apart(group: list[int], lines: list[dict[str, Any]], above: list[int | None], marked: list[bool],
                 typical: float) -> None:
    """Cuts ``group`` (lines taken going up a column) down to the notes: its top line stands apart
    from the line above it by more than every gap between the group's lines; else it is cut under
    the widest gap (when two lines or more stand above it) (the first of equal ones, from the bottom) and tried again, when that gap is at
    least a quarter of a typical line, and emptied when it is narrower. Then it reaches up to its
    first footnote's first line."""
    while group:
        widest, cut = float("-inf"), 0
        for i in range(1, len(group)):
            gap = lines[group[i - 1]]["bbox"][1] - lines[group[i]]["bbox"][3]
            if gap > widest:
                widest, cut = gap, i
        over = above[group[-1]]
        if over is None or lines[group[-1]]["bbox"][1] - lines[over]["bbox"][3] > widest or len(group) - cut < 2:
            break
        if widest < 0.25 * typical:
            group.clear()
            return
        del group[cut:]
    while group and not marked[group[-1]]:
        group.pop()


def _footnotes(lines: list[dict[str, Any]], height: float, typical: float, rtl: bool) -> list[dict[str, Any]]:
    if not lines:
        return []
    advances = [_advance(b) for b in lines]
    advance = _median(advances)
    small_height, small_advance = SMALLER * typical, SMALLER * advance
    smaller = [_height(b) <= small_height or a <= small_advance for b, a in zip(lines, advances)]
    # set larger than the body, taller and wider per character: a heading (maybe numbered), no note
    larger = [_height(b) > LARGER * typical and a > LARGER * advance for b, a in zip(lines, advances)]
    marked = [_MARK.match(str(b["text"])) is not None for b in lines]
    above = _lines_above(lines, typical)
    # The body lines (not set smaller) going up the page, lowest bottom first.
    body = sorted((k for k in range(len(lines)) if not smaller[k]), key=lambda k: -lines[k]["bbox"][3])
    body_bottoms = [-lines[k]["bbox"][3] for k in body]

    def body_over(top: list[float]) -> int | None:
        # the nearest body line above `top` in its column that starts within three line heights of where it starts
        edge = 2 if rtl else 0
        for at in range(bisect.bisect_left(body_bottoms, -top[1]), len(body)):
            o = lines[body[at]]["bbox"]
            if o[0] < top[2] and o[2] > top[0] and abs(o[edge] - top[edge]) <= 3 * typical:
                return body[at]
        return None

    def body_below(group: list[int], top: list[float], x1: float, x2: float) -> bool:
        # whether a body line of the column (across x1..x2) other than a page number stands below
        # the group's top line: numbered lines within the body (a listing's line numbers, a
        # numbered list), not notes
        return any(k not in group and (o[1] + o[3]) / 2 > top[3] and o[0] < x2 and o[2] > x1
                   and not _NUMBER.match(str(lines[k]["text"])) for k in body for o in [lines[k]["bbox"]])

    found: set[int] = set()
    has_line_above = {a for a in above if a is not None}
    for foot in range(len(lines)):
        if foot in has_line_above or lines[foot]["bbox"][1] < 0.5 * height:
            continue  # not the last line of its column
        group: list[int] = []
        b: int | None = foot
        while b is not None and lines[b]["bbox"][1] >= 0.5 * height and not larger[b] and (smaller[b] or marked[b]):
            group.append(b)
            nxt = above[b]
            if nxt is not None and lines[b]["bbox"][1] - lines[nxt]["bbox"][3] >= 2 * typical:
                break
            b = nxt
        _stand_apart(group, lines, above, marked, typical)
        # the numbers of a listing's lines running on from the line above: no note's mark
        if group and _numbered_on(group[-1], lines, typical):
            continue
        # under the body of its column, starting where it starts, not a column of notes beside it
        # set smaller than the body, most of it: not body-size lines beside small numbers
        if not group or 2 * sum(smaller[g] for g in group) < len(group):
            continue
        top = lines[group[-1]]["bbox"]
        over = body_over(top)
        if over is None:
            continue
        # at the foot of its column: no body line below its top, across the column's width
        x1 = min([lines[over]["bbox"][0]] + [lines[g]["bbox"][0] for g in group])
        x2 = max([lines[over]["bbox"][2]] + [lines[g]["bbox"][2] for g in group])
        if not body_below(group, top, x1, x2):
            found.update(group)
    return [lines[k] for k in sorted(found)]


def mark_roles(boxes: list[dict[str, Any]], height: float, rtl: bool = False) -> None:
    """Relabels the running heads and feet, page numbers and footnotes among a page's lines (in place).

    ``rtl``: the lines begin at their right ends.
    """
    lines: list[dict[str, Any]] = []
    heights: list[float] = []
    for b in boxes:
        if b.get("text") is not None:
            h = _height(b)
            if h > 0:
                lines.append(b)
                heights.append(h)
    if len(lines) < 2:
        return
    typical = _median(heights)
    head = _furniture(boxes, height, typical, True)
    foot = _furniture(boxes, height, typical, False)
    for strip, name in ((head, "Page-header"), (foot, "Page-footer")):
        for b in strip:
            b["label"] = "page-number" if _NUMBER.match(str(b["text"])) else name
    furniture = {id(b) for b in head + foot}
    for b in _footnotes([b for b in lines if id(b) not in furniture], height, typical, rtl):
        b["label"] = "Footnote"
