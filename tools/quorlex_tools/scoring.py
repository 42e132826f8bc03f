"""How close an order comes to the known one.

Each score takes the sequence of true ranks in the order given: ``truth[order]``.
It reads 0, 1, ..., n-1 when the order is exactly right.
"""

from __future__ import annotations

import math

import numpy as np
import numpy.typing as npt

__all__ = ["bleu4", "bleu_counts", "kendall_tau"]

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
