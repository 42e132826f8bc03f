"""Why the automatic ordering misses the "follows" pairs of a forms set.

    python benchmarks/forms_misses.py examples/real-pages/roor-forms.jsonl [--entity] [--top N] [--pages N]

The pairs of a page form a graph rather than chains: a box may have several
boxes annotated as read right after it (a cell of a table is followed both
by the cell to its right and by the one below it), and a box may follow
several. One order reads at most one of a box's followers right after it,
so the share of pairs any order can read is bounded; the bound (the largest
set of pairs with no two sharing their first box or their second, a
matching) is printed beside the share read.

For each annotated pair (a, b), "b is read right after a", that the order
does not read so, while it reads no other follower of a right after a
either (a pair lost to another follower of a is no fault of the order), the
pair is classed by the geometry of b against a (the same row, below in a
column they share, below in another column, above) and by the entities of
a and b, and the box the order read right after a is classed the same way
against a. The counts of the classes over the whole set are printed, most
frequent first, with a few pages of each (their sources), and the pages
with most such misses, so that the largest kinds of miss can be looked at
with ``quorlex draw``.
"""

from __future__ import annotations

import argparse
import json
from collections import Counter, defaultdict
from typing import Any, NamedTuple

import numpy as np
import quorlex
from quorlex_tools.evaluation import page_arrays


def _shared(a1: float, a2: float, b1: float, b2: float) -> float:
    """The length two intervals share (0 for none)."""
    return max(0.0, min(a2, b2) - max(a1, b1))


def relation(a: list[float], b: list[float]) -> str:
    """Where box b stands against box a: 'row-right', 'row-left', 'below-same-col', 'below-other-col-left',
    'below-other-col-right', 'above-same-col', 'above-other-col'."""
    ha, hb = a[3] - a[1], b[3] - b[1]
    if _shared(a[1], a[3], b[1], b[3]) * 2 >= min(ha, hb):
        return "row-right" if (b[0] + b[2]) / 2 > (a[0] + a[2]) / 2 else "row-left"
    below = (b[1] + b[3]) / 2 > (a[1] + a[3]) / 2
    col = _shared(a[0], a[2], b[0], b[2]) > 0
    if below:
        if col:
            return "below-same-col"
        return "below-other-col-left" if b[2] <= a[0] else "below-other-col-right"
    return "above-same-col" if col else "above-other-col"


def readable(pairs: list[tuple[int, int]]) -> int:
    """The most pairs (a, b) that one order can read with b right after a.

    Each box has at most one box right after it and one right before it, so
    that is at most a largest matching of the pairs' first boxes to their
    second ones (augmenting paths; pages hold at most a few hundred pairs).
    Cycles of pairs may keep an order below it, so it is a bound.
    """
    after: dict[int, list[int]] = defaultdict(list)
    for a, b in pairs:
        after[a].append(b)
    matched: dict[int, int] = {}  # second box -> first box

    def augment(a: int, seen: set[int]) -> bool:
        for b in after[a]:
            if b in seen:
                continue
            seen.add(b)
            if b not in matched or augment(matched[b], seen):
                matched[b] = a
                return True
        return False

    return sum(augment(a, set()) for a in list(after))


class Analysis(NamedTuple):
    """What :func:`analyse` finds over a set of pages."""

    by_pair: Counter[str]  # missed pairs by entities and where b stands against a
    by_next: Counter[str]  # missed pairs by what the order read right after a
    examples: dict[str, list[str]]  # a few sources of each class of by_pair
    by_page: Counter[str]  # missed pairs of each page (its source)
    hits: int  # pairs read right after each other
    bound: int  # the most pairs one order could read (see readable)
    total: int  # pairs


def analyse(pages: list[dict[str, Any]], entity: bool) -> Analysis:
    """The missed pairs of the automatic ordering over `pages`, classed (see the module docstring)."""
    by_pair: Counter[str] = Counter()
    by_next: Counter[str] = Counter()
    by_page: Counter[str] = Counter()
    examples: dict[str, list[str]] = defaultdict(list)
    hits = bound = total = 0
    for page in pages:
        boxes, labels, bounds, _ = page_arrays(page, entity)
        order = np.asarray(quorlex.order(boxes, labels, page=bounds, engine="auto"))
        position = np.empty(len(order), dtype=np.int64)
        position[order] = np.arange(len(order))
        index = {bx.get("id", i): i for i, bx in enumerate(page["boxes"])}
        ent = [bx.get("entity", "?") for bx in page["boxes"]]
        pairs = [(index[a_id], index[b_id]) for a_id, b_id in page.get("follows") or []]
        bound += readable(pairs)
        # the boxes after which the order reads one of their followers
        served = {a for a, b in pairs if position[b] == position[a] + 1}
        for a, b in pairs:
            total += 1
            if position[b] == position[a] + 1:
                hits += 1
                continue
            if a in served:
                continue
            by_page[page["source"]] += 1
            rel = relation(boxes[a].tolist(), boxes[b].tolist())
            key = f"{ent[a]}->{ent[b]} {rel}"
            by_pair[key] += 1
            if len(examples[key]) < 4 and page["source"] not in examples[key]:
                examples[key].append(page["source"])
            nxt = int(order[position[a] + 1]) if position[a] + 1 < len(order) else -1
            if nxt < 0:
                by_next[f"{rel} | a read last"] += 1
            else:
                when = "b before a" if position[b] < position[a] else "b later"
                by_next[f"{rel} | read after a: {ent[nxt]} {relation(boxes[a].tolist(), boxes[nxt].tolist())} ({when})"] += 1
    return Analysis(by_pair, by_next, examples, by_page, hits, bound, total)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("path")
    parser.add_argument("--entity", action="store_true", help="label the boxes by their annotated entity")
    parser.add_argument("--top", type=int, default=25, help="classes to print")
    parser.add_argument("--pages", type=int, default=10, help="pages with most misses to print")
    args = parser.parse_args()
    with open(args.path, encoding="utf-8") as f:
        pages = [json.loads(line) for line in f if line.strip()]
    r = analyse(pages, args.entity)
    total = max(r.total, 1)
    print(f"pairs read right after each other: {r.hits}/{r.total} = {r.hits / total:.3f}; "
          f"at most {r.bound} = {r.bound / total:.3f} readable by one order; "
          f"missed with no other follower read instead: {sum(r.by_page.values())}")
    print("\nmissed pairs by entities and where b stands against a:")
    for key, n in r.by_pair.most_common(args.top):
        print(f"  {n:5d}  {key:50s}  e.g. {', '.join(s.split('/')[-1] for s in r.examples[key][:3])}")
    print("\nmissed pairs by what the order read right after a:")
    for key, n in r.by_next.most_common(args.top):
        print(f"  {n:5d}  {key}")
    print("\npages with most missed pairs:")
    for source, n in r.by_page.most_common(args.pages):
        print(f"  {n:5d}  {source.split('/')[-1]}")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
