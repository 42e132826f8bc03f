"""Single-column pages (books, reports), forms, tables of cells and slides."""

from __future__ import annotations

import numpy as np

from ._page import PageBuilder


def book(rng: np.random.Generator, seed: int) -> PageBuilder:
    """A book page: one column of paragraphs with block quotes and side notes.

    Reading order:

    * the line at the top (running head, and the page number at the outer
      edge when it stands there) left to right;
    * paragraphs and block quotes (indented on both sides) top to bottom;
    * a side note in the outer margin right after the paragraph beside it;
    * footnotes after the text; a page number at the foot last.
    """
    w, h = float(rng.uniform(400, 520)), float(rng.uniform(600, 760))
    page = PageBuilder(w, h, "book", seed)
    outer = float(rng.uniform(70, 110))
    inner = float(rng.uniform(40, 60))
    verso = rng.random() < 0.5
    left, right = (outer, w - inner) if verso else (inner, w - outer)
    line = float(rng.uniform(10, 13))
    top = float(rng.uniform(30, 50))
    pn_top = rng.random() < 0.5
    if rng.random() < 0.8:
        hx1, hx2 = left + (right - left) * 0.25, right - (right - left) * 0.25
        if pn_top and verso:
            page.add(left, top, left + 20, top + line, "Page-number")
        page.add(hx1, top, hx2, top + line, "Page-header")
        if pn_top and not verso:
            page.add(right - 20, top, right, top + line, "Page-number")
    y = top + line * 3
    bottom = h - float(rng.uniform(50, 70))
    notes_h = line * 0.8 * float(rng.integers(1, 4)) if rng.random() < 0.3 else 0.0
    body_end = bottom - (notes_h + line if notes_h else 0.0)
    if rng.random() < 0.2:
        page.add(left + (right - left) * 0.2, y + line * 4, right - (right - left) * 0.2, y + line * 6, "Section-header")
        y += line * 8
    gap = line * float(rng.uniform(0.0, 0.6))
    while body_end - y > 2 * line:
        quote = rng.random() < 0.15
        ph = min(body_end - y, line * float(rng.integers(2, 16)))
        if body_end - y - ph < 2 * line:
            ph = body_end - y
        ind = (right - left) * 0.1 if quote else 0.0
        page.add(left + ind, y, right - ind, y + ph, "Text")
        if rng.random() < 0.2 and ph > 2 * line:
            sx1, sx2 = ((left - outer + 10, left - 8) if verso else (right + 8, w - 10))
            sy = y + line * float(rng.integers(0, 2))
            page.add(sx1, sy, sx2, sy + min(ph, line * float(rng.integers(2, 5))), "Text")
        y += ph + gap + (line * 0.5 if quote else 0.0)
    if notes_h:
        page.add(left, bottom - notes_h, right, bottom, "Footnote")
    if not pn_top:
        pw = 20.0
        page.add(w / 2 - pw / 2, h - 40, w / 2 + pw / 2, h - 40 + line, "Page-number")
    return page


def report(rng: np.random.Generator, seed: int) -> PageBuilder:
    """A business report page: one column with headings, lists, tables and figures.

    Reading order:

    * the page header first (logo or title left, then date right);
    * headings, paragraphs and list items top to bottom (a list item with
      its bullet as one box);
    * a table with its caption above it: caption first; a figure with its
      caption below it: figure first;
    * the footer then the page number last.
    """
    w, h = 612.0, 792.0
    page = PageBuilder(w, h, "report", seed)
    left, right = float(rng.uniform(50, 80)), w - float(rng.uniform(50, 80))
    line = float(rng.uniform(10, 12))
    top = float(rng.uniform(25, 45))
    page.add(left, top, left + 120, top + line * 2, "Page-header")
    page.add(right - 100, top + line * 0.5, right, top + line * 1.5, "Page-header")
    y = top + line * 4
    bottom = h - 70
    while bottom - y > 3 * line:
        kind = rng.choice(["head", "par", "par", "list", "tab", "fig"])
        room = bottom - y
        if kind == "head":
            page.add(left, y, left + (right - left) * float(rng.uniform(0.3, 0.7)), y + line * 1.5, "Section-header")
            y += line * 2.3
        elif kind == "list":
            for _ in range(int(rng.integers(2, 6))):
                ih = line * float(rng.integers(1, 3))
                if bottom - y < ih:
                    break
                page.add(left + 18, y, right, y + ih, "List-item")
                y += ih + line * 0.3
            y += line * 0.5
        elif kind in ("tab", "fig") and room > 12 * line:
            th = min(room - 3 * line, line * float(rng.integers(6, 16)))
            tw = (right - left) * float(rng.uniform(0.6, 1.0))
            tx = left + ((right - left) - tw) / 2
            if kind == "tab":
                page.add(tx, y, tx + tw, y + line, "Caption")
                page.add(tx, y + line * 1.4, tx + tw, y + line * 1.4 + th, "Table")
            else:
                page.add(tx, y, tx + tw, y + th, "Picture")
                page.add(tx, y + th + line * 0.4, tx + tw, y + th + line * 1.4, "Caption")
            y += th + line * 2.4
        else:
            ph = min(room, line * float(rng.integers(2, 10)))
            page.add(left, y, right, y + ph, "Text")
            y += ph + line * 0.8
    page.add(left, h - 45, left + 200, h - 45 + line, "Page-footer")
    page.add(right - 20, h - 45, right, h - 45 + line, "Page-number")
    return page


