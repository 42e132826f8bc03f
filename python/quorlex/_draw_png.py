"""Painting the drawings' SVG straight onto a cairo surface: PNG without parsing SVG.

CairoSVG spends most of a crowded page's time in Python for each element
(styles, attributes, markers). The documents of `quorlex._draw` use a small,
fixed part of SVG, which this module paints directly with cairocffi (what
CairoSVG draws with): ``g`` translated, ``rect`` (filled, stroked, with
rounded corners), ``line`` (with a ``marker-end`` of straight-edged paths),
``text`` (sans-serif, normal or bold, anchored at its start or middle), and
``use`` of an ``image`` of PNG data kept in ``defs``. Anything else is a
fault of the drawing code, told by a ValueError, not skipped.
"""

from __future__ import annotations

import base64
import functools
import io
import math
import sys
import xml.etree.ElementTree as ET
from typing import Any

from ._draw_progress import NO_PROGRESS, Progress
from ._png import png_bytes

__all__ = ["paint"]

_NS = "{http://www.w3.org/2000/svg}"
_PNG_URI = "data:image/png;base64,"


def _tag(element: ET.Element) -> str:
    return element.tag[len(_NS):] if element.tag.startswith(_NS) else element.tag


def _number(element: ET.Element, name: str, default: float = 0.0) -> float:
    value = element.get(name)
    return default if value is None else float(value)


@functools.lru_cache(maxsize=256)  # a drawing has a few colours, used by thousands of elements
def _colour(text: str) -> tuple[float, float, float]:
    # "#rgb" or "#rrggbb"
    digits = text[1:]
    if len(digits) == 3:
        digits = "".join(d * 2 for d in digits)
    if not text.startswith("#") or len(digits) != 6:
        raise ValueError(f"unsupported colour {text!r}")
    return int(digits[0:2], 16) / 255, int(digits[2:4], 16) / 255, int(digits[4:6], 16) / 255


@functools.lru_cache(maxsize=16)  # the arrowhead's path, at the end of every arrow
def _path_points(d: str) -> tuple[tuple[tuple[float, float], ...], ...]:
    # The subpaths of a path of absolute M, L and z commands, as sequences of points.
    words = d.replace(",", " ").split()
    paths: list[list[tuple[float, float]]] = []
    k = 0
    while k < len(words):
        command = words[k]
        if command in ("M", "L"):
            point = (float(words[k + 1]), float(words[k + 2]))
            if command == "M":
                paths.append([point])
            else:
                paths[-1].append(point)
            k += 3
        elif command in ("z", "Z"):
            k += 1
        else:
            raise ValueError(f"unsupported path command {command!r}")
    return tuple(tuple(points) for points in paths)


