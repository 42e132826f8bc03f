"""Newspaper pages: many narrow columns, articles spanning several of them."""

from __future__ import annotations

import numpy as np

from ._page import PageBuilder


def newspaper_article(rng: np.random.Generator, page: PageBuilder, x1: float, x2: float, y1: float,
             y2: float, cols: int, gutter: float, line: float) -> None:
    """One article in the rectangle (x1, y1)-(x2, y2) set in ``cols`` columns."""
    y = y1
    if rng.random() < 0.9:
        hh = line * float(rng.uniform(1.5, 3.0)) * float(rng.integers(1, 3))
        page.add(x1, y, x1 + (x2 - x1) * float(rng.uniform(0.6, 1.0)), y + hh, "Section-header")
        y += hh + line * 0.5
    colw = (x2 - x1 - gutter * (cols - 1)) / cols
    if cols >= 2 and rng.random() < 0.4 and y2 - y > 20 * line:
        pc = int(rng.integers(1, cols + 1))
        ph = (y2 - y) * float(rng.uniform(0.2, 0.4))
        px2 = x1 + pc * colw + (pc - 1) * gutter
        page.add(x1, y, px2, y + ph, "Picture")
        page.add(x1, y + ph + 2, px2, y + ph + 2 + line * 2, "Caption")
        y += ph + 2 + line * 2 + line * 0.6
    # text flows down each column, then on to the next one
    for c in range(cols):
        cx1 = x1 + c * (colw + gutter)
        cy = y
        while y2 - cy > 2 * line:
            ph = min(y2 - cy, line * float(rng.integers(3, 25)))
            if y2 - cy - ph < 2 * line:
                ph = y2 - cy
            page.add(cx1, cy, cx1 + colw, cy + ph, "Text")
            if rng.random() < 0.15 and y2 - cy - ph > 6 * line:
                cy += ph + line * 0.4
                sh = line * 1.2
                page.add(cx1, cy, cx1 + colw * float(rng.uniform(0.5, 1.0)), cy + sh, "Section-header")
                cy += sh + line * 0.4
            else:
                cy += ph + line * float(rng.uniform(0.2, 0.6))


def _single(rng: np.random.Generator, page: PageBuilder, x0: float, x_end: float, top: float,
            bottom: float, ncols: int) -> None:
    """One newspaper page between x0 and x_end."""
    line = float(rng.uniform(7, 10))
    gutter = float(rng.uniform(4, 12))
    colw = (x_end - x0 - gutter * (ncols - 1)) / ncols
    y = top
    if rng.random() < 0.4:
        mh = line * float(rng.uniform(5, 9))
        page.add(x0 + (x_end - x0) * 0.15, y, x_end - (x_end - x0) * 0.15, y + mh, "Title")
        y += mh + line
        page.add(x0, y, x0 + (x_end - x0) * 0.3, y + line, "Page-header")
        page.add(x_end - (x_end - x0) * 0.2, y, x_end, y + line, "Page-header")
        y += line * 2
    else:
        page.add(x0, y, x0 + (x_end - x0) * 0.25, y + line, "Page-header")
        page.add(x_end - 30, y, x_end, y + line, "Page-number")
        y += line * 2.5
    tiers = int(rng.integers(1, 4))
    cuts = np.sort(rng.uniform(0.25, 0.85, tiers - 1)) if tiers > 1 else np.array([])
    edges = [y] + [y + (bottom - y) * float(c) for c in cuts] + [bottom]
    for t in range(tiers):
        ty1, ty2 = edges[t], edges[t + 1] - line * 1.5
        c = 0
        while c < ncols:
            span = min(ncols - c, int(rng.integers(1, min(ncols, 5) + 1)))
            ax1 = x0 + c * (colw + gutter)
            ax2 = ax1 + span * colw + (span - 1) * gutter
            newspaper_article(rng, page, ax1, ax2, ty1, ty2, span, gutter, line)
            c += span


def newspaper(rng: np.random.Generator, seed: int) -> PageBuilder:
    """A newspaper page or double-page spread with five to ten columns.

    Reading order:

    * a spread is read page by page, the whole left page first;
    * on each page the masthead and page header first, left to right;
    * the page is set in tiers of articles, read top to bottom; within a
      tier the articles left to right;
    * an article is read headline first, then its picture and the caption,
      then its text column by column, each column top to bottom (an article
      continues from the foot of one column to the head of the next);
    * subheadings are read where they stand in a column.
    """
    spread = rng.random() < 0.3
    w1, h = float(rng.uniform(900, 1200)), float(rng.uniform(1300, 1700))
    w = 2 * w1 if spread else w1
    page = PageBuilder(w, h, "newspaper", seed)
    margin = float(rng.uniform(15, 40))
    top, bottom = float(rng.uniform(20, 50)), h - float(rng.uniform(20, 50))
    for p in range(2 if spread else 1):
        x0 = p * w1 + margin
        _single(rng, page, x0, x0 + w1 - 2 * margin, top, bottom, int(rng.integers(5, 11)))
    return page
