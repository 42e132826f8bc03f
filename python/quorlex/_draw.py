"""Pictures of a reading order: SVG, and PNG through CairoSVG.

Each panel shows the page, every box outlined and lightly filled in its
label's colour, the reading position of each box in a badge at its top left,
an arrow from each box to the next one, and a legend of the labels. Two
panels side by side compare two orders of the same page.
"""

from __future__ import annotations

import re
import xml.etree.ElementTree as ET
import zlib
from collections.abc import Sequence
from typing import Any

__all__ = ["page_svg", "svg_to_png", "label_colour"]

SVG_NS = "http://www.w3.org/2000/svg"

# Colours of the common label names (compared case-insensitively); other
# names take a colour of the spare palette chosen by a hash of the name.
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
_SPARE = ("#393b79", "#637939", "#8c6d31", "#843c39", "#7b4173", "#3182bd", "#e6550d", "#31a354")

# Sizes in page units relative to the page's longer side.
_FONT = 1 / 50
_MARGIN = 1 / 40
_TARGET_PIXELS = 1400.0

# Characters that XML 1.0 does not allow: control characters, lone
# surrogates, U+FFFE and U+FFFF. Labels and ids may hold any string.
_NOT_XML = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\ud800-\udfff\ufffe\uffff]")


def _xml_text(value: object) -> str:
    """``str(value)`` with the characters that XML does not allow replaced by U+FFFD."""
    return _NOT_XML.sub("\ufffd", str(value))


def label_colour(label: str) -> str:
    """The colour a label name is drawn in."""
    key = label.lower()
    if key in _COLOURS:
        return _COLOURS[key]
    return _SPARE[zlib.crc32(key.encode("utf-8", "surrogatepass")) % len(_SPARE)]


def _extent(page: dict[str, Any]) -> tuple[float, float]:
    if page.get("width") is not None and page.get("height") is not None:
        return float(page["width"]), float(page["height"])
    boxes = page["boxes"]
    width = max((b["bbox"][2] for b in boxes), default=1.0)
    height = max((b["bbox"][3] for b in boxes), default=1.0)
    return max(float(width), 1.0), max(float(height), 1.0)


def _fmt(value: float) -> str:
    return f"{value:.2f}".rstrip("0").rstrip(".")


def _sub(parent: ET.Element, tag: str, **attributes: Any) -> ET.Element:
    return ET.SubElement(parent, tag, {k.replace("_", "-"): (_fmt(v) if isinstance(v, float) else _xml_text(v)) for k, v in attributes.items()})


def _panel(
    root: ET.Element, page: dict[str, Any], ids: Sequence[Any], title: str,
    left: float, top: float, font: float,
) -> None:
    width, height = _extent(page)
    group = _sub(root, "g", **{"class": "panel", "transform": f"translate({_fmt(left)},{_fmt(top)})"})
    if title:
        heading = _sub(group, "text", x=0.0, y=-font * 0.6, font_size=font * 1.2, font_family="sans-serif",
                       font_weight="bold", fill="#222", **{"class": "panel-title"})
        heading.text = _xml_text(title)
    _sub(group, "rect", x=0.0, y=0.0, width=width, height=height, fill="#ffffff", stroke="#999999",
         stroke_width=font / 10, **{"class": "page"})
    boxes = page["boxes"]
    by_id = {box.get("id", index): box for index, box in enumerate(boxes)}
    for index, box in enumerate(boxes):
        x1, y1, x2, y2 = (float(v) for v in box["bbox"])
        colour = label_colour(str(box.get("label", "Regular")))
        _sub(group, "rect", x=x1, y=y1, width=max(x2 - x1, 0.0), height=max(y2 - y1, 0.0), fill=colour,
             fill_opacity="0.15", stroke=colour, stroke_width=font / 8,
             **{"class": "box", "data-id": box.get("id", index), "data-label": box.get("label", "Regular")})
    ordered = [by_id[i] for i in ids]
    centres = [((b["bbox"][0] + b["bbox"][2]) / 2, (b["bbox"][1] + b["bbox"][3]) / 2) for b in ordered]
    for (ax, ay), (bx, by) in zip(centres, centres[1:]):
        _sub(group, "line", x1=float(ax), y1=float(ay), x2=float(bx), y2=float(by), stroke="#333333",
             stroke_width=font / 7, stroke_opacity="0.75", marker_end="url(#arrow)", **{"class": "arrow"})
    radius = font * 0.8
    for position, box in enumerate(ordered, start=1):
        x1, y1 = float(box["bbox"][0]), float(box["bbox"][1])
        number = str(position)
        badge_width = max(2 * radius, font * (0.62 * len(number) + 0.6))
        badge = _sub(group, "g", **{"class": "badge"})
        _sub(badge, "rect", x=x1, y=y1, width=badge_width, height=2 * radius, rx=radius, fill="#222222",
             fill_opacity="0.85")
        text = _sub(badge, "text", x=x1 + badge_width / 2, y=y1 + radius + font * 0.36, font_size=font,
                    font_family="sans-serif", font_weight="bold", fill="#ffffff", text_anchor="middle",
                    **{"class": "order-number", "data-id": box.get("id")})
        text.text = number


