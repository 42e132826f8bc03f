"""Reading PDF files: text lines, pictures, page size and rotation, direction, errors."""

from __future__ import annotations

from pathlib import Path
from typing import Any

import pytest

import quorlex
from pdf_files import Image, Page, Text, write_pdf


def _texts(page: dict[str, Any]) -> list[str]:
    return [box["text"] for box in page["boxes"] if box["label"] == "Text"]


def _box(page: dict[str, Any], text: str) -> list[float]:
    return next(box["bbox"] for box in page["boxes"] if box.get("text") == text)


def test_lines_with_text_boxes_and_pictures(tmp_path: Path) -> None:
    path = write_pdf(tmp_path / "a.pdf", [Page([
        Text(72, 700, "Hello world, a line.", 10),
        Text(72, 688, "Second line", 10),
        Image(72, 400, 200, 150),
    ])])
    [page] = quorlex.load_pages(path)
    assert (page["width"], page["height"], page["source"], page["page"]) == (612.0, 792.0, str(path), 1)
    assert _texts(page) == ["Hello world, a line.", "Second line"]
    assert [box["id"] for box in page["boxes"]] == [0, 1, 2]
    x1, y1, x2, y2 = _box(page, "Hello world, a line.")
    # The baseline is 92 points below the top; the font box reaches above it and a little below.
    assert x1 == pytest.approx(72, abs=0.5) and y1 < 92 - 6 and 92 < y2 < 92 + 4
    assert x2 - x1 == pytest.approx(helvetica_width("Hello world, a line.", 10), abs=1)
    assert page["boxes"][2] == {"id": 2, "bbox": [72.0, 242.0, 272.0, 392.0], "label": "Picture"}


# Helvetica advance widths (thousandths of an em) of the characters the tests use.
_WIDTHS = {" ": 278, ",": 278, ".": 278, "H": 722, "e": 556, "l": 222, "o": 556, "w": 722, "r": 333, "d": 556, "a": 556,
           "i": 222, "n": 556}


def helvetica_width(text: str, size: float) -> float:
    return sum(_WIDTHS[ch] for ch in text) * size / 1000
