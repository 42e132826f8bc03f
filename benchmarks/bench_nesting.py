"""Text lines read freely across the page, or within their regions: how well each reads real pages.

    python benchmarks/bench_nesting.py examples/real-pages/rasam-lines.jsonl examples/real-pages/chiknowpo-lines.jsonl

Each page's lines are labelled ``TextLine`` (as the PAGE-XML reader labels
the lines of running text) and ordered by the ``auto`` engine in the page's
direction, once as they are and once nested within the region each names
(``"nesting": ["region"]``, as ``--within-regions`` reads them). Prints
mean Kendall tau, BLEU-4 and the pages exactly right over the ranked lines,
and the CPU time of the ordering.
"""

from __future__ import annotations

import sys
import time
from pathlib import Path
from typing import Any

import numpy as np

from quorlex._batch import order_page
from quorlex._labels import LABEL_ROLES, normalize_label_name
from quorlex_tools.evaluation import page_arrays, read_pages, scored_ranks
from quorlex_tools.scoring import bleu4, bleu_counts, kendall_tau


def _as_read(page: dict[str, Any], within_regions: bool) -> dict[str, Any]:
    """The page as the PAGE-XML reader gives it at line level: ids by position, running text as TextLine."""
    boxes = []
    for k, box in enumerate(page["boxes"]):
        label = box.get("label", "text")
        if LABEL_ROLES.get(normalize_label_name(label)) == "paragraph":
            label = "TextLine"
        boxes.append({**box, "id": k, "label": label})
    out = {**page, "boxes": boxes}
    if within_regions:
        out["nesting"] = ["region"]
    return out


def main(paths: list[str]) -> None:
    print(f"{'set':18} {'lines':15} {'tau':>6} {'BLEU-4':>7} {'exact':>9} {'CPU s':>6}")
    for name in paths:
        pages = read_pages(Path(name))
        for within_regions in (False, True):
            taus, bleus, exact = [], [], 0
            cpu = 0.0
            for page in pages:
                read = _as_read(page, within_regions)
                start = time.process_time()
                ids = order_page(read, {})
                cpu += time.process_time() - start
                _, labels, _, truth = page_arrays(page)
                ranks = scored_ranks(truth, np.array(ids, dtype=np.int64), labels)
                taus.append(kendall_tau(ranks))
                bleus.append(bleu4(bleu_counts(ranks)))
                exact += bool(np.array_equal(ranks, np.arange(len(ranks))))
            how = "within regions" if within_regions else "free"
            print(f"{Path(name).stem:18} {how:15} {np.mean(taus):6.3f} {np.mean(bleus):7.3f} "
                  f"{exact:4d}/{len(pages):<4d} {cpu:6.2f}")


if __name__ == "__main__":
    main(sys.argv[1:])
