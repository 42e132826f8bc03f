"""The automatic ordering: reading order from the geometry of the page alone.

The page is read in six steps:

1. Blocks of lines. Where lines of text make up most of the page (a
   detector that finds lines rather than paragraphs), they are chained
   into the blocks they stack into, and the steps below order the blocks,
   each read from its top line down. A line of text is at least eight
   times as wide as tall. Its next line is the nearest line below it of
   nearly its height (within 40% of the taller one's) that shares more
   than 80% of the wider one's width and starts within half the line's
   height under it, or up to 70% of it inside: handwritten lines overlap
   their neighbours. A line must not skip its overlapping neighbour for
   the one after it: where a line of nearly its height sharing most of its
   width starts lower down but further inside it, the line has no next
   line. Two lines chain when
   each is the other's nearest (at equal gaps, the one given first). This
   is done when at least 65% of the boxes lie in chains of two lines or
   more, or one chain holds more than half of them (the main text of a
   page whose margins are full of short notes).
   The margin where lines begin is then set aside and read after
   everything else, top to bottom: a strip of boxes along the left edge at
   most a tenth as wide as the boxes' whole extent, parted from the rest
   by a gap down the whole page wider than a twentieth of that extent. On
   a vertical page (turned so that its columns read as lines) this is the
   running title and folio above the text; on a right-to-left page
   (mirrored) the notes in its right margin; in both, the text is read
   first.
   Where there is no such strip, the notes beside the main text are read
   right after it: the main text is the block holding more lines than all
   other blocks together, and the blocks sharing some of its height whose
   centre lies beyond its left (or right) edge are its notes when all of
   them on that side are at most half as wide as it. They are read by the
   steps below among themselves. This is step 2 for a margin full of notes,
   which a manuscript's glosses fill beside its text.
2. Side notes. A narrow box standing in a margin of its own right beside
   a box at least 2.5 times as wide (within that box's height, no
   further from it than its own width, nothing between them) is set aside
   and read right after the box it stands beside.
3. Parts. The page is parted at gaps running down the whole page that
   are more than three times as wide as its typical gutter (the median gap
   between a box and the nearest box to its right): the fold of a
   double-page spread. Parts are read left to right, each by the steps
   below.
4. Bands. Each part is split into bands at horizontal gaps that run across
   the whole part and are wider than 1.5 times its typical gap
   between a box and the next box below it: page headers, footers and
   tiers of a newspaper separate from the body this way, while the gaps
   between paragraphs (which may line up across columns) do not split it.
   So does a running head or foot: a strip at most 4% of the page height
   tall, within the top or bottom 12% of the page, with a gap across the
   page between it and the rest. Bands are read top to bottom.
5. Tables and forms. A band in which most boxes are cells sitting in rows
   (boxes at most a tenth of the page tall with a box beside them of
   nearly the same top and bottom, within a hundredth of the page height)
   is read row by row, each row left to right. Taller blocks of text that
   merely line up across a gutter are no cells: they are read as columns
   (step 6). Two reports of one box (each covering most of the other)
   read the higher one first. Not so a band of lines of text, which line up across the
   gutters of their columns as cells do: when 65% of its boxes are at
   least eight times as wide as tall and have the next line right below
   them (a box sharing more than 80% of the wider one's width, starting
   within half the line's height under it or up to 70% of it inside),
   the band is read by columns (step 6).
6. Columns. Any other band is read by the "before" relation between boxes
   that share columns: a box comes before another that it overlaps
   horizontally (by more than a fifth of the narrower width) and that lies
   below it; a box comes before a box to its right unless some third box,
   lying between the two vertically, overlaps both horizontally (a heading
   or figure spanning both columns, which ends one part of the columns and
   starts the next). The boxes are then taken in an order consistent with
   those relations, the highest box (then the leftmost) first among those
   that are free; a cycle, which overlapping boxes can cause, is broken at
   the box with fewest boxes left before it.

Where the boxes carry roles (the roles of their label names, see
`quorlex.LABEL_ROLES`), four more rules hold; a page whose boxes are all
paragraphs, or carry no labels, is read from its geometry alone:

- Lines. Where some box is given as a line of text (role ``line``: OCR
  lines, the lines of a PDF's text layer), step 1 chains the lines into
  blocks whatever share of the boxes they make up or chain: the 65% and
  the half are there to tell lines from regions when nothing says which
  they are. A line is read as a paragraph otherwise.
- Headings. Within a band, a title or heading heads the boxes below it
  that lie within its width (give or take 2% of it) and start no higher
  than a quarter of its height above its bottom, down to the first box
  below it that shares some of its width and either heads as much as it
  does (a heading stops at the next heading or title, a title at the next
  title) or reaches beyond its width. Unless another box lies within their
  outline, the heading and the boxes it heads are read by steps 5 and 6 as
  one box, the heading first and then its boxes by the same steps (they
  may hold headings of their own). So a heading is read right before the
  text it heads, even where the columns under it are shorter than their
  neighbours. Page headers, footers, page numbers and separators are
  headed by nothing.
- Page headers. Within its part, a page header is read right after a
  page header beside it (sharing some of its height) that is read before
  it; else right before the first box read before it that starts below its
  top and shares some of its width. So the page headers of a strip are
  read together, before the body under them, after a masthead above them.
- Separators. Rules between columns and articles take part in the steps
  as the boxes they are, steering them, and are read after all other
  boxes (before the boxes that cannot be placed).

Before all this the corners of each box are put in order (x1 <= x2,
y1 <= y2); after step 1 a skewed page is turned upright. The skew is read from
edges that line up on an upright page: the drift of the left and of the
right edge per unit of height between each box and the nearest box below
it that shares most of its width, and the drift of the centre per unit of
width between each box and the nearest box to its right when the two sit
in one row (centres within half the lower box's height and a hundredth of
the page height, heights within a quarter of each other). The skew is the
median of these drifts, each weighted by the distance it is measured over;
skews under 0.001 or over 0.05 are left alone.

Boxes with a coordinate that is not finite cannot be placed and follow all
the others in input order. Pages of any size are read by these rules: the
boxes sharing a box's x-range are looked up in an index of the page rather
than listed pair by pair, so that long columns of stacked boxes (tables of
thousands of cells) cost little more per box than short ones. The work is
done in C++ by the package's native module (``src/engines/auto/``, the
numbers above in its ``settings.hpp``) on the boxes narrowed to 32-bit
floats.
"""

