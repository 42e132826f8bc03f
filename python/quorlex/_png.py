"""PNG bytes of an RGB image, written with a fast deflate: the output of the drawings.

Compression is much of the time a large picture takes: cairo's own PNG
writer (libpng at its default level) is several times slower than zlib's
fastest level over rows without filtering, and ISA-L's deflate (the
``isal`` package, installed with the ``draw`` extra) is about seven times
faster again at the same size. Drawings (flat colours on white) come out
about as small at these levels as at libpng's, and filtering the rows
(Up, Sub) makes them no smaller at the fastest levels, only slower.
"""

from __future__ import annotations

import struct
import zlib
from typing import Any

__all__ = ["png_bytes"]

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def _chunk(kind: bytes, data: bytes) -> bytes:
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def _deflate(data: Any) -> bytes:
    """A zlib stream of ``data`` at the fastest level: ISA-L's where installed, else zlib's."""
    try:
        from isal import isal_zlib  # type: ignore[import-not-found, unused-ignore]
    except ImportError:
        return zlib.compress(data, 1)
    return bytes(isal_zlib.compress(data, 1))


def png_bytes(rgb: Any) -> bytes:
    """An 8-bit RGB PNG of ``rgb``, a NumPy array of shape (height, width, 3) and dtype uint8.

    The array may be a strided view (a bitmap's rows with padding, the
    colour channels of a wider pixel).
    """
    import numpy as np

    height, width, channels = rgb.shape
    if channels != 3 or rgb.dtype != np.uint8:
        raise ValueError(f"expected (height, width, 3) uint8 pixels, got {rgb.shape} {rgb.dtype}")
    rows = np.empty((height, 1 + 3 * width), np.uint8)
    rows[:, 0] = 0  # each row's filter type: none
    for channel in range(3):  # a channel at a time: far faster than copying 3-byte pixels
        rows[:, 1 + channel::3] = rgb[:, :, channel]
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)  # 8 bits, truecolour, no interlace
    return PNG_SIGNATURE + _chunk(b"IHDR", header) + _chunk(b"IDAT", _deflate(rows.data)) \
        + _chunk(b"IEND", b"")
