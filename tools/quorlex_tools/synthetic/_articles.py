"""Article pages: one to four columns with spanning front matter and floats."""

from __future__ import annotations

import numpy as np

from ._page import PageBuilder


def _column_items(rng: np.random.Generator, page: PageBuilder, x1: float, x2: float,
                  y: float, y_end: float, line: float, *, floats: bool) -> None:
    """Fill one column from y down to y_end with headings, paragraphs and floats."""
    gap = float(rng.uniform(0.4, 0.8)) * line
    while True:
        room = y_end - y
        if room < 2 * line:
            return
        kind = rng.choice(["par", "par", "par", "par", "head", "fig", "tab", "eq"]) if floats \
            else rng.choice(["par", "par", "par", "head"])
        width = x2 - x1
        if kind == "head" and room > 5 * line:
            page.add(x1, y, x1 + width * float(rng.uniform(0.35, 0.9)), y + line * 1.2,
                     "Section-header")
            y += line * 1.2 + gap
        elif kind == "fig" and room > 10 * line:
            h = min(room - 3 * line, width * float(rng.uniform(0.4, 0.8)))
            inset = width * float(rng.uniform(0.0, 0.1))
            page.add(x1 + inset, y, x2 - inset, y + h, "Picture")
            y += h + gap * 0.5
            caph = line * float(rng.integers(1, 4))
            page.add(x1, y, x2, y + caph, "Caption")
            y += caph + gap
        elif kind == "tab" and room > 10 * line:
            caph = line * float(rng.integers(1, 3))
            page.add(x1, y, x2, y + caph, "Caption")
            y += caph + gap * 0.5
            h = min(room - line * 1.5, line * float(rng.integers(4, 12)))
            page.add(x1, y, x2, y + h, "Table")
            y += h + gap
        elif kind == "eq" and room > 4 * line:
            h = line * float(rng.uniform(1.2, 2.5))
            inset = width * float(rng.uniform(0.1, 0.3))
            page.add(x1 + inset, y, x2 - inset, y + h, "Formula")
            y += h + gap
        else:
            h = min(room, line * float(rng.integers(2, 14)))
            if room - h < 2 * line:
                h = room
            page.add(x1, y, x2, y + h, "Text")
            y += h + gap


def article(rng: np.random.Generator, seed: int, columns: int) -> PageBuilder:
    """A journal or report page with ``columns`` text columns.

    Reading order:

    * the page header boxes first, left to right;
    * on a first page, title, authors and abstract, top to bottom;
    * the body column by column, left to right, each column top to bottom;
      a figure or table that spans several columns splits the columns it
      spans into a band above it and a band below: those columns are read
      band above, float (with its caption), band below; columns it does not
      span are read after them, each from top to bottom;
    * a figure's caption right after the figure, a table's caption (above
      the table) right before it;
    * footnotes after the body, then the footer, then the page number last.
    """
    w, h = (612.0, 792.0) if rng.random() < 0.7 else (595.0, 842.0)
    page = PageBuilder(w, h, f"article-{columns}", seed)
    margin = float(rng.uniform(40, 72))
    top = float(rng.uniform(36, 60))
    line = float(rng.uniform(10, 13))
    gutter = float(rng.uniform(10, 26)) if columns > 1 else 0.0
    left, right = margin, w - margin
    # page header
    if rng.random() < 0.85:
        hh = line
        if rng.random() < 0.5:
            page.add(left, top, left + (right - left) * float(rng.uniform(0.3, 0.6)), top + hh, "Page-header")
            page.add(right - float(rng.uniform(15, 30)), top, right, top + hh, "Page-header")
        else:
            cx = w / 2
            half = (right - left) * float(rng.uniform(0.15, 0.35))
            page.add(cx - half, top, cx + half, top + hh, "Page-header")
    y = top + line * float(rng.uniform(2.0, 3.5))
    bottom = h - float(rng.uniform(50, 80))
    # front matter of a first page
    if rng.random() < 0.4:
        th = line * float(rng.integers(2, 4)) * 1.5
        inset = (right - left) * float(rng.uniform(0.0, 0.15))
        page.add(left + inset, y, right - inset, y + th, "Title")
        y += th + line
        ah = line * float(rng.integers(1, 4))
        page.add(left + inset * 1.5, y, right - inset * 1.5, y + ah, "Text")
        y += ah + line
        if rng.random() < 0.8:
            abh = line * float(rng.integers(4, 10))
            ai = (right - left) * float(rng.uniform(0.0, 0.12))
            page.add(left + ai, y, right - ai, y + abh, "Text")
            y += abh + line * 1.5
    # footnotes and footer are laid out first so the body knows its end
    foot: list[tuple[float, float, float, float, str]] = []
    pn_h = line
    pn_y = h - float(rng.uniform(30, 45))
    if rng.random() < 0.5:
        foot.append((left, pn_y, left + (right - left) * float(rng.uniform(0.3, 0.6)), pn_y + pn_h, "Page-footer"))
        foot.append((right - 20, pn_y, right, pn_y + pn_h, "Page-footer"))
        foot[-1] = foot[-1][:4] + ("Page-number",)
    else:
        foot.append((w / 2 - 10, pn_y, w / 2 + 10, pn_y + pn_h, "Page-number"))
    notes: list[tuple[float, float, float, float, str]] = []
    if rng.random() < 0.35:
        y_note = bottom
        for _ in range(int(rng.integers(1, 3))):
            nh = line * 0.8 * float(rng.integers(1, 4))
            notes.append((left, y_note - nh, left + (right - left) / columns if rng.random() < 0.5 else right,
                          y_note, "Footnote"))
            y_note -= nh + line * 0.3
        notes.reverse()
        bottom = notes[0][1] - line * 1.2
    # body in bands split by a float spanning columns
    colw = (right - left - gutter * (columns - 1)) / columns
    body_top = y
    span_cols = columns
    if columns > 1 and rng.random() < 0.6:
        where = float(rng.uniform(0.0, 1.0))
        span_cols = columns if columns < 3 or rng.random() < 0.6 else int(rng.integers(2, columns))
        band_end = y + (bottom - y) * where * 0.6
        if band_end - y > 3 * line:
            for c in range(span_cols):
                x1 = left + c * (colw + gutter)
                _column_items(rng, page, x1, x1 + colw, y, band_end, line, floats=True)
            y = band_end + line
        # a spanning figure (caption below) or table (caption above)
        x2 = left + span_cols * colw + (span_cols - 1) * gutter
        fh = (bottom - y) * float(rng.uniform(0.2, 0.4))
        if rng.random() < 0.6:
            page.add(left, y, x2, y + fh, "Picture")
            page.add(left, y + fh + 4, x2, y + fh + 4 + line * 2, "Caption")
        else:
            page.add(left, y, x2, y + line * 2, "Caption")
            page.add(left, y + line * 2 + 4, x2, y + line * 2 + 4 + fh, "Table")
        y = y + fh + 4 + line * 2 + line
    for c in range(span_cols):
        x1 = left + c * (colw + gutter)
        _column_items(rng, page, x1, x1 + colw, y, bottom, line, floats=True)
    # columns the float does not span run on from the top of the body
    for c in range(span_cols, columns):
        x1 = left + c * (colw + gutter)
        _column_items(rng, page, x1, x1 + colw, body_top, bottom, line, floats=True)
    for box in notes + foot:
        page.add(*box)
    return page
