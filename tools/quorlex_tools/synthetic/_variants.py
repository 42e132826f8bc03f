"""Scan-like degradation and right-to-left / vertical versions of a page."""

from __future__ import annotations

import math

import numpy as np

from ._page import PageBuilder


def scanned(rng: np.random.Generator, page: PageBuilder) -> PageBuilder:
    """The page as a layout detector sees a scan of it.

    Reading order: that of the clean page. Each box is jittered and grown a
    little (neighbours may overlap), the page is skewed by up to 0.8
    degrees, a few boxes are missing (they are simply absent from the
    order) and a few are reported twice: the two reports of a box are read
    one right after the other, the higher one (by centre) first.
    """
    out = PageBuilder(page.width, page.height, "scan-" + page.family, page.seed)
    scale = min(page.width, page.height)
    sigma = scale * float(rng.uniform(0.0005, 0.0025))
    angle = math.radians(float(rng.uniform(-0.8, 0.8)))
    ca, sa = math.cos(angle), math.sin(angle)
    cx, cy = page.width / 2, page.height / 2
    p_missing = float(rng.uniform(0.0, 0.05))
    p_dup = float(rng.uniform(0.0, 0.05))

    def shaken(box: tuple[float, float, float, float]) -> tuple[float, float, float, float]:
        x1, y1, x2, y2 = box
        mx, my = (x1 + x2) / 2 - cx, (y1 + y2) / 2 - cy
        dx = mx * ca - my * sa - mx
        dy = mx * sa + my * ca - my
        j = rng.normal(0.0, sigma, 4)
        grow = rng.uniform(0.0, scale * 0.003, 4)
        return (x1 + dx + j[0] - grow[0], y1 + dy + j[1] - grow[1],
                x2 + dx + j[2] + grow[2], y2 + dy + j[3] + grow[3])

    for box, label in zip(page.boxes, page.labels):
        if rng.random() < p_missing and len(page.boxes) > 2:
            continue
        first = shaken(box)
        if rng.random() < p_dup:
            # the two reports of one box cannot be told apart by what they
            # hold, so the higher one (by centre, then top, then left) reads first
            pair = sorted([first, shaken(box)], key=lambda r: ((r[1] + r[3]) / 2, r[1], r[0]))
            for r in pair:
                out.add(*r, label)
        else:
            out.add(*first, label)
    return out


def right_to_left(page: PageBuilder) -> PageBuilder:
    """The page mirrored left to right: columns and lines run from the right.

    Reading order: that of the page before mirroring.
    """
    out = PageBuilder(page.width, page.height, "rtl-" + page.family, page.seed)
    for (x1, y1, x2, y2), label in zip(page.boxes, page.labels):
        out.add(page.width - x2, y1, page.width - x1, y2, label)
    return out


def vertical(page: PageBuilder) -> PageBuilder:
    """The page in vertical writing: lines top to bottom, columns right to left.

    What ran left to right now runs top to bottom, and what ran top to
    bottom now runs from right to left. Reading order: that of the page
    before turning.
    """
    out = PageBuilder(page.height, page.width, "ttb-" + page.family, page.seed)
    for (x1, y1, x2, y2), label in zip(page.boxes, page.labels):
        out.add(page.height - y2, x1, page.height - y1, x2, label)
    return out
