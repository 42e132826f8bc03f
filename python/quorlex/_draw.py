"""Pictures of a reading order: SVG, and PNG painted with cairo.

Each panel shows the page under its title (over a picture of the page when
one is given: a PDF page as PDFium renders it), every box outlined and lightly
filled in its label's colour, a numbered badge for each box (its reading
position, or its id), an arrow from each box to the next one, and below the
panels a legend of the labels. Several panels side by side compare orders of
the same page.

Lines and lettering are sized in pixels of the finished picture and turned
into page units through the picture's scale. The picture grows with the
number of boxes, so that pages of hundreds of boxes keep readable numbers,
but no larger than most boxes need to hold their numbers inside them at a
size a little above the smallest (every pixel costs time to paint and
compress), and up to a cap on its long side; past the cap the numbers shrink. Badges never
cover one another and stay on the page: each is placed inside its box where
it fits without hiding another box, else beside the box, else in the nearest
free cell of a grid over the page, and a leader line joins a badge outside
its box to the box.

Both formats come from one element tree: `page_svg` writes it out,
`page_png` paints it (`quorlex._draw_png`), which is several times faster on
crowded pages than rendering the SVG text with CairoSVG (`svg_to_png`).
"""

from __future__ import annotations

import base64
import colorsys
import math
import re
import sys
import xml.etree.ElementTree as ET
import zlib
from collections.abc import Callable, Iterable, Mapping, Sequence
from dataclasses import dataclass
from typing import IO, Any

from ._draw_progress import NO_PROGRESS, Progress, svg_text
from ._labels import LabelTarget, normalize_label_name
from ._page import DEFAULT_LABEL
from ._png import png_bytes

__all__ = ["page_svg", "page_png", "svg_to_png", "label_colours", "NUMBERINGS"]

SVG_NS = "http://www.w3.org/2000/svg"

#: What the badges show: each box's reading position (from 1), or its id.
NUMBERINGS = ("positions", "ids")

# Colours of the common label names (compared case-insensitively); other
# names take a colour of the spare palette.
_COLOURS = {
    "title": "#d62728", "horizontaltitle": "#d62728", "section-header": "#ad494a", "heading": "#ad494a",
    "verticaltitle": "#e377c2",
    "text": "#1f77b4", "paragraph": "#1f77b4", "regular": "#1f77b4", "textregion": "#1f77b4",
    "list-item": "#17becf", "list": "#17becf",
    "picture": "#2ca02c", "figure": "#2ca02c", "image": "#2ca02c", "imageregion": "#2ca02c", "vision": "#2ca02c",
    "table": "#ff7f0e", "tableregion": "#ff7f0e",
    "caption": "#9467bd", "formula": "#8c564b", "mathsregion": "#8c564b",
    "page-header": "#7f7f7f", "header": "#7f7f7f", "page-footer": "#525252", "footer": "#525252",
    "page-number": "#a5a5a5", "footnote": "#bcbd22", "crosslayout": "#bcbd22",
}
_SPARE = (
    "#393b79", "#637939", "#8c6d31", "#843c39", "#7b4173", "#3182bd", "#e6550d", "#31a354",
    "#756bb1", "#636363", "#6b6ecf", "#b5cf6b", "#e7ba52", "#d6616b", "#ce6dbd", "#9c9ede",
)

# Sizes in pixels of the finished picture.
_BASE_PIXELS = 1400.0  # long side of one panel of a page of up to _BASE_BOXES boxes
_BASE_BOXES = 60  # past this, the panel's side grows with the square root of the box count
_MAX_PIXELS = 8000.0  # cap on the picture's long side
_NUMBER_PX = 28.0  # lettering of the badges of boxes that have room for it
_MIN_NUMBER_PX = 12.0  # the smallest lettering while the picture is under the cap
_ROOM_NUMBER_PX = 14.0  # the lettering a crowded page is drawn large enough for most boxes to hold inside
_MARGIN_PX = 36.0
_TITLE_PX = 24.0
_LEGEND_PX = 20.0
_BADGE_GAP_PX = 2.0  # space kept between two badges, and between a badge and its box when outside it

# A badge is a rounded box this many font sizes high, as wide as its text
# (an estimate of the advance of bold sans-serif lettering) plus padding.
_BADGE_HEIGHT = 1.5
_BADGE_PADDING = 0.7
_WIDE_CHARS = frozenset("mwMW@%")
# When no badge can be placed, all badges shrink by this factor and placement
# starts over; after _SHRINK_ROUNDS the last placement stands as it is.
_SHRINK = 0.75
_SHRINK_ROUNDS = 12

