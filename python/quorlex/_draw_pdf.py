"""A PDF page as PDFium renders it, as PNG bytes: the background of a drawing.

The page is rendered as a viewer shows it (its crop box, turned by its
``/Rotate``), which is the frame the PDF reader gives boxes in, so the
boxes of `quorlex.formats.pdf` lie on the page's ink. pypdfium2 is
imported on the first call only: drawing other files does not load it.
"""

from __future__ import annotations

import os
import struct
import zlib

__all__ = ["page_png"]

#: The largest rendering, in pixels: a page is never rendered at more than this many.
MAX_PIXELS = 80_000_000


def _png(rgb: memoryview, width: int, height: int, stride: int) -> bytes:
    """PNG bytes of 8-bit RGB rows ``stride`` bytes apart (each row's first ``3 * width`` bytes count).

    zlib's fastest level: the PNG of a drawing is decoded again at once (or
    embedded in an SVG), and the rendering's flat white compresses well at
    any level.
    """
    row = 3 * width
    rows = b"".join(b"\0" + rgb[k * stride:k * stride + row] for k in range(height))  # filter type 0 per row

    def chunk(kind: bytes, data: bytes) -> bytes:
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)  # 8 bits, truecolour, no interlace
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 1)) + chunk(b"IEND", b"")


def page_png(path: str | os.PathLike[str], index: int, password: str | None, pixels_per_point: float) -> bytes:
    """The page ``index`` (from 0) of a PDF file, rendered by PDFium, as PNG bytes.

    Parameters
    ----------
    path : str or PathLike
        The PDF file.
    index : int
        The page, counted from 0.
    password : str or None
        The password of an encrypted file.
    pixels_per_point : float
        The rendering's resolution: a page of W x H points as a viewer
        shows it becomes about ``W * pixels_per_point`` x ``H *
        pixels_per_point`` pixels (lowered so that it never exceeds
        :data:`MAX_PIXELS` pixels).

    Returns
    -------
    bytes
        A PNG image (8-bit RGB) of the page as a viewer shows it: its crop
        box, turned by the page's rotation, on white.

    Raises
    ------
    RuntimeError
        When pypdfium2 is missing or PDFium cannot open or render the page;
        the message says what went wrong.
    """
    try:
        import pypdfium2  # type: ignore[import-untyped, unused-ignore]
    except ImportError:
        raise RuntimeError("rendering a PDF page needs pypdfium2 (pip install pypdfium2)") from None
    try:
        pdf = pypdfium2.PdfDocument(os.fspath(path), password=password)
    except (pypdfium2.PdfiumError, OSError) as exc:
        raise RuntimeError(f"PDFium cannot open the file to render it ({exc})") from None
    try:
        page = pdf[index]
        try:
            width, height = page.get_size()  # as displayed: the crop box, turned by /Rotate
            scale = min(pixels_per_point, (MAX_PIXELS / max(width * height, 1e-9)) ** 0.5)
            # rotation=0: PDFium applies the page's own /Rotate, as a viewer does
            bitmap = page.render(scale=scale, rotation=0, rev_byteorder=True)
            try:
                if bitmap.n_channels != 3:
                    raise RuntimeError(f"PDFium rendered {bitmap.n_channels} channels, expected RGB")
                return _png(memoryview(bitmap.buffer).cast("B"), bitmap.width, bitmap.height, bitmap.stride)
            finally:
                bitmap.close()
        finally:
            page.close()
    except (pypdfium2.PdfiumError, IndexError) as exc:
        raise RuntimeError(f"PDFium cannot render page {index + 1} ({exc})") from None
    finally:
        pdf.close()
