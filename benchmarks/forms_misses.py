"""Why the automatic ordering misses the "follows" pairs of a forms set.

    python benchmarks/forms_misses.py examples/real-pages/roor-forms.jsonl [--entity] [--pages N]

For each annotated pair (a, b), "b is read right after a", that the order
does not read so, the pair is classed by the geometry of b against a (the
same row, below in a column they share, below in another column, above) and
by the entities of a and b, and the box the order read right after a is
classed the same way against a. The counts of the classes over the whole set
are printed, most frequent first, with a few pages of each (their sources),
so that the largest kinds of miss can be looked at with ``quorlex draw``.
"""

from __future__ import annotations

import argparse
import json
from collections import Counter, defaultdict
from typing import Any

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


def analyse(pages: list[dict[str, Any]], entity: bool) -> tuple[Counter[str], Counter[str], dict[str, list[str]], int, int]:
    """Class counts of the missed pairs (by pair, and by what was read after a), examples, hits, total."""
    by_pair: Counter[str] = Counter()
    by_next: Counter[str] = Counter()
    examples: dict[str, list[str]] = defaultdict(list)
    hits = total = 0
    for page in pages:
        boxes, labels, bounds, _ = page_arrays(page, entity)
        order = np.asarray(quorlex.order(boxes, labels, page=bounds, engine="auto"))
        position = np.empty(len(order), dtype=np.int64)
        position[order] = np.arange(len(order))
        index = {bx.get("id", i): i for i, bx in enumerate(page["boxes"])}
        ent = [bx.get("entity", "?") for bx in page["boxes"]]
        for a_id, b_id in page.get("follows") or []:
            a, b = index[a_id], index[b_id]
            total += 1
            if position[b] == position[a] + 1:
                hits += 1
                continue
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
    return by_pair, by_next, examples, hits, total


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("path")
    parser.add_argument("--entity", action="store_true", help="label the boxes by their annotated entity")
    parser.add_argument("--top", type=int, default=25, help="classes to print")
    args = parser.parse_args()
    with open(args.path, encoding="utf-8") as f:
        pages = [json.loads(line) for line in f if line.strip()]
    by_pair, by_next, examples, hits, total = analyse(pages, args.entity)
    print(f"pairs read right after each other: {hits}/{total} = {hits / max(total, 1):.3f}; missed {total - hits}")
    print("\nmissed pairs by entities and where b stands against a:")
    for key, n in by_pair.most_common(args.top):
        print(f"  {n:5d}  {key:50s}  e.g. {', '.join(s.split('/')[-1] for s in examples[key][:3])}")
    print("\nmissed pairs by what the order read right after a:")
    for key, n in by_next.most_common(args.top):
        print(f"  {n:5d}  {key}")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