# Characters that XML 1.0 does not allow: control characters, lone
# surrogates, U+FFFE and U+FFFF. Labels and ids may hold any string.
_NOT_XML = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\ud800-\udfff\ufffe\uffff]")


def _xml_text(value: object) -> str:
    """``str(value)`` with the characters that XML does not allow replaced by U+FFFD."""
    return _NOT_XML.sub("\ufffd", str(value))


def _hash(key: str) -> int:
    return zlib.crc32(key.encode("utf-8", "surrogatepass"))


def _read_as(names: Sequence[str], label_map: Mapping[str, LabelTarget] | None) -> dict[str, str]:
    """The name each label name is drawn as: its target in ``label_map``, else itself.

    Names are matched as ordering matches them (see `normalize_label_name`);
    a `SemanticLabel` target is drawn as its variant's name.
    """
    targets = {normalize_label_name(key): value for key, value in (label_map or {}).items()}
    read_as = {}
    for name in names:
        target = targets.get(normalize_label_name(name), name)
        read_as[name] = target if isinstance(target, str) else str(target).rpartition(".")[2]
    return read_as


def label_colours(labels: Iterable[str], label_map: Mapping[str, LabelTarget] | None = None) -> dict[str, str]:
    """A colour for each distinct label name, no two names sharing one.

    A name takes the colour of the label it is read as: with ``label_map``
    (as given to ``quorlex.order``) a mapped name is coloured as its target,
    ``Sidebar`` mapped to ``picture`` as ``picture``. A name the colour
    table knows keeps its colour unless an earlier name of the same colour
    (``paragraph`` after ``text``, say) took it; such names and unknown
    ones take the spare colour their hash picks, or the next one that is
    free, and past the spare palette, generated hues.
    """
    names = list(dict.fromkeys(labels))
    read_as = _read_as(names, label_map)
    colours: dict[str, str] = {}
    used: set[str] = set()
    for name in names:
        colour = _COLOURS.get(read_as[name].lower())
        if colour is not None and colour not in used:
            colours[name] = colour
            used.add(colour)
    generated = 0
    for name in names:
        if name in colours:
            continue
        start = _hash(read_as[name].lower())
        free = [c for k in range(len(_SPARE)) if (c := _SPARE[(start + k) % len(_SPARE)]) not in used]
        if free:
            colour = free[0]
        else:
            while True:  # hues spread by the golden angle, darkened to read on white
                red, green, blue = colorsys.hls_to_rgb((generated * 0.381966) % 1.0, 0.4, 0.65)
                generated += 1
                colour = f"#{round(red * 255):02x}{round(green * 255):02x}{round(blue * 255):02x}"
                if colour not in used:
                    break
        colours[name] = colour
        used.add(colour)
    return colours


def _extent(page: dict[str, Any]) -> tuple[float, float]:
    if page.get("width") is not None and page.get("height") is not None:
        return float(page["width"]), float(page["height"])
    boxes = page["boxes"]
    width = max((b["bbox"][2] for b in boxes), default=1.0)
    height = max((b["bbox"][3] for b in boxes), default=1.0)
    return max(float(width), 1.0), max(float(height), 1.0)


def _fmt(value: float) -> str:
    # seven significant digits: badges a few pixels apart stay apart on pages of any unit
    text = f"{value:.7g}"
    if "e" not in text and "." in text:
        text = text.rstrip("0").rstrip(".")
    return text


def _sub(parent: ET.Element, tag: str, **attributes: Any) -> ET.Element:
    return ET.SubElement(parent, tag, {k.replace("_", "-"): (_fmt(v) if isinstance(v, float) else _xml_text(v)) for k, v in attributes.items()})


def _text_width(text: str) -> float:
    """The estimated width of bold sans-serif ``text``, in font sizes."""
    return sum(1.05 if c in _WIDE_CHARS else 0.72 for c in text)


def _badge_size(text: str, font: float) -> tuple[float, float]:
    height = _BADGE_HEIGHT * font
    return max(height, font * (_text_width(text) + _BADGE_PADDING)), height


@dataclass
class _Badge:
    """A badge placed on a panel: its rectangle, lettering, and leader line (or None)."""

    x: float
    y: float
    width: float
    height: float
    font: float
    leader: tuple[float, float, float, float] | None


