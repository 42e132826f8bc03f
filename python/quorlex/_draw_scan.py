"""The scan under an OCR page: the image an ALTO, hOCR or PAGE-XML page names, as the background of a drawing.

OCR files name the image their page was read from: ALTO in
``Description/sourceImageInformation/fileName``, hOCR as the ``image``
property of the page's ``title``, PAGE-XML in the ``imageFilename`` of its
``Page``. Their boxes are in that image's frame, so the image, stretched
over the page, lies under the boxes. An ALTO page in ``mm10`` or
``inch1200`` keeps its boxes in that unit and states no resolution: its
``WIDTH`` and ``HEIGHT`` in the unit against the image's size in pixels is
the scale, which the stretching applies as it does for pixels. A
name is looked for as it is written (relative to the layout file's
directory), then as the file of that name beside the layout file (an image
moved along with its OCR, or named by a path from another machine).

Images are read with Pillow (which the ``draw`` extra installs with
CairoSVG): any format it reads, scaled down to the drawing's size. Without
Pillow a PNG is embedded as it is, and other formats are not drawn.
"""

from __future__ import annotations

import html
import os
import re
import urllib.parse
import xml.etree.ElementTree as ET
from collections.abc import Callable
from typing import Any

from ._png import PNG_SIGNATURE, png_bytes
from .formats import write_back

__all__ = ["ScanProblem", "image_name", "scan_file", "scan_background"]


class ScanProblem(Exception):
    """The scan a page names cannot be drawn; the message says why."""


# The image property of an hOCR title: a quoted path (which may hold ";") or a bare one.
_HOCR_IMAGE = re.compile(r"""(?:^|;)\s*image\s+(?:"([^"]*)"|'([^']*)'|([^;\s]+))""")
_HOCR_PAGE_TAG = re.compile(r"""<[^>]*\bclass\s*=\s*["'][^"']*\bocr_page\b[^>]*>""")
_TITLE = re.compile(r"""\btitle\s*=\s*(?:"([^"]*)"|'([^']*)')""")


def _local(tag: str) -> str:
    return tag.rpartition("}")[2]


def _hocr_image(path: str, index: int) -> str | None:
    with open(path, "rb") as file:
        text = file.read().decode("utf-8", "replace")
    for k, tag in enumerate(_HOCR_PAGE_TAG.finditer(text)):
        if k == index:
            title = _TITLE.search(tag.group())
            image = _HOCR_IMAGE.search(title.group(1) or title.group(2) or "") if title else None
            if image is None:
                return None
            return html.unescape(str(next(group for group in image.groups() if group is not None)))
    return None


def _xml_image(path: str, index: int, kind: str) -> str | None:
    pages = 0
    for event, element in ET.iterparse(path, events=("start", "end")):
        name = _local(element.tag)
        if kind == "PAGE-XML" and event == "start" and name == "Page":
            if pages == index:
                name = element.get("imageFilename")
                return str(name) if name else None
            pages += 1
        elif kind == "ALTO" and event == "end" and name == "fileName":
            return (element.text or "").strip() or None  # the file's image, for each of its pages
        elif kind == "ALTO" and event == "start" and name == "Layout":
            return None  # the Description comes first
    return None


def image_name(path: str, index: int) -> str | None:
    """The image that page ``index`` (from 0) of the OCR file ``path`` names, as written; None if it names none.

    Raises
    ------
    OSError
        When the file cannot be read.
    """
    kind = write_back.format_of(path)
    try:
        if kind == "hOCR":
            return _hocr_image(path, index)
        if kind in ("ALTO", "PAGE-XML"):
            return _xml_image(path, index, kind)
    except ET.ParseError:
        pass  # the reader has read the page: a fault past it is no concern of the drawing
    return None


def scan_file(path: str, name: str) -> str | None:
    """The file that the image ``name``, named in the layout file ``path``, is: as named, else beside it."""
    if name.startswith("file:"):
        name = urllib.parse.unquote(urllib.parse.urlparse(name).path)
    directory = os.path.dirname(os.path.abspath(path))
    for candidate in (os.path.join(directory, name), os.path.join(directory, os.path.basename(name))):
        if os.path.basename(candidate) and os.path.isfile(candidate):
            return candidate
    return None


def scan_background(image: str, width: float, height: float) -> Callable[[float], bytes]:
    """The background of a drawing of a page of ``width`` x ``height`` units from the image file ``image``.

    The image is read now, so that one that cannot be read is told before
    anything is drawn; the function returned gives it, for a number of
    pixels per page unit, as PNG bytes of at most that many pixels (the
    drawing stretches it over the page).

    Raises
    ------
    ScanProblem
        When the image cannot be read (or, without Pillow, is no PNG).
    """
    try:
        from PIL import Image, UnidentifiedImageError
    except ImportError:
        with open(image, "rb") as file:
            data = file.read()
        if not data.startswith(PNG_SIGNATURE):
            raise ScanProblem("reading this image needs Pillow (pip install pillow)") from None
        return lambda pixels_per_unit: data
    try:
        with Image.open(image) as opened:
            picture: Any = opened.convert("RGB")
    except (OSError, UnidentifiedImageError, ValueError, Image.DecompressionBombError) as exc:
        raise ScanProblem(f"cannot read the image ({exc})") from None

    def background(pixels_per_unit: float) -> bytes:
        wanted = (max(1, round(width * pixels_per_unit)), max(1, round(height * pixels_per_unit)))
        scaled = picture
        if wanted[0] < picture.width and wanted[1] < picture.height:  # no more pixels than the drawing shows
            scaled = picture.resize(wanted, Image.Resampling.BOX)
        import numpy as np  # loaded only when a scan is drawn: the command line starts without NumPy

        return png_bytes(np.asarray(scaled))

    return background
