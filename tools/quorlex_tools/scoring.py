"""How close an order comes to the known one.

Each score takes the sequence of true ranks in the order given: ``truth[order]``.
It reads 0, 1, ..., n-1 when the order is exactly right.
"""

from __future__ import annotations

import math

import numpy as np
import numpy.typing as npt

__all__ = ["bleu4", "bleu_counts", "kendall_tau", "text_scores"]

def kendall_tau(seq: npt.ArrayLike) -> float:
    """Kendall tau between a sequence of true ranks and 0..n-1."""
    s = np.asarray(seq)
    n = len(s)
    if n < 2:
        return 1.0
    inversions = 0
    for i in range(n - 1):
        inversions += int(np.count_nonzero(s[i + 1:] < s[i]))
    return 1.0 - 4.0 * inversions / (n * (n - 1))


def bleu_counts(seq: npt.ArrayLike) -> list[tuple[int, int]]:
    """Matched and total k-grams (k = 1..4) of the order against 0..n-1."""
    s = np.asarray(seq)
    out = []
    for k in range(1, 5):
        total = max(len(s) - k + 1, 0)
        if total == 0:
            out.append((0, 0))
            continue
        ok = np.ones(total, dtype=bool)
        for j in range(1, k):
            ok &= s[j:j + total] == s[:total] + j
        out.append((int(ok.sum()), total))
    return out


def bleu4(counts: list[tuple[int, int]]) -> float:
    """BLEU-4 of one page's order from its k-gram counts (brevity penalty 1).

    Orders k with no k-grams (pages of fewer than k boxes) are left out of
    the geometric mean; an order with no matching k-gram gives 0.
    """
    logs = []
    for m, t in counts:
        if t == 0:
            continue
        if m == 0:
            return 0.0
        logs.append(math.log(m / t))
    return math.exp(sum(logs) / len(logs)) if logs else 1.0


def text_scores(runs: list[int], n: int) -> tuple[float, float, float]:
    """How well a text reads ``n`` blocks, from the true ranks of its runs in the order they come.

    A run is a stretch of the text from one block; a block read in two runs
    was split, one in no run was lost. Returns the Kendall tau over block
    pairs (a pair is in order when all runs of the first come before all
    runs of the second; a pair with a lost block is out of order), BLEU-4
    of the runs against 0..n-1 with the brevity penalty for what is lost,
    and the share of blocks read in exactly one run.
    """
    if n == 0:
        return 1.0, 1.0, 1.0
    first = [math.inf] * n
    last = [-math.inf] * n
    count = [0] * n
    for pos, b in enumerate(runs):
        first[b] = min(first[b], pos)
        last[b] = max(last[b], pos)
        count[b] += 1
    if n == 1:
        tau = 1.0 if count[0] else -1.0
    else:
        good = sum(1 for i in range(n) for j in range(i + 1, n) if count[i] and count[j] and last[i] < first[j])
        tau = 1.0 - 4.0 * (n * (n - 1) // 2 - good) / (n * (n - 1))
    bleu = bleu4(bleu_counts(runs)) * min(1.0, math.exp(1 - n / len(runs))) if runs else 0.0
    whole = sum(c == 1 for c in count) / n
    return tau, bleu, whole
