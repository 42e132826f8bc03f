"""Pages of small boxes on grids: tables given as their cells, and forms of label-value pairs."""

from __future__ import annotations

import numpy as np

from ._page import PageBuilder


def _cells(rng: np.random.Generator, page: PageBuilder, x1: float, x2: float, y: float,
           rows: int, cols: int, pitch: float, region: str) -> float:
    """A table's caption and cells from y down; returns the foot of the table.

    Each cell is the box of its text inside its slot: the first column
    left-aligned, numeric columns right-aligned, the header row centred
    (its top-left cell often empty); some body cells are empty.
    """
    font = pitch * float(rng.uniform(0.6, 0.75))
    caption_lines = int(rng.integers(1, 3))
    page.add(x1, y, x1 + (x2 - x1) * float(rng.uniform(0.5, 1.0)), y + caption_lines * font * 1.3,
             "Caption", region)
    y += caption_lines * font * 1.3 + pitch * 0.6
    widths = rng.uniform(0.5, 2.0, cols)
    widths[0] *= float(rng.uniform(1.0, 2.0))
    widths = widths / widths.sum() * (x2 - x1)
    numeric = rng.random(cols) < 0.6
    numeric[0] = False
    p_empty = float(rng.uniform(0.0, 0.2))
    pad = float(rng.uniform(1.5, 4.0))
    for r in range(rows + 1):
        header = r == 0
        lines = int(rng.integers(1, 3)) if header else 1
        row_h = pitch * lines
        x = x1
        for c in range(cols):
            cw = float(widths[c])
            empty = (header and c == 0 and rng.random() < 0.4) or \
                (not header and c > 0 and rng.random() < p_empty)
            if not empty:
                fill = (cw - 2 * pad) * float(rng.uniform(0.2, 0.9))
                if header:
                    cx1 = x + (cw - fill) / 2
                elif numeric[c]:
                    cx1 = x + cw - pad - fill
                else:
                    cx1 = x + pad
                text_h = font * lines + font * 0.3 * (lines - 1)
                cy = y + (row_h - text_h) / 2 + float(rng.normal(0.0, 0.3))
                page.add(cx1, cy, cx1 + fill, cy + text_h, "Text", region)
            x += cw
        y += row_h + (pitch * 0.3 if header else 0.0)
    return y


def _flow_with_tables(rng: np.random.Generator, page: PageBuilder, x1: float, x2: float, y: float,
                      end: float, line: float, starts: list[float], max_cols: int, first: int) -> int:
    """Fill a column with headings and paragraphs, setting a table at each of `starts` (fractions).

    Returns the number of tables set.
    """
    gap = line * float(rng.uniform(0.4, 0.8))
    top = y
    pending = sorted(starts)
    made = 0
    heading = False  # no heading right under another
    while end - y > 2 * line:
        if pending and y >= top + (end - top) * pending[0]:
            pending.pop(0)
            pitch = float(rng.uniform(8.5, 13.0))
            need = line * 3 + pitch * 8
            if end - y > need:
                rows = min(int(rng.integers(5, 41)), int((end - y - need) / pitch) + 5)
                cols = int(rng.integers(2, max_cols + 1))
                y = _cells(rng, page, x1, x2, y, rows, cols, pitch, f"table-{first + made}") + gap * 1.5
                made += 1
                continue
        if rng.random() < 0.2 and end - y > 5 * line and not heading:
            page.add(x1, y, x1 + (x2 - x1) * float(rng.uniform(0.35, 0.9)), y + line * 1.2, "Section-header")
            y += line * 1.2 + gap
            heading = True
            continue
        heading = False
        limit = end - y
        if pending:  # stop near the next table's place
            limit = min(limit, max(2 * line, top + (end - top) * pending[0] - y + line))
        h = min(limit, line * float(rng.integers(2, 12)))
        if end - y - h < 2 * line:
            h = end - y
        page.add(x1, y, x2, y + h, "Text")
        y += h + gap
    return made


