"""Per-page scores of the automatic ordering against the plain methods on pages of lines.

    python benchmarks/lines_pages.py examples/real-pages/chiknowpo-lines.jsonl [--worst 20]

Prints, for each page where `auto` reads worse (in tau or BLEU-4) than the
best of the other methods, the page's source and both figures, worst first,
then how many such pages there are. Helps find the kinds of fault of a set:
draw the pages it lists with ``quorlex draw``.
"""

from __future__ import annotations

import argparse
from pathlib import Path

from quorlex_tools.evaluation import ALIASES, METHODS, page_arrays, read_pages, scored_ranks
from quorlex_tools.scoring import bleu4, bleu_counts, kendall_tau


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("path", type=Path)
    parser.add_argument("--others", nargs="*", default=["pdfminer", "density", "reference"])
    parser.add_argument("--worst", type=int, default=30)
    args = parser.parse_args()
    rows = []
    for k, page in enumerate(read_pages(args.path)):
        boxes, labels, bounds, truth = page_arrays(page)
        direction = page.get("direction", "ltr")
        scores = {}
        for name in ["auto", *args.others]:
            result = METHODS[ALIASES.get(name, name)](boxes, labels, bounds, direction)
            seq = scored_ranks(truth, result, labels)
            scores[name] = (kendall_tau(seq), bleu4(bleu_counts(seq)))
        best = max(args.others, key=lambda n: scores[n][1])
        auto = scores["auto"]
        if auto[1] < scores[best][1] - 1e-9 or auto[0] < max(scores[n][0] for n in args.others) - 1e-9:
            rows.append((auto[1] - scores[best][1], k, page["source"], auto, best, scores[best], len(boxes)))
    rows.sort()
    for gap, k, source, auto, best, other, n in rows[:args.worst]:
        print(f"{k:4d} {n:4d} boxes  auto {auto[0]:.3f}/{auto[1]:.3f}  {best} {other[0]:.3f}/{other[1]:.3f}  {source}")
    print(f"{len(rows)} pages where auto reads worse than another method")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
