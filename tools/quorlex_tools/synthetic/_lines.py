"""Pages given line by line: handwritten right-to-left lines, and a two-column paper."""

from __future__ import annotations

import numpy as np

from ._page import PageBuilder


def _handwritten_block(rng: np.random.Generator, page: PageBuilder, left: float, right: float,
                       top: float, bottom: float, height: float, lines: int, region: str,
                       slant: float) -> float:
    """Lines of one handwritten block from the right edge, top to bottom; returns the last line's foot.

    Each line's box overlaps the one above it by 10-50% of the upper
    line's height; the start (right end) wavers a little, the end (left
    end) more, a paragraph's last line stops short, and the block drifts
    sideways by ``slant`` per unit of height.
    """
    width = right - left
    mean_overlap = float(rng.uniform(0.15, 0.4))
    y = top
    foot = top
    for k in range(lines):
        tilt = float(rng.uniform(-0.02, 0.02))  # the line's own slope: a taller box
        x2 = right + float(rng.normal(0.0, 0.01 * width))
        end = abs(float(rng.normal(0.0, 0.03 * width)))
        if k == lines - 1 or rng.random() < 0.08:
            end = width * float(rng.uniform(0.2, 0.7))
        x1 = left + end
        drift = (y - top) * slant
        h = height * float(rng.uniform(0.9, 1.15)) + abs(tilt) * (x2 - x1)
        if y + h > bottom:
            break
        page.add(x1 + drift, y, x2 + drift, y + h, "Text", region)
        foot = y + h
        overlap = float(np.clip(mean_overlap + rng.normal(0.0, 0.06), 0.1, 0.5))
        y += h * (1.0 - overlap)
    return foot


def manuscript_lines(rng: np.random.Generator, seed: int) -> PageBuilder:
    """A handwritten right-to-left page given as its text lines.

    The lines of the main block are tall for their spacing (ascenders and
    descenders): each overlaps the line above it by 10-50% of that line's
    height. Lines start near the right edge of the block, end unevenly on
    the left, the last line of a paragraph stops short, and the block
    drifts slightly sideways. Sometimes a marginal note, a narrower block
    of shorter lines in smaller script, stands beside the main block in the
    margin.

    Reading order:

    * the main block's lines top to bottom (each line from the right);
    * then the marginal note's lines top to bottom, wherever the note
      stands beside the main block.

    Boxes carry their block as ``"region"``: ``"main"`` or ``"note"``.
    """
    w, h = float(rng.uniform(380, 560)), float(rng.uniform(540, 800))
    page = PageBuilder(w, h, "manuscript-lines", seed)
    note = rng.random() < 0.4
    note_left = bool(rng.random() < 0.6)
    wide = w * float(rng.uniform(0.25, 0.32))
    narrow = float(rng.uniform(30, 60))
    left, right = (wide, w - narrow) if note and note_left else (narrow, w - (wide if note else narrow))
    top = float(rng.uniform(40, 80))
    bottom = h - float(rng.uniform(40, 80))
    height = float(rng.uniform(18, 30))
    slant = float(rng.uniform(-0.03, 0.03))
    # the block drifts inside its bounds
    drift = abs(slant) * (bottom - top)
    # most pages are written to the foot of the text area
    lines = int(rng.integers(8, 27)) if rng.random() < 0.25 else 1000
    foot = _handwritten_block(rng, page, left + (drift if slant < 0 else 0.0),
                              right - (drift if slant > 0 else 0.0), top, bottom, height, lines, "main", slant)
    if note:
        # clear of the main block's wavering starts on its right
        gap = float(rng.uniform(8, 16)) + (0.0 if note_left else 0.04 * (right - left))
        width = wide - narrow * 0.5 - gap
        nx1 = narrow * 0.5 if note_left else right + gap
        start = top + (foot - top) * float(rng.uniform(0.0, 0.6))
        note_slant = float(rng.uniform(-0.06, 0.06))
        # keep the drift of the note inside its margin
        count = int(rng.integers(3, 11))
        room = abs(note_slant) * height * count
        _handwritten_block(rng, page, nx1 + room, nx1 + width - room, start, bottom,
                           height * float(rng.uniform(0.7, 0.9)), count, "note", note_slant)
    return page


