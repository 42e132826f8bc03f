"""A plain NumPy model of the automatic ordering, to check the native one against.

It follows the same rules as the C++ code (see ``quorlex._auto``), step by
step, in float64; the tests feed both the same float32-exact boxes.
"""

from __future__ import annotations

import heapq

import numpy as np
import numpy.typing as npt


__all__ = ["order_auto"]

#: share of the narrower width two boxes must share to be in one column
COLUMN_OVERLAP = 0.2
#: a gap across the page this many typical gaps wide splits it into bands
BAND_GAP = 1.5
#: skews (drift of a column's left edge per unit of height) this small are
#: left alone, larger ones than MAX_SKEW are not skew
MIN_SKEW = 0.001
MAX_SKEW = 0.05
#: a gap down the page this many gutters wide parts it (the fold of a spread)
FOLD_GAP = 3.0
#: a running head or foot is at most this share of the page height tall
HEAD_HEIGHT = 0.04
#: and lies within this share of the page height from the top or foot
HEAD_ZONE = 0.12
#: share of a band's boxes that must sit in rows for it to read as a table
ROW_SHARE = 0.6
#: unless this share of them lie on lines of text stacked in columns
LINE_SHARE = 0.65
#: lines of text are read as the blocks they chain into when this share of boxes chain
BLOCK_SHARE = 0.65
#: a side note is at most this fraction of the width of its box
NOTE_RATIO = 2.5
#: pages of more boxes (blocks, after chaining lines) go to the density engine
MAX_RELATION_BOXES = 1500
#: and so do pages with more pairs of boxes sharing x-ranges than this many per box
MAX_OVERLAPS_PER_BOX = 30

_F = npt.NDArray[np.float64]
_I = npt.NDArray[np.int64]


def _row_share(b: _F, page_height: float) -> float:
    """Share of boxes with a neighbour beside them of nearly the same top and bottom.

    Nearly: within a quarter of the lower box's height, and within a
    hundredth of the page's height, so that tall blocks side by side (columns)
    do not count as rows of cells.
    """
    if len(b) < 4:
        return 0.0
    h = b[:, 3] - b[:, 1]
    tol = np.minimum(0.25 * np.minimum(h[:, None], h[None, :]), 0.01 * page_height)
    same = ((np.abs(b[:, None, 1] - b[None, :, 1]) <= tol)
            & (np.abs(b[:, None, 3] - b[None, :, 3]) <= tol)
            & ((b[:, None, 2] <= b[None, :, 0]) | (b[None, :, 2] <= b[:, None, 0])))
    return float(np.mean(same.any(axis=1)))


def _line_share(b: _F) -> float:
    """Share of boxes that are lines of text with the next line right below them.

    A line of text is at least eight times as wide as tall; the next line is
    a box below sharing more than 80% of the wider one's width and starting
    within half this box's height under it (or up to a quarter of it
    inside). Lines of text in side-by-side columns line up across the
    gutter as cells of a row do.
    """
    if len(b) == 0:
        return 0.0
    w = b[:, 2] - b[:, 0]
    h = b[:, 3] - b[:, 1]
    return float(np.mean(_line_below(b).any(axis=1) & (w >= 8.0 * h)))


def _line_below(b: _F) -> npt.NDArray[np.bool_]:
    """Whether box j lies where the next line of box i would: [i, j].

    Sharing more than 80% of the wider one's width and starting within half
    box i's height under it, or up to a quarter of it inside; never itself.
    """
    w = b[:, 2] - b[:, 0]
    h = b[:, 3] - b[:, 1]
    shared = np.minimum(b[:, None, 2], b[None, :, 2]) - np.maximum(b[:, None, 0], b[None, :, 0])
    gap = b[None, :, 1] - b[:, None, 3]
    below = ((shared > 0.8 * np.maximum(w[:, None], w[None, :]))
             & (gap >= -0.25 * h[:, None]) & (gap <= 0.5 * h[:, None]))
    np.fill_diagonal(below, False)
    return below