class _Painter:
    """Paints one document's elements onto a cairo context in the document's user units."""

    def __init__(self, cairo: Any, context: Any, root: ET.Element, progress: Progress = NO_PROGRESS) -> None:
        self.cairo = cairo
        self.progress = progress
        self.context = context
        self.defs = {el.get("id"): el for defs in root if _tag(defs) == "defs" for el in defs if el.get("id")}
        self.images: dict[str, Any] = {}

    def _fill_and_stroke(self, element: ET.Element, fill_default: str = "#000000") -> None:
        ctx = self.context
        fill = element.get("fill", fill_default)
        if fill != "none":
            ctx.set_source_rgba(*_colour(fill), _number(element, "fill-opacity", 1.0))
            ctx.fill_preserve()
        stroke = element.get("stroke")
        if stroke is not None and stroke != "none":
            ctx.set_source_rgba(*_colour(stroke), _number(element, "stroke-opacity", 1.0))
            ctx.set_line_width(_number(element, "stroke-width", 1.0))
            ctx.stroke_preserve()
        ctx.new_path()

    def rect(self, element: ET.Element) -> None:
        ctx = self.context
        x, y = _number(element, "x"), _number(element, "y")
        w, h = _number(element, "width"), _number(element, "height")
        r = min(_number(element, "rx"), w / 2, h / 2)
        if r > 0.0:
            ctx.new_sub_path()
            ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0.0)
            ctx.arc(x + w - r, y + h - r, r, 0.0, math.pi / 2)
            ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
            ctx.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
            ctx.close_path()
        else:
            ctx.rectangle(x, y, w, h)
        self._fill_and_stroke(element)

    def line(self, element: ET.Element) -> None:
        ctx = self.context
        x1, y1, x2, y2 = (_number(element, k) for k in ("x1", "y1", "x2", "y2"))
        ctx.move_to(x1, y1)
        ctx.line_to(x2, y2)
        self._fill_and_stroke(element, "none")  # a line has no inside
        end = element.get("marker-end")
        if end is not None:
            self._marker(end, x1, y1, x2, y2, _number(element, "stroke-width", 1.0))

    def _marker(self, reference: str, x1: float, y1: float, x2: float, y2: float, stroke_width: float) -> None:
        # A marker of markerUnits="strokeWidth" and orient="auto" at the line's end.
        if not (reference.startswith("url(#") and reference.endswith(")")):
            raise ValueError(f"unsupported marker reference {reference!r}")
        marker = self.defs[reference[5:-1]]
        vx, vy, vw, vh = (float(v) for v in marker.get("viewBox", "0 0 3 3").split())
        size_x = _number(marker, "markerWidth", 3.0) * stroke_width / vw
        size_y = _number(marker, "markerHeight", 3.0) * stroke_width / vh
        ctx = self.context
        ctx.save()
        ctx.translate(x2, y2)
        ctx.rotate(math.atan2(y2 - y1, x2 - x1))
        ctx.scale(size_x, size_y)
        ctx.translate(-_number(marker, "refX") - vx, -_number(marker, "refY") - vy)
        for shape in marker:
            if _tag(shape) != "path":
                raise ValueError(f"unsupported marker content {_tag(shape)!r}")
            for points in _path_points(shape.get("d", "")):
                ctx.move_to(*points[0])
                for point in points[1:]:
                    ctx.line_to(*point)
                ctx.close_path()
            self._fill_and_stroke(shape)
        ctx.restore()

    def text(self, element: ET.Element) -> None:
        ctx = self.context
        cairo = self.cairo
        weight = cairo.FONT_WEIGHT_BOLD if element.get("font-weight") == "bold" else cairo.FONT_WEIGHT_NORMAL
        ctx.select_font_face(element.get("font-family", "sans-serif"), cairo.FONT_SLANT_NORMAL, weight)
        ctx.set_font_size(_number(element, "font-size", 16.0))
        text = element.text or ""
        x, y = _number(element, "x"), _number(element, "y")
        if element.get("text-anchor") == "middle":
            x -= ctx.text_extents(text)[4] / 2  # half the advance
        ctx.move_to(x, y)
        ctx.set_source_rgb(*_colour(element.get("fill", "#000000")))
        ctx.show_text(text)
        ctx.new_path()

    def use(self, element: ET.Element) -> None:
        href = element.get("href", "")
        image = self.defs[href[1:]] if href.startswith("#") else None
        if image is None or _tag(image) != "image":
            raise ValueError(f"unsupported use of {href!r}")
        source = image.get("href", "")
        if source not in self.images:
            if not source.startswith(_PNG_URI):
                raise ValueError("an image must be PNG data")
            self.images[source] = self.cairo.ImageSurface.create_from_png(io.BytesIO(base64.b64decode(source[len(_PNG_URI):])))
        surface = self.images[source]
        x, y = _number(image, "x") + _number(element, "x"), _number(image, "y") + _number(element, "y")
        w, h = _number(image, "width"), _number(image, "height")
        ctx = self.context
        ctx.save()
        ctx.rectangle(x, y, w, h)
        ctx.clip()
        ctx.translate(x, y)
        ctx.scale(w / surface.get_width(), h / surface.get_height())  # preserveAspectRatio="none"
        ctx.set_source_surface(surface, 0, 0)
        ctx.paint()
        ctx.restore()

    def children(self, parent: ET.Element) -> None:
        for element in parent:
            self.progress.advance()
            tag = _tag(element)
            if tag == "defs":
                continue
            if tag == "g":
                transform = element.get("transform")
                self.context.save()
                if transform is not None:
                    if not (transform.startswith("translate(") and transform.endswith(")")):
                        raise ValueError(f"unsupported transform {transform!r}")
                    dx, dy = (float(v) for v in transform[len("translate("):-1].split(","))
                    self.context.translate(dx, dy)
                self.children(element)
                self.context.restore()
            elif tag in ("rect", "line", "text", "use"):
                getattr(self, tag)(element)
            else:
                raise ValueError(f"unsupported element {tag!r}")


def paint(root: ET.Element, progress: Progress = NO_PROGRESS) -> bytes:
    """PNG bytes of the SVG document ``root`` (as `quorlex._draw` builds it), on white.

    The picture is ``width`` x ``height`` pixels (rounded), the ``viewBox``
    stretched over it. ``progress`` counts the elements painted.
    """
    try:
        import cairocffi as cairo  # type: ignore[import-untyped, unused-ignore]
    except ImportError as exc:  # pragma: no cover - depends on the installation
        raise RuntimeError("PNG output needs CairoSVG: pip install 'quorlex[draw]'") from exc
    width, height = round(float(root.get("width", "1"))), round(float(root.get("height", "1")))
    vx, vy, vw, vh = (float(v) for v in root.get("viewBox", f"0 0 {width} {height}").split())
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, width, height)
    context = cairo.Context(surface)
    context.set_source_rgb(1.0, 1.0, 1.0)
    context.paint()
    context.scale(float(root.get("width", "1")) / vw, float(root.get("height", "1")) / vh)
    context.translate(-vx, -vy)
    if progress.bar is not None:
        progress.stage("painting", sum(1 for _ in root.iter()) - 1, "element")
    _Painter(cairo, context, root, progress).children(root)
    surface.flush()
    import numpy as np

    stride = surface.get_stride()
    pixels = np.frombuffer(surface.get_data(), np.uint8).reshape(height, stride)[:, :4 * width]
    # RGB24 is a native-endian 32-bit word per pixel, its top byte unused: B, G, R, x on little-endian machines
    rgb = slice(2, None, -1) if sys.byteorder == "little" else slice(1, 4)  # views, not copies
    return png_bytes(pixels.reshape(height, width, 4)[:, :, rgb])
