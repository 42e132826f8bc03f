"""Which pages auto reads worse with their printed rules than without them.

    python benchmarks/compare_separators.py examples/real-pages/reichsanzeiger.jsonl
    python benchmarks/compare_separators.py --all examples/real-pages/*.jsonl   # every page that differs
    python benchmarks/compare_separators.py --culprits examples/real-pages/reichsanzeiger.jsonl

Each page is read by ``engine="auto"`` twice, as given and with its
separators left out, and scored both times over the boxes that are no
separators (Kendall tau and BLEU-4, as ``benchmarks/evaluate.py`` scores
them). Prints, per file, the mean figures with and without, how many pages
read better and worse with their rules, and a line per page that reads
worse (``--all``: per page that reads differently): its position in the
file, its source, the number of rules, and both pairs of figures.
``--culprits`` adds, under each page that reads worse, the rules that make
it so: each rule whose removal alone brings the page back to its figures
without rules (its position among the page's boxes and its box), or, where
no one rule does, the number of rules that each alone make the page worse.
"""

from __future__ import annotations

import argparse
from collections.abc import Sequence
from pathlib import Path
from typing import Any

import numpy as np

import quorlex
from quorlex import LABEL_ROLES, normalize_label_name
from quorlex_tools.evaluation import page_arrays, read_pages, scored_ranks, without_separators
from quorlex_tools.scoring import bleu4, bleu_counts, kendall_tau


def _scores(page: dict[str, Any]) -> tuple[float, float]:
    """Tau and BLEU-4 of auto's order of `page`, separators left out of the scores."""
    boxes, labels, bounds, truth = page_arrays(page)
    result = quorlex.order(boxes, labels, page=bounds, engine="auto", direction=page.get("direction", "ltr"))
    seq = scored_ranks(truth, result, labels)
    return kendall_tau(seq), bleu4(bleu_counts(seq))


def _culprits(page: dict[str, Any], bare: tuple[float, float]) -> list[str]:
    """Lines naming the rules of `page` that make it read worse than `bare` (its figures without rules)."""
    # ids kept as the page without its rules keeps them, so that its scores compare
    boxes = [b if "id" in b else {**b, "id": i} for i, b in enumerate(page["boxes"])]
    rules = [k for k, box in enumerate(boxes)
             if LABEL_ROLES.get(normalize_label_name(str(box.get("label", "text")))) == "separator"]
    restoring, alone = [], 0
    for k in rules:
        if _scores({**page, "boxes": boxes[:k] + boxes[k + 1:]}) == bare:
            restoring.append(f"      rule {k} {boxes[k]['bbox']}")
    if restoring:
        return restoring
    for k in rules:
        only = [box for j, box in enumerate(boxes) if j == k or j not in rules]
        a = _scores({**page, "boxes": only})
        alone += a[0] < bare[0] - 1e-12 or a[1] < bare[1] - 1e-12
    return [f"      no one rule; {alone} of {len(rules)} rules each alone make it worse"]


def compare(path: Path, show_all: bool, culprits: bool = False) -> None:
    """Print the figures of the pages of `path` with and without their separators."""
    pages = read_pages(path)
    with_rules, without, better, worse = [], [], 0, 0
    lines = []
    for n, page in enumerate(pages):
        bare = without_separators(page)
        rules = len(page["boxes"]) - len(bare["boxes"])
        a, b = _scores(page), _scores(bare)
        with_rules.append(a)
        without.append(b)
        # worse in either figure, better in either and worse in neither
        lost = a[0] < b[0] - 1e-12 or a[1] < b[1] - 1e-12
        gained = not lost and (a[0] > b[0] + 1e-12 or a[1] > b[1] + 1e-12)
        worse += lost
        better += gained
        if lost or (show_all and gained):
            mark = "worse " if lost else "better"
            lines.append(f"  {mark} page {n:3d} ({rules:3d} rules) with {a[0]:.3f} / {a[1]:.3f}, "
                         f"without {b[0]:.3f} / {b[1]:.3f}  {page.get('source', '')}")
            if lost and culprits:
                lines.extend(_culprits(page, b))
    w, o = np.mean(with_rules, axis=0), np.mean(without, axis=0)
    print(f"{path.name}: {len(pages)} pages; with rules {w[0]:.3f} / {w[1]:.3f}, without {o[0]:.3f} / {o[1]:.3f}; "
          f"{better} better with them, {worse} worse")
    for line in lines:
        print(line)


def main(argv: Sequence[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("files", nargs="+", type=Path, help="page files (JSON or JSON Lines)")
    parser.add_argument("--all", action="store_true", help="list the pages read better as well")
    parser.add_argument("--culprits", action="store_true",
                        help="under each page read worse, the rules that make it so (reads the page once per rule)")
    args = parser.parse_args(argv)
    for path in args.files:
        compare(path, args.all, args.culprits)
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