class _Buckets:
    """Rectangles filed in the square cells of a grid, to find those near a rectangle quickly."""

    def __init__(self, size: float) -> None:
        self.size = size
        self.cells: dict[tuple[int, int], list[int]] = {}
        self.rects: list[tuple[float, float, float, float]] = []

    def _span(self, x1: float, y1: float, x2: float, y2: float) -> tuple[range, range]:
        s = self.size
        return range(math.floor(x1 / s), math.floor(x2 / s) + 1), range(math.floor(y1 / s), math.floor(y2 / s) + 1)

    def add(self, rect: tuple[float, float, float, float]) -> None:
        index = len(self.rects)
        self.rects.append(rect)
        columns, rows = self._span(*rect)
        for i in columns:
            for j in rows:
                self.cells.setdefault((i, j), []).append(index)

    def near(self, x1: float, y1: float, x2: float, y2: float) -> set[int]:
        found: set[int] = set()
        columns, rows = self._span(x1, y1, x2, y2)
        for i in columns:
            for j in rows:
                found.update(self.cells.get((i, j), ()))
        return found


class _Placement:
    """Places the badges of one panel; ``None`` from ``run`` means they did not all fit."""

    def __init__(self, rects: Sequence[tuple[float, float, float, float]], texts: Sequence[str],
                 width: float, height: float, px: float, largest: float, smallest: float,
                 progress: Progress = NO_PROGRESS) -> None:
        # Boxes as drawn (a box with its corners swapped is an empty one at its first
        # corner), for the leader lines; and as far as they lie on the page, where
        # the badges go.
        self.drawn = [(x1, y1, max(x1, x2), max(y1, y2)) for x1, y1, x2, y2 in rects]
        self.rects = [(min(max(x1, 0.0), width), min(max(y1, 0.0), height),
                       min(max(x2, 0.0), width), min(max(y2, 0.0), height)) for x1, y1, x2, y2 in self.drawn]
        self.texts = texts
        self.progress = progress
        self.width, self.height = width, height
        self.largest, self.smallest = largest, smallest
        self.gap = _BADGE_GAP_PX * px
        bucket = max(_BADGE_HEIGHT * smallest * 4, max(width, height) / 256)
        self.boxes = _Buckets(bucket)
        for rect in self.rects:
            self.boxes.add(rect)
        self.areas = [(x2 - x1) * (y2 - y1) for x1, y1, x2, y2 in self.rects]
        self.badges = _Buckets(bucket)
        # the fallback grid: cells that hold the widest badge at the smallest size
        widest = max((_badge_size(t, smallest)[0] for t in texts), default=1.0)
        self.cell_w = widest + self.gap
        self.cell_h = _BADGE_HEIGHT * smallest + self.gap
        self.columns = int(width // self.cell_w)
        self.rows = int(height // self.cell_h)

    def _free(self, x: float, y: float, w: float, h: float) -> bool:
        # on the page and clear of every badge placed so far (by the gap)
        if x < 0.0 or y < 0.0 or x + w > self.width or y + h > self.height:
            return False
        g = self.gap
        for k in self.badges.near(x - g, y - g, x + w + g, y + h + g):
            bx1, by1, bx2, by2 = self.badges.rects[k]
            if x < bx2 + g and bx1 < x + w + g and y < by2 + g and by1 < y + h + g:
                return False
        return True

    def _hidden(self, own: int, x: float, y: float, w: float, h: float) -> float:
        # how much of the other boxes a badge here hides: the sum of the covered fractions
        hidden = 0.0
        for k in self.boxes.near(x, y, x + w, y + h):
            if k == own:
                continue
            bx1, by1, bx2, by2 = self.rects[k]
            across, down = min(x + w, bx2) - max(x, bx1), min(y + h, by2) - max(y, by1)
            if across < 0.0 or down < 0.0:
                continue
            # fractions per side, so that boxes of any size give no overflow; a box
            # without width or height is hidden whole once the badge reaches it
            hidden += (across / (bx2 - bx1) if bx2 > bx1 else 1.0) * (down / (by2 - by1) if by2 > by1 else 1.0)
        return hidden

    def _font(self, index: int) -> float:
        # the largest lettering (within bounds) whose badge fits inside the box with some room
        x1, y1, x2, y2 = self.rects[index]
        room = min((y2 - y1) / (_BADGE_HEIGHT + 0.3), (x2 - x1) / (_text_width(self.texts[index]) + _BADGE_PADDING + 0.3))
        return min(max(room, self.smallest), self.largest)

    def _near_box(self, index: int, w: float, h: float) -> list[tuple[float, float, float]]:
        # spots inside the box (top left first), then beside it; each with its penalty
        x1, y1, x2, y2 = self.rects[index]
        spots: list[tuple[float, float, float]] = []
        pad = 0.12 * h
        if x2 - x1 >= w and y2 - y1 >= h:
            if x2 - x1 < w + 2 * pad or y2 - y1 < h + 2 * pad:
                pad = 0.0
            xs = (x1 + pad, (x1 + x2 - w) / 2, x2 - pad - w)
            ys = (y1 + pad, (y1 + y2 - h) / 2, y2 - pad - h)
            spots += [(x, y, 0.0) for y in ys for x in xs]
        g = self.gap
        cy = (y1 + y2 - h) / 2
        cx = (x1 + x2 - w) / 2
        spots += [(x, y, 0.05) for x, y in (
            (x1, y1 - h - g), (x1 - w - g, y1), (x2 + g, y1), (x1, y2 + g), (x2 - w, y1 - h - g),
            (x1 - w - g, cy), (x2 + g, cy), (cx, y1 - h - g), (cx, y2 + g), (x2 - w, y2 + g),
            (x1 - w - g, y1 - h - g), (x2 + g, y1 - h - g), (x1 - w - g, y2 + g), (x2 + g, y2 + g),
        )]
        return spots

    def _grid(self, index: int, w: float, h: float, best: float) -> tuple[float, float, float] | None:
        # the nearest free cells of the grid, ring by ring around the box's centre
        if self.columns < 1 or self.rows < 1:
            return None
        x1, y1, x2, y2 = self.rects[index]
        c0 = min(max(int(((x1 + x2) / 2) // self.cell_w), 0), self.columns - 1)
        r0 = min(max(int(((y1 + y2) / 2) // self.cell_h), 0), self.rows - 1)
        found: tuple[float, float, float] | None = None
        first_ring = None
        for ring in range(max(self.columns, self.rows)):
            score_here = 0.1 + 0.08 * ring
            if score_here >= best or (first_ring is not None and ring > first_ring + 4):
                break
            for c, r in _ring(c0, r0, ring, self.columns, self.rows):
                x, y = c * self.cell_w, r * self.cell_h
                if not self._free(x, y, w, h):
                    continue
                first_ring = ring if first_ring is None else first_ring
                score = score_here + self._hidden(index, x, y, w, h)
                if score < best:
                    best, found = score, (x, y, score)
        return found

    def run(self) -> dict[int, _Badge] | None:
        placed: dict[int, _Badge] = {}
        self.progress.stage("placing numbers", len(self.rects))
        # small boxes first: they have the fewest places to hold their badge
        for index in sorted(range(len(self.rects)), key=lambda k: (self.areas[k], k)):
            self.progress.advance()
            text = self.texts[index]
            font = self._font(index)
            w, h = _badge_size(text, font)
            best, spot = math.inf, None
            for x, y, penalty in self._near_box(index, w, h):
                if not self._free(x, y, w, h):
                    continue
                score = penalty + self._hidden(index, x, y, w, h)
                if score < best:
                    best, spot = score, (x, y)
                if best == 0.0:
                    break
            if best > 0.1:  # the grid may hold a spot that hides less
                small_w, small_h = _badge_size(text, self.smallest)
                cell = self._grid(index, small_w, small_h, best)
                if cell is not None:
                    font, w, h, spot = self.smallest, small_w, small_h, cell[:2]
            if spot is None:
                return None
            x, y = spot
            self.badges.add((x, y, x + w, y + h))
            placed[index] = _Badge(x, y, w, h, font, _leader(self.drawn[index], x, y, w, h))
        return placed


def _ring(c0: int, r0: int, ring: int, columns: int, rows: int) -> Iterable[tuple[int, int]]:
    """The cells of the grid at Chebyshev distance ``ring`` from (c0, r0)."""
    if ring == 0:
        yield c0, r0
        return
    for c in range(c0 - ring, c0 + ring + 1):
        for r in (r0 - ring, r0 + ring):
            if 0 <= c < columns and 0 <= r < rows:
                yield c, r
    for r in range(r0 - ring + 1, r0 + ring):
        for c in (c0 - ring, c0 + ring):
            if 0 <= c < columns and 0 <= r < rows:
                yield c, r


def _leader(rect: tuple[float, float, float, float], x: float, y: float, w: float, h: float,
            ) -> tuple[float, float, float, float] | None:
    # from the badge's centre to the nearest point of its box, when the centre lies outside the box
    x1, y1, x2, y2 = rect
    cx, cy = x + w / 2, y + h / 2
    if x1 <= cx <= x2 and y1 <= cy <= y2:
        return None
    return cx, cy, min(max(cx, x1), x2), min(max(cy, y1), y2)


def _place(rects: Sequence[tuple[float, float, float, float]], texts: Sequence[str], width: float, height: float,
           px: float, largest: float, smallest: float, progress: Progress = NO_PROGRESS) -> dict[int, _Badge]:
    """Badges for every box, none covering another; they shrink until they all fit."""
    last: dict[int, _Badge] = {}
    for _ in range(_SHRINK_ROUNDS):
        placed = _Placement(rects, texts, width, height, px, largest, smallest, progress).run()
        if placed is not None:
            return placed
        largest, smallest = largest * _SHRINK, smallest * _SHRINK
    # Only a page far too small for its boxes at any readable size gets here:
    # the badges go to their boxes' top left corners, over one another.
    for index, (x1, y1, _, _) in enumerate(rects):
        w, h = _badge_size(texts[index], smallest)
        last[index] = _Badge(x1, y1, w, h, smallest, None)
    return last


@dataclass
class _Scale:
    """The picture's pixels per page unit, and the largest and smallest badge lettering in page units."""

    px: float  # page units per pixel
    largest: float
    smallest: float


def _room_scale(page: dict[str, Any]) -> float:
    """Pixels per page unit at which 19 boxes in 20 have room inside for a badge of 14-pixel lettering.

    Infinite when more than one box in 20 has no width or height. Not a
    smaller share: a table with a quarter of its cells too narrow would
    have hundreds of its numbers put beside their cells, on leader lines.
    """
    boxes = page["boxes"]
    if not boxes:
        return math.inf
    # room as `_Placement._font` measures it, for the longest reading position
    across = _text_width(str(len(boxes))) + _BADGE_PADDING + 0.3
    needs = []
    for box in boxes:
        x1, y1, x2, y2 = (float(v) for v in box["bbox"])
        room = min((y2 - y1) / (_BADGE_HEIGHT + 0.3), (x2 - x1) / across)
        needs.append(_ROOM_NUMBER_PX / room if room > 0.0 else math.inf)
    needs.sort()
    return needs[(19 * len(needs) - 1) // 20]


def _scale(width: float, height: float, panels: int, boxes: int, room: float, chrome_height_px: float) -> _Scale:
    # A panel's long side grows with the square root of the box count, so that
    # the badges of a crowded page keep their size, but no further than the
    # scale `room` at which most boxes hold their badges with lettering a little
    # above the smallest: pages of boxes that are large enough are not drawn larger,
    # since every pixel costs time to paint and to compress. The whole picture
    # stays under the cap, and where the cap binds the lettering shrinks with it.
    longer = max(width, height)
    crowded = max(_BASE_PIXELS, _BASE_PIXELS * math.sqrt(boxes / _BASE_BOXES)) / longer  # pixels per unit
    wanted = max(_BASE_PIXELS / longer, min(crowded, room))
    fits = min((_MAX_PIXELS - (panels + 1) * _MARGIN_PX) / (panels * width),
               (_MAX_PIXELS - min(chrome_height_px, _MAX_PIXELS / 2)) / height)
    pixels = max(min(wanted, fits), 1e-300)
    shrink = min(1.0, pixels / wanted)
    return _Scale(1.0 / pixels, _NUMBER_PX / pixels, _MIN_NUMBER_PX * shrink / pixels)


def _panel(
    root: ET.Element, page: dict[str, Any], ids: Sequence[Any], title: str, left: float, top: float,
    scale: _Scale, colours: dict[str, str], numbering: str, background: bool, progress: Progress,
) -> None:
    width, height = _extent(page)
    px = scale.px
    group = _sub(root, "g", **{"class": "panel", "transform": f"translate({_fmt(left)},{_fmt(top)})",
                               "data-width": width, "data-height": height})
    if title:
        # as large as the title font, or smaller where the panel is too narrow for it
        size = min(_TITLE_PX * px, width / max(0.62 * len(title), 1.0))
        heading = _sub(group, "text", x=0.0, y=-0.5 * _TITLE_PX * px, font_size=size, font_family="sans-serif",
                       font_weight="bold", fill="#222", **{"class": "panel-title"})
        heading.text = _xml_text(title)
    _sub(group, "rect", x=0.0, y=0.0, width=width, height=height, fill="#ffffff", stroke="#999999",
         stroke_width=1.5 * px, **{"class": "page"})
    if background:
        _sub(group, "use", href="#page-image", **{"class": "page-image"})
    boxes = page["boxes"]
    box_ids = [box.get("id", index) for index, box in enumerate(boxes)]
    progress.stage("drawing boxes", len(boxes))
    for index, box in enumerate(boxes):
        progress.advance()
        x1, y1, x2, y2 = (float(v) for v in box["bbox"])
        colour = colours[str(box.get("label", DEFAULT_LABEL))]
        _sub(group, "rect", x=x1, y=y1, width=max(x2 - x1, 0.0), height=max(y2 - y1, 0.0), fill=colour,
             fill_opacity="0.15", stroke=colour, stroke_width=2.0 * px,
             **{"class": "box", "data-id": box_ids[index], "data-label": box.get("label", DEFAULT_LABEL)})
    where = {box_id: index for index, box_id in enumerate(box_ids)}
    ordered = [where[i] for i in ids]
    rects: list[tuple[float, float, float, float]] = []
    for box in boxes:
        x1, y1, x2, y2 = (float(v) for v in box["bbox"])
        rects.append((x1, y1, x2, y2))
    centres = [((rects[k][0] + rects[k][2]) / 2, (rects[k][1] + rects[k][3]) / 2) for k in ordered]
    for (ax, ay), (bx, by) in zip(centres, centres[1:]):
        _sub(group, "line", x1=float(ax), y1=float(ay), x2=float(bx), y2=float(by), stroke="#333333",
             stroke_width=2.5 * px, stroke_opacity="0.6", marker_end="url(#arrow)", **{"class": "arrow"})
    texts = [""] * len(boxes)
    for position, index in enumerate(ordered, start=1):
        texts[index] = _xml_text(box_ids[index] if numbering == "ids" else position)
    badges = _place(rects, texts, width, height, px, scale.largest, scale.smallest, progress)
    progress.stage("drawing numbers", len(boxes))
    for index in ordered:
        leader = badges[index].leader
        if leader is not None:
            _sub(group, "line", x1=leader[0], y1=leader[1], x2=leader[2], y2=leader[3], stroke="#222222",
                 stroke_width=1.5 * px, **{"class": "leader", "data-id": box_ids[index]})
    for index in ordered:
        progress.advance()
        badge = badges[index]
        node = _sub(group, "g", **{"class": "badge"})
        _sub(node, "rect", x=badge.x, y=badge.y, width=badge.width, height=badge.height, rx=badge.height / 2,
             fill="#222222", fill_opacity="0.85", **{"class": "badge-box"})
        text = _sub(node, "text", x=badge.x + badge.width / 2, y=badge.y + badge.height / 2 + 0.36 * badge.font,
                    font_size=badge.font, font_family="sans-serif", font_weight="bold", fill="#ffffff",
                    text_anchor="middle", **{"class": "order-number", "data-id": box_ids[index]})
        text.text = texts[index]


def _legend_rows(labels: Sequence[str], width: float, font: float) -> list[list[tuple[str, float]]]:
    # the legend's items laid out in rows no wider than `width`, each with its left edge
    rows: list[list[tuple[str, float]]] = [[]]
    x = 0.0
    for label in labels:
        item_width = font * (2.0 + 0.62 * len(label) + 1.5)
        if x > 0.0 and x + item_width > width:
            rows.append([])
            x = 0.0
        rows[-1].append((label, x))
        x += item_width
    return rows


def _legend(root: ET.Element, note: str, labels: Sequence[str], colours: dict[str, str], left: float, top: float,
            width: float, font: float) -> float:
    # A line saying what the numbers are, then the labels; returns the legend's height.
    group = _sub(root, "g", **{"class": "legend"})
    row = font * 1.8
    text = _sub(group, "text", x=left, y=top + font * 1.05, font_size=font, font_family="sans-serif",
                fill="#222222", **{"class": "legend-note"})
    text.text = note
    rows = _legend_rows(labels, width, font)
    for k, items in enumerate(rows):
        y = top + (k + 1) * row
        for label, x in items:
            colour = colours[label]
            _sub(group, "rect", x=left + x, y=y, width=font * 1.3, height=font * 1.3, fill=colour,
                 fill_opacity="0.35", stroke=colour, stroke_width=font / 8, **{"class": "legend-swatch"})
            name = _sub(group, "text", x=left + x + font * 1.8, y=y + font * 1.05, font_size=font,
                        font_family="sans-serif", fill="#222222", **{"class": "legend-label"})
            name.text = _xml_text(label)
    return (len(rows) + 1) * row


_NOTES = {
    "positions": "Numbers: reading positions (1 is read first); arrows lead from each box to the next.",
    "ids": "Numbers: box ids; arrows lead from each box to the next in reading order.",
}


def _page_tree(page: dict[str, Any], panels: Sequence[tuple[str, Sequence[Any]]], number: str,
               label_map: Mapping[str, LabelTarget] | None, background: Callable[[float], bytes] | None,
               progress: Progress = NO_PROGRESS) -> ET.Element:
    # The SVG document of page_svg and page_png, as an element tree.
    if number not in NUMBERINGS:
        raise ValueError(f"number must be one of {', '.join(NUMBERINGS)}, got {number!r}")
    width, height = _extent(page)
    labels = list(dict.fromkeys(str(box.get("label", DEFAULT_LABEL)) for box in page["boxes"]))
    colours = label_colours(labels, label_map)
    titled = any(title for title, _ in panels)
    count = max(len(panels), 1)
    # The legend's height depends on the picture's width, which depends on the scale: measure
    # the legend at the base width first, then once more at the width the scale gives.
    chrome = 2.5 * _MARGIN_PX + (_TITLE_PX * 1.8 if titled else 0.0)
    legend_px = _LEGEND_PX * 1.8 * (len(_legend_rows(labels, _BASE_PIXELS, _LEGEND_PX)) + 1)
    room = _room_scale(page)
    scale = _scale(width, height, count, len(page["boxes"]), room, chrome + legend_px)
    picture_px = count * width / scale.px + (count + 1) * _MARGIN_PX
    legend_px = _LEGEND_PX * 1.8 * (len(_legend_rows(labels, picture_px - 2 * _MARGIN_PX, _LEGEND_PX)) + 1)
    scale = _scale(width, height, count, len(page["boxes"]), room, chrome + legend_px)
    px = scale.px
    margin = _MARGIN_PX * px
    title_space = _TITLE_PX * 1.8 * px if titled else 0.0
    total_width = margin + count * (width + margin)
    root = ET.Element("svg", {"xmlns": SVG_NS, "version": "1.1"})
    defs = _sub(root, "defs")
    marker = _sub(defs, "marker", id="arrow", viewBox="0 0 10 10", refX="9", refY="5", markerWidth="5",
                  markerHeight="5", orient="auto")
    _sub(marker, "path", d="M 0 0 L 10 5 L 0 10 z", fill="#333333")
    if background is not None:
        png = base64.b64encode(background(1.0 / px)).decode("ascii")
        _sub(defs, "image", id="page-image", x=0.0, y=0.0, width=width, height=height, preserveAspectRatio="none",
             href=f"data:image/png;base64,{png}")
    backdrop = _sub(root, "rect", x=0.0, y=0.0, width=total_width, height=0.0, fill="#f4f4f4")
    for k, (title, ids) in enumerate(panels):
        _panel(root, page, ids, title, margin + k * (width + margin), margin + title_space, scale, colours, number,
               background is not None, progress)
    legend_top = margin + title_space + height + margin
    legend_height = _legend(root, _NOTES[number], labels, colours, margin, legend_top, total_width - 2 * margin,
                            _LEGEND_PX * px)
    total_height = legend_top + legend_height + margin / 2
    backdrop.set("height", _fmt(total_height))
    root.set("width", _fmt(total_width / px))
    root.set("height", _fmt(total_height / px))
    root.set("viewBox", f"0 0 {_fmt(total_width)} {_fmt(total_height)}")
    return root


def page_svg(page: dict[str, Any], panels: Sequence[tuple[str, Sequence[Any]]], *, number: str = "positions",
             label_map: Mapping[str, LabelTarget] | None = None,
             background: Callable[[float], bytes] | None = None, progress: IO[str] | None = None) -> str:
    """An SVG document drawing ``page`` once per panel, side by side.

    Parameters
    ----------
    page : dict
        A page in the quorlex page format.
    panels : sequence of (title, ids)
        For each panel, a title (may be empty) and the page's box ids in
        reading order.
    number : {"positions", "ids"}
        What each box's badge shows: its position in the reading order
        (from 1), or its id.
    label_map : mapping of str to SemanticLabel or str, optional
        As given to :func:`quorlex.order`: a box is drawn in the colour of
        the label its label name is read as.
    background : callable, optional
        The page as it looks, under the boxes of every panel: called once
        with the picture's pixels per page unit, it returns PNG bytes of
        the page (at about that resolution), which are stretched to the
        page's width and height, so that a rendering of another size than
        the page shows as boxes off the ink rather than going unseen.
    progress : text stream, optional
        Where to show a progress bar (tqdm) through the stages of the
        drawing: placing the numbers, drawing the boxes and numbers,
        writing or painting the picture. It appears once the drawing has
        taken a second (pages of some ten thousand boxes and more) and is
        cleared at the end.

    Returns
    -------
    str
        The SVG document. Each panel is a ``g`` of class ``panel`` with its
        title (``text`` of class ``panel-title``); each box a ``rect`` of
        class ``box``; each badge a ``g`` of class ``badge`` holding a
        ``rect`` of class ``badge-box`` and a ``text`` of class
        ``order-number`` with the box's id in ``data-id``, in reading order;
        a badge placed outside its box is joined to it by a ``line`` of
        class ``leader``. With a background, the PNG is an ``image`` of id
        ``page-image`` in ``defs``, shown on each panel, between the page
        and its boxes, by a ``use`` of class ``page-image``.
    """
    bar = Progress(progress)
    try:
        return svg_text(_page_tree(page, panels, number, label_map, background, bar), bar) + "\n"
    finally:
        bar.close()


def page_png(page: dict[str, Any], panels: Sequence[tuple[str, Sequence[Any]]], *, number: str = "positions",
             label_map: Mapping[str, LabelTarget] | None = None,
             background: Callable[[float], bytes] | None = None, progress: IO[str] | None = None) -> bytes:
    """The picture of :func:`page_svg` as PNG bytes, painted straight with cairo (the ``draw`` extra).

    The same as rendering the SVG with :func:`svg_to_png`, less the time
    CairoSVG spends reading the document: a few times faster on pages of
    many boxes. The parameters are those of :func:`page_svg`.
    """
    from ._draw_png import paint

    bar = Progress(progress)
    try:
        return paint(_page_tree(page, panels, number, label_map, background, bar), bar)
    finally:
        bar.close()


def svg_to_png(svg: str) -> bytes:
    """Render an SVG document to PNG with CairoSVG (the ``draw`` extra), on white.

    CairoSVG draws onto white, so that every pixel is opaque; the PNG is
    written by `png_bytes`, several times faster than cairo's own writer
    on the large pictures of crowded pages.
    """
    try:
        import cairosvg.surface  # type: ignore[import-untyped, unused-ignore]
    except ImportError as exc:  # pragma: no cover - depends on the installation
        raise RuntimeError("PNG output needs CairoSVG: pip install 'quorlex[draw]'") from exc

    class _Surface(cairosvg.surface.PNGSurface):  # type: ignore[misc, unused-ignore]
        def finish(self) -> Any:
            import numpy as np

            surface = self.cairo
            surface.flush()
            width, height, stride = surface.get_width(), surface.get_height(), surface.get_stride()
            # cairo's ARGB32 is a native-endian 32-bit word per pixel: bytes B, G, R, A on
            # little-endian machines; opaque here, so no alpha to undo
            pixels = np.frombuffer(surface.get_data(), np.uint8).reshape(height, stride)[:, :4 * width]
            rgb = slice(2, None, -1) if sys.byteorder == "little" else slice(1, 4)  # views, not copies
            self.output.write(png_bytes(pixels.reshape(height, width, 4)[:, :, rgb]))
            return cairosvg.surface.Surface.finish(self)

    png = _Surface.convert(bytestring=svg.encode("utf-8"), background_color="#ffffff")
    if not isinstance(png, bytes):  # convert returns bytes when given no output file
        raise RuntimeError("CairoSVG returned no PNG data")
    return png