from __future__ import annotations

import numpy as np
import numpy.typing as npt

from . import _native

__all__ = ["order_auto"]

_NATIVE_DTYPES = (np.dtype(np.float32), np.dtype(np.float64))


def order_auto(
    boxes: npt.NDArray[np.floating],
    page: tuple[float, float, float, float] | None = None,
    roles: npt.NDArray[np.uint8] | None = None,
) -> npt.NDArray[np.int64]:
    """Reading order of ``boxes`` by the rules above.

    Parameters
    ----------
    boxes : ndarray of shape (n, 4)
        C-contiguous float32 or float64 boxes x1, y1, x2, y2, y downward,
        read left to right.
    page : tuple of 4 floats, optional
        Page bounds: its height sets the running-head strip and how closely
        cells of a row line up. ``None`` means the smallest box holding
        every finite coordinate of the boxes, as `quorlex.order` takes it.
    roles : ndarray of uint8, optional
        The role of each box as its index in `quorlex.ROLES`; ``None``
        means every box is a paragraph.

    Returns
    -------
    ndarray of int64
        Every index of ``boxes`` once, in reading order.

    Examples
    --------
    >>> import numpy as np
    >>> boxes = np.array([[316., 120, 540, 700], [72, 60, 540, 96], [72, 120, 296, 700]])
    >>> order_auto(boxes, (0, 0, 612, 792)).tolist()
    [1, 2, 0]
    """
    arr = boxes
    if not (type(arr) is np.ndarray and arr.dtype in _NATIVE_DTYPES and arr.flags.c_contiguous):
        arr = np.ascontiguousarray(boxes)
        if arr.dtype not in _NATIVE_DTYPES:
            arr = arr.astype(np.float64)
    out = np.empty(arr.shape[0], dtype=np.int64)
    bounds = None
    if page is not None:
        x1, y1, x2, y2 = page
        bounds = (float(x1), float(y1), float(x2), float(y2))
    if roles is not None:
        roles = np.ascontiguousarray(roles, dtype=np.uint8)
    written = _native.order_auto(arr, out, bounds, roles)
    return out if written == out.shape[0] else out[:written]
