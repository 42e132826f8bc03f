"""Column pages that tempt a reader across the gutter: aligned blocks, vertical books, ruled newspapers."""

from __future__ import annotations

import numpy as np

from ._newspapers import newspaper_article
from ._page import PageBuilder


def headed_columns(rng: np.random.Generator, seed: int) -> PageBuilder:
    """A title over two or three columns of blocks whose tops and bottoms line up.

    The body is set on a grid: every column is cut at the same heights, so
    the blocks of neighbouring columns start and end level with each other
    (within a point) and the page looks like rows of blocks. Some blocks
    open with a section header, some hold two paragraphs.

    Reading order:

    * the running head first;
    * the title, then the subtitle under it;
    * the columns left to right, each whole from top to bottom: the rows
      of blocks do not make the page read across the gutter;
    * a section header right before the text under it;
    * the page number last.

    Body boxes carry their column as ``"region"``: ``"col-1"``, ...
    """
    w, h = (612.0, 792.0) if rng.random() < 0.7 else (595.0, 842.0)
    page = PageBuilder(w, h, "headed-columns", seed)
    margin = float(rng.uniform(45, 72))
    left, right = margin, w - margin
    line = float(rng.uniform(10, 13))
    y = float(rng.uniform(36, 56))
    if rng.random() < 0.5:
        page.add(left, y, left + (right - left) * float(rng.uniform(0.3, 0.6)), y + line, "Page-header")
        y += line * 2.5
    inset = (right - left) * float(rng.uniform(0.0, 0.2))
    th = line * 1.8 * float(rng.integers(1, 3))
    page.add(left + inset, y, right - inset, y + th, "Title")
    y += th + line * 0.8
    if rng.random() < 0.4:
        sub = line * float(rng.integers(1, 3))
        page.add(left + inset * 1.5, y, right - inset * 1.5, y + sub, "Text")
        y += sub + line
    y += line
    bottom = h - float(rng.uniform(55, 80))
    columns = 2 if rng.random() < 0.6 else 3
    gutter = float(rng.uniform(14, 28))
    colw = (right - left - gutter * (columns - 1)) / columns
    rows = int(rng.integers(2, 7))
    cuts = np.sort(rng.uniform(0.0, 1.0, rows - 1)) if rows > 1 else np.array([])
    edges = [y] + [y + (bottom - y) * float(c) for c in cuts] + [bottom]
    gap = line * float(rng.uniform(0.8, 1.6))
    for c in range(columns):
        x1 = left + c * (colw + gutter)
        region = f"col-{c + 1}"
        for r in range(rows):
            top = edges[r] + float(rng.uniform(-0.5, 0.5))
            foot = edges[r + 1] - gap + float(rng.uniform(-0.5, 0.5))
            if foot - top < 2 * line:
                continue
            if foot - top > 5 * line and rng.random() < 0.35:
                hh = line * 1.2
                page.add(x1, top, x1 + colw * float(rng.uniform(0.4, 0.9)), top + hh, "Section-header", region)
                top += hh + line * 0.5
            if foot - top > 8 * line and rng.random() < 0.2:
                split = top + (foot - top) * float(rng.uniform(0.3, 0.7))
                page.add(x1, top, x1 + colw, split, "Text", region)
                top = split + line * 0.5
            page.add(x1, top, x1 + colw, foot, "Text", region)
    page.add(w / 2 - 8, h - 40, w / 2 + 8, h - 40 + line, "Page-number")
    return page