def form(rng: np.random.Generator, seed: int) -> PageBuilder:
    """A form: a title, then sections of label and field cells.

    Reading order:

    * the title, then each section's heading followed by its rows;
    * rows top to bottom, the cells of a row left to right (each label
      before its field).
    """
    w, h = 612.0, 792.0
    page = PageBuilder(w, h, "form", seed)
    left, right = 40.0, w - 40.0
    line = float(rng.uniform(11, 16))
    y = 40.0
    page.add(left + 100, y, right - 100, y + line * 2, "Title")
    y += line * 3.5
    while y < h - 100:
        if rng.random() < 0.3:
            page.add(left, y, left + 200, y + line, "Section-header")
            y += line * 1.6
        pairs = int(rng.integers(1, 4))
        slot = (right - left) / pairs
        for p in range(pairs):
            sx = left + p * slot
            lw = slot * float(rng.uniform(0.25, 0.45))
            page.add(sx, y, sx + lw, y + line, "Text")
            page.add(sx + lw + 4, y, sx + slot - 8, y + line, "Text")
        y += line * float(rng.uniform(1.3, 2.0))
    return page


def table(rng: np.random.Generator, seed: int) -> PageBuilder:
    """A table of cells with its caption.

    Reading order:

    * the caption above the table first;
    * then the cells row by row, top to bottom, each row left to right
      (the header row first).
    """
    w, h = 612.0, 792.0
    page = PageBuilder(w, h, "table", seed)
    cols = int(rng.integers(2, 9))
    rows = int(rng.integers(3, 25))
    left, right = float(rng.uniform(40, 80)), w - float(rng.uniform(40, 80))
    widths = rng.uniform(0.5, 2.0, cols)
    widths = widths / widths.sum() * (right - left)
    pad = float(rng.uniform(2, 6))
    rh = float(rng.uniform(10, 20))
    y = float(rng.uniform(50, 200))
    page.add(left, y, right, y + 14, "Caption")
    y += 22
    for _ in range(rows):
        x = left
        this_h = rh * float(rng.integers(1, 3)) if rng.random() < 0.2 else rh
        for c in range(cols):
            cw = float(widths[c])
            fill = float(rng.uniform(0.3, 1.0))
            right_aligned = c > 0 and rng.random() < 0.5
            cx1 = x + cw - pad - (cw - 2 * pad) * fill if right_aligned else x + pad
            cx2 = x + cw - pad if right_aligned else x + pad + (cw - 2 * pad) * fill
            page.add(cx1, y + pad / 2, cx2, y + this_h - pad / 2, "Text")
            x += cw
        y += this_h
    return page


def slide(rng: np.random.Generator, seed: int) -> PageBuilder:
    """A presentation slide.

    Reading order:

    * the slide title first;
    * with two panels, the left panel then the right one (each top to
      bottom, a picture's caption right after the picture);
    * the footer, then the slide number last.
    """
    w, h = (1280.0, 720.0) if rng.random() < 0.7 else (1024.0, 768.0)
    page = PageBuilder(w, h, "slide", seed)
    left, right = 60.0, w - 60.0
    page.add(left, 40, left + (right - left) * float(rng.uniform(0.5, 0.9)), 110, "Title")
    panels = 2 if rng.random() < 0.5 else 1
    pw = (right - left - 40 * (panels - 1)) / panels
    for p in range(panels):
        x1 = left + p * (pw + 40)
        y = 150.0
        if p == 1 and rng.random() < 0.6:
            ph = float(rng.uniform(250, 420))
            page.add(x1, y, x1 + pw, y + ph, "Picture")
            page.add(x1, y + ph + 8, x1 + pw, y + ph + 38, "Caption")
            continue
        for _ in range(int(rng.integers(2, 7))):
            bh = 30.0 * float(rng.integers(1, 3))
            if y + bh > h - 90:
                break
            indent = 30.0 if rng.random() < 0.3 else 0.0
            page.add(x1 + indent, y, x1 + pw * float(rng.uniform(0.6, 1.0)), y + bh, "List-item")
            y += bh + 18
    page.add(left, h - 50, left + 300, h - 30, "Page-footer")
    page.add(right - 40, h - 50, right, h - 30, "Page-number")
    return page
