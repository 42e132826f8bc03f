"""Text in reading order from typeset PDFs: quorlex beside pdfminer.six and pypdfium2.

    python benchmarks/bench_text.py                  # 3 held-out documents per family
    python benchmarks/bench_text.py --documents 6 --families latex-twocol writer

Documents of each family of ``quorlex_tools.typeset`` are typeset anew from
held-out seeds (pdflatex, headless Chromium and LibreOffice must be
installed). Each method turns every page into text:

* quorlex: the boxes the package's PDF reader gives, in the automatic
  ordering's order (``quorlex text`` when the package has it);
* pdfminer.six: ``extract_text`` with the default ``LAParams``;
* pypdfium2: the text page's own order (``get_text_range()``).

Every word of a document stands in one paragraph only, so each word of a
method's text names the block (part of a paragraph on the page) it comes
from; numbers and caption words ("Figure") may repeat and name nothing, and
a block with no naming word (a bare page number) is not counted
(``quorlex_tools.typeset.block_runs``). The blocks in the order their words
come give runs; a block read in two runs was split, a block with no word in
the text was lost. Per page:

* paragraph-order Kendall tau over the page's blocks: a pair is in order
  when all of the first block's runs come before all of the second's; a
  pair with a lost block counts as out of order;
* BLEU-4 of the runs against the true block order, with the brevity
  penalty for lost blocks;
* the share of blocks read whole (one run).

Figures are means over pages; pages per second include reading the PDF.
"""

from __future__ import annotations

import argparse
import logging
import sys
import tempfile
import time
from collections.abc import Callable
from pathlib import Path
from typing import Any

import numpy as np

import quorlex
from quorlex_tools import typeset
from quorlex_tools.evaluation import print_markdown_table
from quorlex_tools.scoring import text_scores as scores
from quorlex_tools.typeset import block_runs as runs_of

PageTexts = Callable[[Path, list[dict[str, Any]]], list[str]]


def _quorlex(pdf: Path, pages: list[dict[str, Any]]) -> list[str]:
    text_fn = getattr(quorlex, "text", None)
    loaded = typeset.read_pages(pdf)  # the package's PDF reader
    if text_fn is not None:
        return [str(text_fn(page)) for page in loaded]
    out = []
    for page in loaded:
        boxes = page["boxes"]
        if not boxes:
            out.append("")
            continue
        arr = np.array([b["bbox"] for b in boxes], dtype=np.float64)
        labels = [str(b.get("label", "Text")) for b in boxes]
        order = quorlex.order(arr, labels, page=(0.0, 0.0, float(page["width"]), float(page["height"])),
                              engine="auto",
                              direction=page.get("direction", "ltr"))
        out.append("\n".join(str(boxes[i].get("text", "")) for i in order))
    return out


def _pdfminer(pdf: Path, pages: list[dict[str, Any]]) -> list[str]:
    from pdfminer.high_level import extract_text
    from pdfminer.layout import LAParams

    return [extract_text(str(pdf), page_numbers=[i], laparams=LAParams()) for i in range(len(pages))]


def _pdfium(pdf: Path, pages: list[dict[str, Any]]) -> list[str]:
    import pypdfium2 as pdfium

    document = pdfium.PdfDocument(str(pdf))
    try:
        return [str(document[i].get_textpage().get_text_range()) for i in range(len(document))]
    finally:
        document.close()


METHODS: dict[str, PageTexts] = {"quorlex (auto)": _quorlex, "pdfminer.six": _pdfminer, "pypdfium2": _pdfium}


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0] if __doc__ else None)
    parser.add_argument("--documents", type=int, default=3, help="held-out documents per family (default 3)")
    parser.add_argument("--seeds", choices=("held-out", "tuning"), default="held-out",
                        help="documents from the held-out seeds (default) or from the tuning seeds")
    parser.add_argument("--families", nargs="+", choices=sorted(typeset.FAMILIES), default=list(typeset.FAMILIES))
    args = parser.parse_args(argv)
    logging.getLogger("pdfminer").setLevel(logging.ERROR)  # fonts without a FontBBox, once per glyph
    seeds = (typeset.HELD_OUT_SEEDS if args.seeds == "held-out" else typeset.TUNING_SEEDS)[:args.documents]
    rows = []
    with tempfile.TemporaryDirectory(prefix="quorlex-bench-text-") as tmp:
        for family in args.families:
            built = [typeset.build(family, seed, Path(tmp)) for seed in seeds]
            for name, method in METHODS.items():
                taus, bleus, wholes = [], [], []
                elapsed = 0.0
                n_pages = 0
                for doc in built:
                    t0 = time.perf_counter()
                    texts = method(doc.pdf, doc.pages)
                    elapsed += time.perf_counter() - t0
                    rtl = doc.document.script in ("arabic", "hebrew")
                    for text, page in zip(texts, doc.pages):
                        runs, n = runs_of(text, page, rtl)
                        tau, bleu, whole = scores(runs, n)
                        taus.append(tau)
                        bleus.append(bleu)
                        wholes.append(whole)
                    n_pages += len(doc.pages)
                rows.append([family, name, f"{np.mean(taus):.3f}", f"{np.mean(bleus):.3f}",
                             f"{100 * np.mean(wholes):.0f}%", f"{n_pages / elapsed:.1f}", str(n_pages)])
            print(f"{family} done", file=sys.stderr)
    head = ["family", "method", "Kendall tau", "BLEU-4", "blocks whole", "pages/s", "pages"]
    print_markdown_table(head, rows)
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