def _paper_column(rng: np.random.Generator, page: PageBuilder, x1: float, x2: float, y: float,
                  end: float, band: tuple[float, float] | None, pitch: float, height: float,
                  region: str) -> None:
    """Lines of one column of a paper from y to end, skipping the band; headings between paragraphs."""
    width = x2 - x1

    def room_for(lines: int, at: float) -> float:
        """Where `lines` lines starting at `at` would end, counting the skip over the band."""
        for _ in range(lines):
            if band is not None and at + height > band[0] and at < band[1]:
                at = band[1] + pitch * 0.4
            at += pitch
        return at

    def next_line(at: float) -> float:
        if band is not None and at + height > band[0] and at < band[1]:
            return band[1] + pitch * 0.4
        return at

    first = True
    while True:
        # a heading, with the space above it and at least two lines under it
        if not first and rng.random() < 0.25:
            at = next_line(y + pitch * 0.8)
            if room_for(3, at) > end:
                return
            page.add(x1, at, x1 + width * float(rng.uniform(0.3, 0.8)), at + height * 1.1,
                     "Section-header", region)
            y = at + pitch * 1.3
        lines = int(rng.integers(3, 16))
        for k in range(lines):
            at = next_line(y)
            if at + height > end:
                return
            indent = pitch if k == 0 and not first else 0.0
            last = k == lines - 1
            right = x1 + width * float(rng.uniform(0.2, 0.9)) if last else x2 - float(rng.uniform(0.0, 1.0))
            page.add(x1 + indent, at, right, at + height, "Text", region)
            y = at + pitch
        first = False
        y += pitch * float(rng.uniform(0.0, 0.4))


def paper_lines(rng: np.random.Generator, seed: int) -> PageBuilder:
    """A two-column scientific paper given as its text lines.

    On a first page, the title, authors and abstract lines run across the
    page. Below, two columns of lines with section heading lines. Most
    pages have a wide empty band across both columns where a table or
    figure stood and was left out; the columns go on below it. Sometimes
    one column ends lower than the other.

    Reading order:

    * the running head first;
    * title lines, author lines, then the abstract heading and its lines,
      top to bottom;
    * the left column top to bottom, then the right column top to bottom:
      the empty band does not split the columns, each column continues
      below it before the other column is read;
    * a heading line right before the lines under it;
    * the page number last.

    Boxes carry ``"region"``: ``"front"`` (title, authors, abstract),
    ``"col-1"`` or ``"col-2"``.
    """
    w, h = (612.0, 792.0) if rng.random() < 0.7 else (595.0, 842.0)
    page = PageBuilder(w, h, "paper-lines", seed)
    margin = float(rng.uniform(50, 72))
    left, right = margin, w - margin
    pitch = float(rng.uniform(10.5, 12.5))
    height = pitch * float(rng.uniform(0.72, 0.85))
    top = float(rng.uniform(36, 56))
    y = top
    if rng.random() < 0.6:
        page.add(left, y, left + (right - left) * float(rng.uniform(0.3, 0.6)), y + height * 0.9, "Page-header")
        y += pitch * 2.5
    if rng.random() < 0.5:
        for _ in range(int(rng.integers(1, 3))):
            half = (right - left) * float(rng.uniform(0.25, 0.45))
            page.add(w / 2 - half, y, w / 2 + half, y + height * 1.6, "Title", "front")
            y += pitch * 1.9
        y += pitch * 0.6
        for _ in range(int(rng.integers(1, 4))):
            half = (right - left) * float(rng.uniform(0.15, 0.4))
            page.add(w / 2 - half, y, w / 2 + half, y + height, "Text", "front")
            y += pitch
        y += pitch
        inset = (right - left) * float(rng.uniform(0.05, 0.12))
        page.add(w / 2 - 25, y, w / 2 + 25, y + height, "Section-header", "front")
        y += pitch * 1.2
        n = int(rng.integers(5, 11))
        for k in range(n):
            x2 = left + inset + (right - left - 2 * inset) * float(rng.uniform(0.3, 0.9)) if k == n - 1 \
                else right - inset - float(rng.uniform(0.0, 1.0))
            page.add(left + inset, y, x2, y + height, "Text", "front")
            y += pitch
        y += pitch * 1.5
    bottom = h - float(rng.uniform(60, 80))
    gutter = float(rng.uniform(12, 24))
    colw = (right - left - gutter) / 2
    band = None
    if rng.random() < 0.75 and bottom - y > 20 * pitch:
        bh = float(rng.uniform(80, 220))
        if bottom - y - bh > 10 * pitch:
            b1 = y + 4 * pitch + (bottom - y - bh - 8 * pitch) * float(rng.uniform(0.0, 1.0))
            band = (b1, b1 + bh)
    ends = [bottom, bottom]
    if rng.random() < 0.4:
        short = int(rng.integers(0, 2))
        ends[short] -= pitch * float(rng.uniform(3, 15))
        if band is not None:  # both columns still go on below the band
            ends[short] = max(ends[short], band[1] + 5 * pitch)
    for c in range(2):
        x1 = left + c * (colw + gutter)
        _paper_column(rng, page, x1, x1 + colw, y, ends[c], band, pitch, height, f"col-{c + 1}")
    if rng.random() < 0.7:
        page.add(w / 2 - 6, h - 40, w / 2 + 6, h - 40 + height, "Page-number")
    return page