def table_cells(rng: np.random.Generator, seed: int) -> PageBuilder:
    """A page of text with one or two tables given as their cells.

    The page holds one or two columns of paragraphs and headings; one or
    two tables of 5-40 rows and 2-8 columns stand in the column flow, each
    with its caption above. A table is given as the boxes of its cells'
    text: small boxes on a grid, a header row first, some cells empty.

    Reading order:

    * the running head first;
    * each column top to bottom, left column first;
    * a table where it stands in its column: the caption, then the cells
      row by row, top to bottom, each row left to right (the header row
      first); then the text below the table;
    * the page number last.

    A table's caption and cells carry ``"region"``: ``"table-1"``,
    ``"table-2"``.
    """
    w, h = (612.0, 792.0) if rng.random() < 0.7 else (595.0, 842.0)
    page = PageBuilder(w, h, "table-cells", seed)
    margin = float(rng.uniform(45, 72))
    left, right = margin, w - margin
    line = float(rng.uniform(10, 13))
    top = float(rng.uniform(36, 56))
    if rng.random() < 0.7:
        page.add(left, top, left + (right - left) * float(rng.uniform(0.3, 0.6)), top + line, "Page-header")
    y = top + line * 2.5
    bottom = h - float(rng.uniform(55, 75))
    columns = 1 if rng.random() < 0.5 else 2
    gutter = float(rng.uniform(12, 24))
    colw = (right - left - gutter * (columns - 1)) / columns
    tables = 1 if rng.random() < 0.65 else 2
    # where each table starts, as a share of its column's height
    where: list[list[float]] = [[] for _ in range(columns)]
    for t in range(tables):
        c = t if columns == 2 and tables == 2 else int(rng.integers(0, columns))
        share = float(rng.uniform(0.0, 0.35)) if not where[c] else float(rng.uniform(0.55, 0.7))
        where[c].append(share)
    made = 1
    for c in range(columns):
        x1 = left + c * (colw + gutter)
        made += _flow_with_tables(rng, page, x1, x1 + colw, y, bottom, line, where[c],
                                  8 if columns == 1 else 5, made)
    page.add(w / 2 - 8, h - 40, w / 2 + 8, h - 40 + line, "Page-number")
    return page


def form_pairs(rng: np.random.Generator, seed: int) -> PageBuilder:
    """A form of label-value pairs, blocks of lines side by side, and small items at the right edge.

    Under the title, sections follow one another: rows of one to three
    label-value pairs (a label, then the filled-in value beside it, the
    value's box a little taller or lower than the label's), or two or three
    blocks of lines side by side (addresses, say) whose lines line up
    across the blocks. A row may end in a small item at the right edge of
    the page (a tick box, a code).

    Reading order:

    * the title, then a small item at the right of the title row;
    * section headings where they stand, before their section;
    * rows of pairs top to bottom, each row left to right: a label then its
      value, then the next pair; a small item at the right edge is read
      where it sits, last in its row;
    * side-by-side blocks each read whole, top to bottom, before the block
      to its right;
    * the footer, then the page number last.

    Boxes carry ``"region"``: ``"row-N"`` for a row (its pairs and a small
    item), ``"block-N"`` for a block of lines.
    """
    w, h = 612.0, 792.0
    page = PageBuilder(w, h, "form-pairs", seed)
    margin = float(rng.uniform(36, 60))
    left, right = margin, w - margin
    font = float(rng.uniform(9, 12))
    pitch = font * float(rng.uniform(1.5, 2.4))
    y = float(rng.uniform(36, 60))
    half = (right - left) * float(rng.uniform(0.2, 0.35))
    title_h = font * float(rng.uniform(1.6, 2.2))
    page.add(w / 2 - half, y, w / 2 + half, y + title_h, "Title", "row-0")
    if rng.random() < 0.5:
        sw = float(rng.uniform(25, 60))
        page.add(right - sw, y, right, y + font, "Text", "row-0")
    y += title_h + pitch
    bottom = h - float(rng.uniform(60, 90))
    rows = 1
    blocks = 0
    while bottom - y > 3 * pitch:
        if rng.random() < 0.35:
            page.add(left, y, left + float(rng.uniform(90, 220)), y + font * 1.2, "Section-header")
            y += font * 1.2 + pitch * 0.6
        if rng.random() < 0.25:
            n = int(rng.integers(2, 4))
            lines = min(int(rng.integers(3, 8)), int((bottom - y) / pitch))
            slot = (right - left) / n
            for b in range(n):
                blocks += 1
                bx = left + b * slot
                for k in range(lines):
                    lw = (slot - 12) * float(rng.uniform(0.35, 0.95))
                    page.add(bx, y + k * pitch, bx + lw, y + k * pitch + font, "Text", f"block-{blocks}")
            y += lines * pitch + pitch * 0.5
            continue
        for _ in range(int(rng.integers(2, 7))):
            if bottom - y < pitch:
                break
            region = f"row-{rows}"
            rows += 1
            small = rng.random() < 0.25
            end = right - (40.0 if small else 0.0)
            pairs = int(rng.integers(1, 4))
            slot = (end - left) / pairs
            for p in range(pairs):
                sx = left + p * slot
                lw = slot * float(rng.uniform(0.2, 0.4))
                vx = sx + lw + float(rng.uniform(4, 14))
                vw = (sx + slot - 8 - vx) * float(rng.uniform(0.4, 1.0))
                page.add(sx, y, sx + lw, y + font, "Text", region)
                vh = font * float(rng.uniform(1.0, 1.4))
                vy = y - (vh - font) / 2 + float(rng.normal(0.0, 0.8))
                page.add(vx, vy, vx + vw, vy + vh, "Text", region)
            if small:
                sw = float(rng.uniform(8, 25))
                page.add(right - sw, y, right, y + min(sw, font), "Text", region)
            y += pitch
        y += pitch * 0.4
    if rng.random() < 0.5:
        page.add(left, h - 45, left + float(rng.uniform(120, 250)), h - 45 + font, "Page-footer")
        page.add(right - 20, h - 45, right, h - 45 + font, "Page-number")
    return page
