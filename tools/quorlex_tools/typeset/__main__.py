"""Builds the typeset corpus: ``python -m quorlex_tools.typeset build --seeds held-out --out DIR``.

Writes one JSON Lines file per family (``DIR/<family>.jsonl``, one page a
line) and, with ``--keep-pdf``, the PDFs beside them. Prints what the
attribution kept and left out.
"""

from __future__ import annotations

import argparse
import json
import sys
import tempfile
import time
from pathlib import Path

from . import FAMILIES, HELD_OUT_SEEDS, TUNING_SEEDS, Stats, build


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(prog="python -m quorlex_tools.typeset")
    sub = parser.add_subparsers(dest="command", required=True)
    b = sub.add_parser("build", help="typeset documents and write their pages with the true order")
    b.add_argument("--out", type=Path, required=True, help="folder for <family>.jsonl")
    b.add_argument("--seeds", choices=["tuning", "held-out"], default="held-out")
    b.add_argument("--documents", type=int, default=8, help="documents per family (default 8)")
    b.add_argument("--families", nargs="+", choices=sorted(FAMILIES), default=list(FAMILIES))
    b.add_argument("--keep-pdf", action="store_true", help="keep the PDFs beside the JSON Lines files")
    args = parser.parse_args(argv)

    seeds = (TUNING_SEEDS if args.seeds == "tuning" else HELD_OUT_SEEDS)[:args.documents]
    args.out.mkdir(parents=True, exist_ok=True)
    stats = Stats()
    with tempfile.TemporaryDirectory(prefix="quorlex-typeset-") as tmp:
        work = args.out if args.keep_pdf else Path(tmp)
        for family in args.families:
            t0 = time.perf_counter()
            n_pages = 0
            with open(args.out / f"{family}.jsonl", "w", encoding="utf-8") as out:
                for seed in seeds:
                    built = build(family, seed, work, stats)
                    for page in built.pages:
                        out.write(json.dumps(page, ensure_ascii=False, separators=(",", ":")) + "\n")
                    n_pages += len(built.pages)
            print(f"{family}: {len(seeds)} documents, {n_pages} pages, {time.perf_counter() - t0:.1f} s",
                  file=sys.stderr)
    print(f"boxes kept {stats.kept}, left out {stats.dropped}, holding words of two paragraphs {stats.mixed}; "
          f"paragraphs found on no page: {len(stats.missing)}", file=sys.stderr)
    for m in stats.missing[:20]:
        print(f"  missing: {m}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