def vertical_commentary(rng: np.random.Generator, seed: int) -> PageBuilder:
    """A page of a vertically written book given as its columns of text.

    Columns run top to bottom and follow one another from right to left.
    A column may stop and continue lower down, below a small gap; or, at
    some height, turn into two narrow sub-columns of small commentary side
    by side, after which the large text may go on below them. A heading
    column starts lower than the others. A strip at the head of the page
    holds the running title and the folio.

    Reading order:

    * the columns from right to left, each top to bottom; the part of a
      column below a gap right after the part above it;
    * in a column with commentary: the large text above it, then the right
      sub-column, then the left sub-column, then the large text below them;
    * the running title, then the folio, last.

    Column boxes carry their column as ``"region"``: ``"col-1"`` (the
    rightmost), ``"col-2"``, ...
    """
    w, h = float(rng.uniform(420, 560)), float(rng.uniform(600, 780))
    page = PageBuilder(w, h, "vertical-commentary", seed)
    fl, fr = float(rng.uniform(35, 60)), w - float(rng.uniform(35, 60))
    ft, fb = float(rng.uniform(70, 100)), h - float(rng.uniform(40, 70))
    pitch = float(rng.uniform(22, 36))
    cw = pitch * float(rng.uniform(0.7, 0.85))
    char = cw * 0.95  # a character is about as tall as the column is wide
    slots = int((fr - fl) // pitch)
    for k in range(slots):
        x2 = fr - k * pitch + float(rng.normal(0.0, 0.6))
        x1 = x2 - cw
        region = f"col-{k + 1}"
        kind = rng.choice(["full", "full", "full", "gap", "commentary", "commentary", "heading"])
        top = ft + float(rng.normal(0.0, 0.8))
        if kind == "heading":
            start = top + char * float(rng.integers(2, 4))
            page.add(x1, start, x2, start + char * float(rng.integers(3, 9)), "Section-header", region)
        elif kind == "gap":
            split = top + (fb - top) * float(rng.uniform(0.2, 0.7))
            page.add(x1, top, x2, split, "Text", region)
            below = split + char * float(rng.uniform(0.4, 1.5))
            end = fb if rng.random() < 0.7 else below + (fb - below) * float(rng.uniform(0.3, 0.9))
            page.add(x1, below, x2, end, "Text", region)
        elif kind == "commentary":
            start = top
            if rng.random() < 0.7:
                start = top + (fb - top) * float(rng.uniform(0.1, 0.5))
                page.add(x1, top, x2, start, "Text", region)
                start += char * float(rng.uniform(0.1, 0.4))
            sw = cw * float(rng.uniform(0.4, 0.47))
            resume = rng.random() < 0.3 and fb - start > 12 * char
            limit = start + (fb - start) * float(rng.uniform(0.4, 0.7)) if resume else fb
            right_end = limit if rng.random() < 0.7 else start + (limit - start) * float(rng.uniform(0.4, 1.0))
            left_end = start + (right_end - start) * float(rng.uniform(0.2, 1.0))
            page.add(x2 - sw, start, x2, right_end, "Text", region)
            page.add(x1, start, x1 + sw, left_end, "Text", region)
            if resume:
                page.add(x1, limit + char * 0.3, x2, fb, "Text", region)
        else:
            end = fb if rng.random() < 0.85 else top + (fb - top) * float(rng.uniform(0.2, 0.9))
            page.add(x1, top, x2, end, "Text", region)
    # the strip at the head: the running title, then the folio
    sy = ft - float(rng.uniform(20, 35))
    page.add(w / 2 - float(rng.uniform(40, 90)), sy, w / 2 + float(rng.uniform(40, 90)), sy + 12, "Page-header")
    page.add(fl, sy, fl + float(rng.uniform(12, 24)), sy + 12, "Page-number")
    return page


def separators(rng: np.random.Generator, seed: int) -> PageBuilder:
    """A newspaper page whose columns and articles are divided by printed rules.

    Under the masthead, tiers of articles run across the page; thin
    vertical rules stand in the gutters between articles (the height of the
    tier) and between the columns of an article (below its headline and any
    picture across them); horizontal rules run between the masthead and the
    first tier, between tiers, and between two articles stacked in the same
    columns.

    Reading order:

    * the masthead (title), then the line of page headers, left to right;
    * tiers top to bottom, the articles of a tier left to right, two
      stacked articles the upper first; an article as on a newspaper page:
      headline, picture and caption, then its text column by column;
    * the rules (label ``SeparatorRegion``) are no part of the reading:
      they are ranked after every other box, in the order they are drawn,
      and an evaluation should leave them out of its scores.
    """
    w, h = float(rng.uniform(900, 1200)), float(rng.uniform(1300, 1700))
    page = PageBuilder(w, h, "separators", seed)
    margin = float(rng.uniform(20, 40))
    x0, x_end = margin, w - margin
    top, bottom = float(rng.uniform(20, 50)), h - float(rng.uniform(20, 50))
    ncols = int(rng.integers(5, 9))
    line = float(rng.uniform(7, 10))
    gutter = float(rng.uniform(8, 16))
    colw = (x_end - x0 - gutter * (ncols - 1)) / ncols
    rules: list[tuple[float, float, float, float]] = []

    def hrule(y: float, a: float, b: float) -> None:
        t = float(rng.uniform(0.5, 2.0))
        rules.append((a, y - t / 2, b, y + t / 2))

    def vrule(x: float, a: float, b: float) -> None:
        t = float(rng.uniform(0.5, 1.5))
        rules.append((x - t / 2, a, x + t / 2, b))

    y = top
    mh = line * float(rng.uniform(5, 9))
    page.add(x0 + (x_end - x0) * 0.15, y, x_end - (x_end - x0) * 0.15, y + mh, "Title")
    y += mh + line
    page.add(x0, y, x0 + (x_end - x0) * 0.3, y + line, "Page-header")
    page.add(x_end - (x_end - x0) * 0.2, y, x_end, y + line, "Page-header")
    y += line * 1.8
    hrule(y, x0, x_end)
    y += line
    tiers = int(rng.integers(1, 4))
    cuts = np.sort(rng.uniform(0.25, 0.85, tiers - 1)) if tiers > 1 else np.array([])
    edges = [y] + [y + (bottom - y) * float(c) for c in cuts] + [bottom]
    for t in range(tiers):
        ty1, ty2 = edges[t], edges[t + 1] - line * 1.5
        if t > 0:
            hrule(ty1 - line * 0.75, x0, x_end)
        c = 0
        while c < ncols:
            span = min(ncols - c, int(rng.integers(1, min(ncols, 4) + 1)))
            ax1 = x0 + c * (colw + gutter)
            ax2 = ax1 + span * colw + (span - 1) * gutter
            if c > 0:  # between articles, the height of the tier
                vrule(ax1 - gutter / 2, ty1, ty2)
            if ty2 - ty1 > 60 * line and rng.random() < 0.3:
                mid = ty1 + (ty2 - ty1) * float(rng.uniform(0.35, 0.65))
                parts = [(ty1, mid), (mid + line * 1.5, ty2)]
                hrule(mid + line * 0.75, ax1, ax2)
            else:
                parts = [(ty1, ty2)]
            for ay1, ay2 in parts:
                first = len(page.boxes)
                newspaper_article(rng, page, ax1, ax2, ay1, ay2, span, gutter, line)
                # between an article's columns, below its headline and any picture across them
                across = [b[3] for b in page.boxes[first:] if b[2] - b[0] > colw * 1.05]
                below = max(across, default=ay1 - line * 0.3) + line * 0.3
                for k in range(1, span):
                    vrule(ax1 + k * (colw + gutter) - gutter / 2, below, ay2)
            c += span
    for rule in rules:
        page.add(*rule, "SeparatorRegion")
    return page