def _rows(b: _F) -> _I:
    """Row-major order: rows chained by centres less than half a median height apart."""
    yc = (b[:, 1] + b[:, 3]) / 2
    h = float(np.median(b[:, 3] - b[:, 1]))
    ys = np.argsort(yc, kind="stable")
    row = np.zeros(len(b), dtype=np.int64)
    step = np.diff(yc[ys]) > 0.5 * h
    row[ys] = np.concatenate([[0], np.cumsum(step)])
    out = np.lexsort((b[:, 0], row)).astype(np.int64)
    # two reports of one box (each covering most of the other) read the
    # higher one first, as in columns
    for k in range(len(out) - 1):
        p, q = out[k], out[k + 1]
        if _same_box(b[p], b[q]) and yc[q] < yc[p]:
            out[k], out[k + 1] = q, p
    return out


def _same_box(p: _F, q: _F) -> bool:
    """Whether the boxes overlap by at least 80% of the smaller one's area."""
    w = min(p[2], q[2]) - max(p[0], q[0])
    h = min(p[3], q[3]) - max(p[1], q[1])
    smaller = min((p[2] - p[0]) * (p[3] - p[1]), (q[2] - q[0]) * (q[3] - q[1]))
    return bool(w > 0 and h > 0 and w * h >= 0.8 * smaller)