def _legend(root: ET.Element, labels: Sequence[str], left: float, top: float, width: float, font: float) -> float:
    # Lays the labels out in rows no wider than `width`; returns the legend's height.
    group = _sub(root, "g", **{"class": "legend"})
    x, y = left, top
    row = font * 1.8
    for label in labels:
        item_width = font * (2.0 + 0.62 * len(label) + 1.5)
        if x > left and x + item_width > left + width:
            x, y = left, y + row
        colour = label_colour(label)
        _sub(group, "rect", x=x, y=y, width=font * 1.3, height=font * 1.3, fill=colour, fill_opacity="0.35",
             stroke=colour, stroke_width=font / 8)
        text = _sub(group, "text", x=x + font * 1.8, y=y + font * 1.05, font_size=font, font_family="sans-serif",
                    fill="#222222", **{"class": "legend-label"})
        text.text = _xml_text(label)
        x += item_width
    return y + row - top


def page_svg(page: dict[str, Any], panels: Sequence[tuple[str, Sequence[Any]]]) -> str:
    """An SVG document drawing ``page`` once per panel, side by side.

    Parameters
    ----------
    page : dict
        A page in the quorlex page format.
    panels : sequence of (title, ids)
        For each panel, a title (may be empty) and the page's box ids in
        reading order.

    Returns
    -------
    str
        The SVG document. Each box is a ``rect`` of class ``box``; each
        reading position a ``text`` of class ``order-number`` with the box's
        id in ``data-id``, in reading order.
    """
    width, height = _extent(page)
    longer = max(width, height)
    font = longer * _FONT
    margin = longer * _MARGIN
    title_space = font * 2.2 if any(title for title, _ in panels) else 0.0
    total_width = margin + len(panels) * (width + margin)
    labels = list(dict.fromkeys(str(box.get("label", "Regular")) for box in page["boxes"]))
    root = ET.Element("svg", {"xmlns": SVG_NS, "version": "1.1"})
    defs = _sub(root, "defs")
    marker = _sub(defs, "marker", id="arrow", viewBox="0 0 10 10", refX="9", refY="5", markerWidth="5",
                  markerHeight="5", orient="auto")
    _sub(marker, "path", d="M 0 0 L 10 5 L 0 10 z", fill="#333333")
    background = _sub(root, "rect", x=0.0, y=0.0, width=total_width, height=0.0, fill="#f4f4f4")
    for k, (title, ids) in enumerate(panels):
        _panel(root, page, ids, title, margin + k * (width + margin), margin + title_space, font)
    legend_top = margin + title_space + height + margin
    legend_height = _legend(root, labels, margin, legend_top, total_width - 2 * margin, font)
    total_height = legend_top + legend_height + margin / 2
    background.set("height", _fmt(total_height))
    scale = _TARGET_PIXELS / max(total_width, total_height)
    root.set("width", _fmt(total_width * scale))
    root.set("height", _fmt(total_height * scale))
    root.set("viewBox", f"0 0 {_fmt(total_width)} {_fmt(total_height)}")
    return ET.tostring(root, encoding="unicode", xml_declaration=True) + "\n"


def svg_to_png(svg: str) -> bytes:
    """Render an SVG document to PNG with CairoSVG (the ``draw`` extra)."""
    try:
        import cairosvg  # type: ignore[import-untyped, unused-ignore]
    except ImportError as exc:  # pragma: no cover - depends on the installation
        raise RuntimeError("PNG output needs CairoSVG: pip install 'quorlex[draw]'") from exc
    png = cairosvg.svg2png(bytestring=svg.encode("utf-8"))
    if not isinstance(png, bytes):  # svg2png returns bytes when given no output file
        raise RuntimeError("CairoSVG returned no PNG data")
    return png
