"""A PDF page as PDFium renders it, as PNG bytes: the background of a drawing.

The page is rendered as a viewer shows it (its crop box, turned by its
``/Rotate``), which is the frame the PDF reader gives boxes in, so the
boxes of `quorlex.formats.pdf` lie on the page's ink. pypdfium2 is
imported on the first call only: drawing other files does not load it.
"""

from __future__ import annotations

import os

from ._png import png_bytes

__all__ = ["render_page", "RenderingError"]

#: The largest rendering, in pixels: a page is never rendered at more than this many.
MAX_PIXELS = 80_000_000


class RenderingError(RuntimeError):
    """PDFium cannot render a page (or pypdfium2 is missing); the message says why."""


def render_page(path: str | os.PathLike[str], index: int, password: str | None, pixels_per_point: float) -> bytes:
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
    RenderingError
        When pypdfium2 is missing or PDFium cannot open or render the page;
        the message says what went wrong.
    """
    try:
        import pypdfium2  # type: ignore[import-untyped, unused-ignore]
    except ImportError:
        raise RenderingError("rendering a PDF page needs pypdfium2 (pip install pypdfium2)") from None
    try:
        pdf = pypdfium2.PdfDocument(os.fspath(path), password=password)
    except (pypdfium2.PdfiumError, OSError) as exc:
        raise RenderingError(f"PDFium cannot open the file to render it ({exc})") from None
    try:
        page = pdf[index]
        try:
            width, height = page.get_size()  # as displayed: the crop box, turned by /Rotate
            scale = min(pixels_per_point, (MAX_PIXELS / max(width * height, 1e-9)) ** 0.5)
            # rotation=0: PDFium applies the page's own /Rotate, as a viewer does
            bitmap = page.render(scale=scale, rotation=0, rev_byteorder=True)
            try:
                return png_bytes(bitmap.to_numpy())  # RGB: rev_byteorder swaps PDFium's BGR
            finally:
                bitmap.close()
        finally:
            page.close()
    except (pypdfium2.PdfiumError, IndexError) as exc:
        raise RenderingError(f"PDFium cannot render the page ({exc})") from None
    finally:
        pdf.close()