def _columns(b: _F) -> _I:
    """Order by the column relations of the module docstring (step 6)."""
    m = len(b)
    x1, y1, x2, y2 = b.T
    w = x2 - x1
    xc = (x1 + x2) / 2
    yc = (y1 + y2) / 2
    shared = np.minimum(x2[:, None], x2[None, :]) - np.maximum(x1[:, None], x1[None, :])
    xover = shared > COLUMN_OVERLAP * np.minimum(w[:, None], w[None, :])
    np.fill_diagonal(xover, False)
    before = xover & (yc[:, None] < yc[None, :])
    ai, bi = np.nonzero(~xover & (xc[:, None] < xc[None, :]))
    lo = np.minimum(yc[ai], yc[bi])
    hi = np.maximum(yc[ai], yc[bi])
    blocked = np.zeros(len(ai), dtype=bool)
    chunk = max(1, 2_000_000 // max(m, 1))
    for s in range(0, len(ai), chunk):
        a, c = ai[s:s + chunk], bi[s:s + chunk]
        between = (yc[None, :] > lo[s:s + chunk, None]) & (yc[None, :] < hi[s:s + chunk, None])
        blocked[s:s + chunk] = np.any(between & xover[a] & xover[c], axis=1)
    before[ai[~blocked], bi[~blocked]] = True
    indeg = before.sum(axis=0)
    free: list[tuple[float, float, int]] = [(float(y1[i]), float(x1[i]), i) for i in range(m) if indeg[i] == 0]
    heapq.heapify(free)
    done = np.zeros(m, dtype=bool)
    out: list[int] = []
    while len(out) < m:
        if not free:
            rest = np.flatnonzero(~done)
            i = int(rest[np.lexsort((rest, x1[rest], y1[rest], indeg[rest]))[0]])
            indeg[i] = 0
            free.append((float(y1[i]), float(x1[i]), i))
        _, _, i = heapq.heappop(free)
        if done[i]:
            continue
        done[i] = True
        out.append(int(i))
        for j in np.flatnonzero(before[i] & ~done):
            indeg[j] -= 1
            if indeg[j] == 0:
                heapq.heappush(free, (float(y1[j]), float(x1[j]), int(j)))
    return np.array(out, dtype=np.int64)


def _typical_gap(b: _F) -> float:
    """Median gap between a box and the nearest box below that shares its x-range."""
    x1, y1, x2, y2 = b.T
    shared = np.minimum(x2[:, None], x2[None, :]) - np.maximum(x1[:, None], x1[None, :]) > 0
    gap = y1[None, :] - y2[:, None]
    # a box below that overlaps a little (a detector's loose box) counts as
    # no gap; one that starts above the middle of this box is not below it
    below = y1[None, :] - (y1 + y2)[:, None] / 2 > 0
    gap = np.where(shared & below, np.maximum(gap, 0.0), np.inf)
    np.fill_diagonal(gap, np.inf)
    nearest = gap.min(axis=1)
    nearest = nearest[np.isfinite(nearest)]
    return float(np.median(nearest)) if len(nearest) else 0.0


def _bands(b: _F, page: tuple[float, float, float, float]) -> list[_I]:
    """Indices of the bands of step 4, top to bottom."""
    if len(b) < 2:
        return [np.arange(len(b), dtype=np.int64)]
    wide = BAND_GAP * _typical_gap(b)
    o = np.argsort(b[:, 1], kind="stable")
    bottom = np.maximum.accumulate(b[o, 3])
    gap = b[o[1:], 1] - bottom[:-1]
    cut = (gap > wide) & (gap > 0)
    # running heads and feet: a thin strip at the top or foot of the page
    # that a gap across the page separates from the rest
    top_of = np.minimum.accumulate(b[o[::-1], 1])[::-1]
    ph = page[3] - page[1]
    head = (gap > 0) & (bottom[:-1] - b[o[0], 1] <= HEAD_HEIGHT * ph) \
        & (bottom[:-1] <= page[1] + HEAD_ZONE * ph)
    foot = (gap > 0) & (bottom[-1] - top_of[1:] <= HEAD_HEIGHT * ph) \
        & (top_of[1:] >= page[3] - HEAD_ZONE * ph)
    # only the strip next to the page's edge: the first head cut, the last foot cut
    head[np.argmax(head) + 1:] = False
    if foot.any():
        foot[: len(foot) - 1 - int(np.argmax(foot[::-1]))] = False
    starts = np.flatnonzero(cut | head | foot) + 1
    return [part.astype(np.int64) for part in np.split(o, starts)]


def _typical_gutter(b: _F) -> float:
    """Median gap between a box and the nearest box to its right that shares its y-range."""
    x1, y1, x2, y2 = b.T
    shared = np.minimum(y2[:, None], y2[None, :]) - np.maximum(y1[:, None], y1[None, :]) > 0
    gap = x1[None, :] - x2[:, None]
    gap = np.where(shared & (gap >= 0), gap, np.inf)
    np.fill_diagonal(gap, np.inf)
    nearest = gap.min(axis=1)
    nearest = nearest[np.isfinite(nearest)]
    return float(np.median(nearest)) if len(nearest) else 0.0


def _folds(b: _F) -> list[_I]:
    """Parts of the page between vertical gaps far wider than its gutters, left to right."""
    if len(b) < 2:
        return [np.arange(len(b), dtype=np.int64)]
    wide = FOLD_GAP * _typical_gutter(b)
    o = np.argsort(b[:, 0], kind="stable")
    right = np.maximum.accumulate(b[o, 2])
    gap = b[o[1:], 0] - right[:-1]
    starts = np.flatnonzero((gap > wide) & (gap > 0)) + 1
    return [part.astype(np.int64) for part in np.split(o, starts)]


def _weighted_median(values: _F, weights: _F) -> float:
    """The value at which the running sum of weights, in order of value, reaches half the total.

    Both sums are taken one weight after another: the running sum in order
    of value (ties in the order given), the total in the order given.
    """
    o = np.argsort(values, kind="stable")
    running = np.cumsum(weights[o])
    total = float(np.cumsum(weights)[-1])
    return float(values[o][min(int(np.searchsorted(running, 0.5 * total)), len(o) - 1)])


def _deskewed(b: _F, page_height: float) -> _F:
    """The boxes turned back by the page's skew, each keeping its size.

    The skew is read from edges that line up on an upright page. Boxes
    stacked in one column (each with the nearest box below it that shares
    most of its width) give the drift of their left and of their right
    edges per unit of height. Cells of one row (each box with the nearest
    box to its right sharing some of its height, when their centres lie
    within half the lower box's height and a hundredth of the page's height,
    and their heights differ by at most a quarter) give the drift of their
    centres per unit of width, which a skew makes the opposite of the
    column drift. The skew is the median of all drifts, each weighted by
    the distance it is measured over.
    """
    if len(b) < 3:
        return b
    m = len(b)
    at = np.arange(m)
    x1, y1, x2, y2 = b.T
    w = x2 - x1
    h = y2 - y1
    xc = (x1 + x2) / 2
    yc = (y1 + y2) / 2
    shared = np.minimum(x2[:, None], x2[None, :]) - np.maximum(x1[:, None], x1[None, :])
    stacked = shared > 0.8 * np.maximum(w[:, None], w[None, :])
    dy = yc[None, :] - yc[:, None]
    below = np.where(stacked & (y1[None, :] >= y2[:, None] - 0.5 * h[:, None]) & (dy > 0), dy, np.inf)
    np.fill_diagonal(below, np.inf)
    nearest = below.argmin(axis=1)
    ok = np.isfinite(below[at, nearest])
    down = dy[ok, nearest[ok]]
    # rows: the nearest box to the right (by the gap between them) that
    # shares some of this box's height
    vshare = np.minimum(y2[:, None], y2[None, :]) - np.maximum(y1[:, None], y1[None, :]) > 0
    gap = x1[None, :] - x2[:, None]
    right = np.where(vshare & (gap >= 0), gap, np.inf)
    np.fill_diagonal(right, np.inf)
    beside = right.argmin(axis=1)
    across = xc[beside] - xc
    in_row = (np.isfinite(right[at, beside]) & (across > 0)
              & (np.abs(yc - yc[beside]) <= np.minimum(0.5 * np.minimum(h, h[beside]), 0.01 * page_height))
              & (np.abs(h - h[beside]) <= 0.25 * np.maximum(h, h[beside])))
    values = np.concatenate([(x1[nearest[ok]] - x1[ok]) / down, (x2[nearest[ok]] - x2[ok]) / down,
                             -(yc[beside[in_row]] - yc[in_row]) / across[in_row]])
    weights = np.concatenate([down, down, across[in_row]])
    if len(values) < 2:
        return b
    slope = _weighted_median(values, weights)
    if not abs(slope) > MIN_SKEW or abs(slope) > MAX_SKEW:
        return b
    cx, cy = float(np.mean(xc)), float(np.mean(yc))
    shift_x = -slope * (yc - cy)
    shift_y = slope * (xc - cx)
    turned: _F = b + np.column_stack([shift_x, shift_y, shift_x, shift_y])
    return turned


def _side_notes(b: _F) -> dict[int, int]:
    """Map each side note (step 2) to the box it stands beside."""
    x1, y1, x2, y2 = b.T
    w = x2 - x1
    h = y2 - y1
    anchor: dict[int, int] = {}
    for a in range(len(b)):
        if not (w[a] > 0 and h[a] > 0):
            continue
        vo = (np.minimum(y2, y2[a]) - np.maximum(y1, y1[a])) > 0
        within = (w >= NOTE_RATIO * w[a]) & (y1[a] >= y1 - 0.1 * h) & (y2[a] <= y2 + 0.1 * h) & vo
        within[a] = False
        if not within.any():
            continue
        xo = (np.minimum(x2, x2[a]) - np.maximum(x1, x1[a])) > 0
        for beside, outer in (((x2[a] <= x1), (x2 <= x1[a])), ((x1[a] >= x2), (x1 >= x2[a]))):
            cand = np.flatnonzero(within & beside)
            if len(cand) == 0 or np.any(vo & outer):
                continue
            share = np.minimum(y2[cand], y2[a]) - np.maximum(y1[cand], y1[a])
            k = int(cand[np.argmax(share)])
            gap = x1[k] - x2[a] if x2[a] <= x1[k] else x1[a] - x2[k]
            if gap > w[a]:
                continue  # too far from the box to stand beside it
            lo, hi = min(x2[a], x2[k]), max(x1[a], x1[k])
            if np.any(vo & (x2 > lo) & (x1 < hi) & (np.arange(len(b)) != a)
                      & (np.arange(len(b)) != k)):
                continue  # another box stands between them
            if np.any(xo & (NOTE_RATIO * w > w[k])):
                continue  # shares its x-range with wider boxes: not a margin
            anchor[a] = k
            break
    # a note beside a note is not one: it is read where it stands
    return {a: k for a, k in anchor.items() if k not in anchor}


def _text_blocks(b: _F) -> list[list[int]] | None:
    """Lines of text chained into blocks (step 1), each top line first; None if too few chain.

    Chains come in the order of their top lines, boxes not chained as
    chains of one.
    """
    m = len(b)
    w = b[:, 2] - b[:, 0]
    h = b[:, 3] - b[:, 1]
    line = (h > 0) & (w >= 8.0 * h)
    gap = b[None, :, 1] - b[:, None, 3]
    next_line = (line[:, None] & line[None, :] & _line_below(b)
                 & (np.abs(h[:, None] - h[None, :]) <= 0.25 * np.maximum(h[:, None], h[None, :])))
    g = np.where(next_line, gap, np.inf)
    # the nearest by gap, at equal gaps the box given first (argmin's pick)
    nearest_below = np.where(next_line.any(axis=1), g.argmin(axis=1), -1)
    nearest_above = np.where(next_line.any(axis=0), g.argmin(axis=0), -1)
    link = [int(j) if j >= 0 and nearest_above[j] == i else -1 for i, j in enumerate(nearest_below)]
    chained = {i for i, j in enumerate(link) if j >= 0} | {j for j in link if j >= 0}
    if m == 0 or len(chained) / m < BLOCK_SHARE:
        return None
    has_prev = {j for j in link if j >= 0}
    blocks = []
    for i in range(m):
        if i in has_prev:
            continue
        chain = [i]
        while link[chain[-1]] >= 0:
            chain.append(link[chain[-1]])
        blocks.append(chain)
    return blocks


def _overlapping_pairs(b: _F) -> int:
    """Pairs of boxes whose x-ranges share a stretch of positive length."""
    x1 = np.minimum(b[:, 0], b[:, 2])
    x2 = np.maximum(b[:, 0], b[:, 2])
    shared = np.minimum(x2[:, None], x2[None, :]) - np.maximum(x1[:, None], x1[None, :]) > 0
    return int(np.count_nonzero(np.triu(shared, 1)))


def _density(boxes: _F) -> _I:
    from quorlex import _native

    out = np.empty(len(boxes), dtype=np.int64)
    written = _native.order_density(np.ascontiguousarray(boxes), out)
    return out[:written]


def order_auto(boxes: _F, page: tuple[float, float, float, float]) -> _I:
    """Reading order of ``boxes`` (float64, shape (n, 4), x1 y1 x2 y2).

    Parameters
    ----------
    boxes : ndarray of shape (n, 4)
        Box corners, y growing downward, read left to right.
    page : tuple of 4 floats
        Page bounds: its height sets how closely cells of a row line up,
        and pages of many boxes are handed to the density engine with it.

    Returns
    -------
    ndarray of int64
        Every index of ``boxes`` once, in reading order.
    """
    finite = np.all(np.isfinite(boxes), axis=1)
    idx = np.flatnonzero(finite)
    raw = boxes[idx]
    # corners in either order: x1 <= x2 and y1 <= y2 from here on
    b = np.column_stack([np.minimum(raw[:, 0], raw[:, 2]), np.minimum(raw[:, 1], raw[:, 3]),
                         np.maximum(raw[:, 0], raw[:, 2]), np.maximum(raw[:, 1], raw[:, 3])])
    blocks = _text_blocks(b) if len(b) > 1 else None
    if blocks is not None:
        b = np.array([[b[c, 0].min(), b[c, 1].min(), b[c, 2].max(), b[c, 3].max()] for c in blocks])
    if len(b) > MAX_RELATION_BOXES or _overlapping_pairs(b) > MAX_OVERLAPS_PER_BOX * len(b):
        inner = _density(raw)
        return np.concatenate([idx[inner], np.flatnonzero(~finite)]).astype(np.int64)
    b = _deskewed(b, page[3] - page[1])
    anchor = _side_notes(b) if len(b) > 1 else {}
    main = np.array([i for i in range(len(b)) if i not in anchor], dtype=np.int64)
    out: list[int] = []
    for part in _folds(b[main]):
        part_idx = main[part]
        for band in _bands(b[part_idx], page):
            sub = part_idx[band]
            tabular = _row_share(b[sub], page[3] - page[1]) >= ROW_SHARE and _line_share(b[sub]) < LINE_SHARE
            local = _rows(b[sub]) if tabular else _columns(b[sub])
            out.extend(sub[local].tolist())
    for a in sorted(anchor, key=lambda a: (b[a, 1], a)):
        k = anchor[a]
        pos = out.index(k) + 1
        while pos < len(out) and anchor.get(out[pos]) == k:
            pos += 1
        out.insert(pos, a)
    if blocks is not None:
        out = [i for k in out for i in blocks[k]]
    result = np.concatenate([idx[np.array(out, dtype=np.int64)], np.flatnonzero(~finite)])
    return result.astype(np.int64)
