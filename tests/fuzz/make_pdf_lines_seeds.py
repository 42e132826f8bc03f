"""Writes seed inputs of the fuzz_pdf_lines harness from the characters of real PDF pages.

fuzz_pdf_lines reads its input the way libFuzzer's FuzzedDataProvider
hands out integers: from the end of the input backwards, the first byte
taken the most significant. This script writes the choices that make the
harness see a real page's characters (each code mapped to the harness's
code of the same kind: letter, digit, space, Arabic, CJK, outside the BMP,
...), with their boxes as PDFium reports them at 1/8 pt, whether PDFium
generated them, and the page's crop box and rotation. A seed holds a window
of at most WINDOW consecutive characters of a page, so that seeds stay a
few KB.

Run: python tests/fuzz/make_pdf_lines_seeds.py OUT_DIR FILE.pdf:PAGE[:FIRST_CHAR] ...
"""

from __future__ import annotations

import hashlib
import sys
import unicodedata
from pathlib import Path

import pypdfium2 as pdfium  # type: ignore[import-untyped, unused-ignore]
import pypdfium2.raw as raw  # type: ignore[import-untyped, unused-ignore]

WINDOW = 160

# kCodes of the harness, in its order.
CODES = ['a', 'W', '5', '-', ' ', '\t', 0x00A0, 0x05D0, 0x0627, 0x0661, 0x02, 0x07,
         0xD800, 0xE000, 0x3042, 0x1D400, 0x10900, 0x10FFFF, 0x110000, 0xFFFFFFFF]
INDEX = {(ord(c) if isinstance(c, str) else c): k for k, c in enumerate(CODES)}


def code_index(code: int) -> int:
    """The harness's code that behaves as ``code`` does."""
    if code in INDEX:
        return INDEX[code]
    c = chr(code) if code < 0x110000 else "\ufffd"
    if code in (0x0A, 0x0D):
        return INDEX[ord("\t")]  # line ends PDFium generates: dropped spaces
    if code < 0x20 or code == 0xFFFE:
        return INDEX[0x02]
    if 0xE000 <= code <= 0xF8FF:
        return INDEX[0xE000]
    if code > 0xFFFF:
        return INDEX[0x1D400]
    if 0x0590 <= code <= 0x05FF:
        return INDEX[0x05D0]
    if 0x0600 <= code <= 0x06FF or 0xFB50 <= code <= 0xFEFF:
        return INDEX[0x0661] if unicodedata.category(c) == "Nd" else INDEX[0x0627]
    if unicodedata.east_asian_width(c) in ("W", "F"):
        return INDEX[0x3042]
    if c.isspace():
        return INDEX[ord(" ")]
    if unicodedata.category(c) == "Nd":
        return INDEX[ord("5")]
    return INDEX[ord("W")] if c.isupper() else INDEX[ord("a")]


class Choices:
    """The harness's reads, in order; ``data()`` is the input that gives them."""

    def __init__(self) -> None:
        self.taken: list[int] = []  # bytes in the order the harness takes them

    def integral(self, value: int, low: int, high: int) -> None:
        span = high - low
        assert low <= value <= high
        count = 0
        while count < 8 and span >> (8 * count) > 0:
            count += 1
        raw_value = value - low
        self.taken.extend((raw_value >> (8 * (count - 1 - k))) & 0xFF for k in range(count))

    def boolean(self, value: bool) -> None:
        self.integral(int(value), 0, 255)

    def float_value(self, value: float) -> None:
        # pick_float, case 2: eighths of a point
        self.integral(2, 0, 5)
        self.integral(max(-100000, min(100000, round(value * 8))), -100000, 100000)

    def coordinate(self, value: float) -> None:
        # pick_coordinate, not near the last one
        self.boolean(False)
        self.float_value(value)

    def data(self) -> bytes:
        return bytes(reversed(self.taken))


def seed(path: str, page_number: int, first: int) -> bytes:
    document = pdfium.PdfDocument(path)
    page = document[page_number - 1]
    text = page.get_textpage()
    out = Choices()
    out.integral({0: 0, 90: 1, 180: 2, 270: 3}[page.get_rotation()], 0, 3)
    left, bottom, right, top = page.get_cropbox()
    out.boolean(True)
    out.float_value(left)
    out.float_value(bottom)
    out.integral(max(1, min(2000, round(right - left))), 1, 2000)
    out.integral(max(1, min(2000, round(top - bottom))), 1, 2000)
    for index in range(first, min(first + WINDOW, text.count_chars())):
        out.integral(code_index(raw.FPDFText_GetUnicode(text.raw, index)), 0, len(CODES) - 1)
        out.integral(0 if raw.FPDFText_IsGenerated(text.raw, index) == 1 else 1, 0, 7)
        x1, y1, x2, y2 = text.get_charbox(index)
        out.integral(1, 0, 7)  # has a box
        out.coordinate(x1)
        out.coordinate(y1)
        out.integral(max(-2, min(24, round((x2 - x1) * 2))), -2, 24)
        high = max(-2, min(24, round((y2 - y1) * 2)))
        out.integral(high, -2, 24)
        exact = abs(high / 2 - (y2 - y1)) < 0.25
        out.boolean(not exact)
        if not exact:
            out.float_value(y2)
    return out.data()


def main(argv: list[str]) -> int:
    out_dir = Path(argv[0])
    out_dir.mkdir(parents=True, exist_ok=True)
    for source in argv[1:]:
        path, page, *first = source.rsplit(":", 2) if source.count(":") >= 2 else source.rsplit(":", 1)
        data = seed(path, int(page), int(first[0]) if first else 0)
        name = hashlib.sha1(data).hexdigest()
        (out_dir / name).write_bytes(data)
        print(f"{out_dir / name}: {len(data)} bytes from {source}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
