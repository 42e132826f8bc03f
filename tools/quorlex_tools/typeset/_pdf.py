"""Pages of a PDF as boxes with their text, through the package's PDF reader."""

from __future__ import annotations

from pathlib import Path
from typing import Any


def read_pages(pdf: Path) -> list[dict[str, Any]]:
    """Pages of a PDF: quorlex pages whose boxes (lines of text) carry their text (y downward, points)."""
    import pypdfium2 as pdfium  # type: ignore[import-untyped]

    pages = []
    document = pdfium.PdfDocument(str(pdf))
    try:
        for number in range(len(document)):
            page = document[number]
            width, height = page.get_size()
            textpage = page.get_textpage()
            boxes: list[dict[str, Any]] = []
            line: list[tuple[str, tuple[float, float, float, float]]] = []

            def flush() -> None:
                text = "".join(c for c, _ in line).strip()
                if text:
                    x1 = min(b[0] for _, b in line)
                    y1 = min(b[1] for _, b in line)
                    x2 = max(b[2] for _, b in line)
                    y2 = max(b[3] for _, b in line)
                    boxes.append({"id": len(boxes), "bbox": [x1, height - y2, x2, height - y1],
                                  "label": "Text", "text": text})
                line.clear()

            for i in range(textpage.count_chars()):
                ch = textpage.get_text_range(i, 1)
                if ch in ("\r", "\n", ""):
                    flush()
                    continue
                box = textpage.get_charbox(i)
                if line and ch != " ":
                    last = line[-1][1]
                    size = max(last[3] - last[1], box[3] - box[1], 1.0)
                    if box[0] - last[2] > 1.5 * size or last[0] - box[2] > 1.5 * size:
                        flush()
                line.append((ch, box))
            flush()
            pages.append({"width": width, "height": height, "boxes": boxes, "page": number})
    finally:
        document.close()
    return pages
