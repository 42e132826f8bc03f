"""Tesseract's own order of the blocks it finds beside quorlex's order of the same blocks, on the typeset corpus.

    python benchmarks/bench_ocr_order.py                  # the corpus: 8 held-out documents per family
    python benchmarks/bench_ocr_order.py --documents 2 --families latex-twocol writer
    python benchmarks/bench_ocr_order.py --cache /tmp/ocr-cache   # keep Tesseract's hOCR; re-score in seconds
    python benchmarks/bench_ocr_order.py --cache /tmp/ocr-cache --worse   # and name the pages quorlex reads worse

Documents of each family of ``quorlex_tools.typeset`` are typeset anew from
the held-out seeds (the committed corpus, ``benchmarks/data/typeset``, is
their first 8; pdflatex, headless Chromium and LibreOffice must be
installed). Every page is rendered at 200 dpi and read by Tesseract 5
(``tesseract IMAGE BASE -l MODEL hocr``, the script's model; one thread),
and its hOCR is read back with ``quorlex.formats.hocr.read_hocr`` at two
levels: blocks (``ocr_carea``) and lines. Orders of the same boxes are
scored:

* Tesseract: the order of the boxes in its hOCR;
* quorlex: the automatic ordering of those boxes (``quorlex.order_pages``)
  as the reader gives them (lines ordered freely, the automatic ordering
  making blocks of them itself), with the page's known writing direction
  (hOCR classes that the label table does not hold read by their roles,
  ``quorlex_tools.ocr.label_map``);
* quorlex, in blocks (lines only): the lines read within Tesseract's
  blocks (``--within-regions``): the blocks ordered, then the lines of each.

Every word of a typeset document stands in one paragraph only, so the
words of a box name the true blocks it holds
(``quorlex_tools.ocr.order_scores``). Per page, over the true blocks that
Tesseract's words name (the same for every order): paragraph-order Kendall
tau and BLEU-4 of the runs of text from one block against the true block
order. Figures are means over pages; "words right" is the share of the
words (ideographs in Chinese and Japanese) of Tesseract's text that are
words of the page, "found" the share of the true blocks (those with a
naming word) that its text names at all. Where few words are right, blocks
are named by chance and the scores say little about the order.
"""

from __future__ import annotations

import argparse
import json
import shutil
import sys
import tempfile
from pathlib import Path
from typing import Any

import numpy as np

import quorlex
from quorlex.formats import LayoutError
from quorlex.formats.hocr import read_hocr
from quorlex_tools import ocr, typeset
from quorlex_tools.evaluation import print_markdown_table
from quorlex_tools.typeset._text import tokens

LEVELS = ("region", "line")

LABEL_MAP = ocr.label_map()
#: Rows of lines read otherwise than the reader gives them (ordered freely).
LINE_NESTINGS = {"quorlex, in blocks": ["region"]}


def quorlex_texts(page: dict[str, Any], direction: str, nesting: list[str] | None = None) -> list[str]:
    """The boxes' texts in quorlex's order; ``nesting``, where given, in place of the page's own
    (``[]``: lines read freely, ``["region"]``: within their blocks)."""
    boxes = page["boxes"]
    if not boxes:
        return []
    page = dict(page, direction=direction)
    if nesting is not None:
        page["nesting"] = nesting
    ids = next(quorlex.order_pages([page], label_map=LABEL_MAP, unknown_labels="text"))
    index = {box["id"]: i for i, box in enumerate(boxes)}
    return [str(boxes[index[i]].get("text", "")) for i in ids]


def document_pages(family: str, seed: int, tmp: Path, cache: Path | None,
                   dpi: int) -> tuple[str, list[tuple[dict[str, Any], Path]]]:
    """A document's script and its true pages, each with Tesseract's hOCR.

    With ``cache``, the pages are read from ``cache`` when a run has left
    them there, and left there otherwise.
    """
    kept = cache / f"{family}-{seed}-{dpi}" if cache is not None else None
    if kept is not None and (kept / "truth.json").is_file():
        saved = json.loads((kept / "truth.json").read_text(encoding="utf-8"))
        return saved["script"], [(page, kept / f"page-{n + 1}.hocr") for n, page in enumerate(saved["pages"])]
    built = typeset.build(family, seed, tmp / family)
    script = built.document.script
    pages = []
    for index, truth in enumerate(built.pages):
        hocr = ocr.ocr_page(built.pdf, index, tmp / "ocr", ocr.MODELS[script], dpi=dpi)["hocr"]
        if kept is not None:
            kept.mkdir(parents=True, exist_ok=True)
            hocr = Path(shutil.copyfile(hocr, kept / f"page-{index + 1}.hocr"))
        pages.append((truth, hocr))
    if kept is not None:  # written last: a run stopped half way leaves no truth, and the document is made again
        (kept / "truth.json").write_text(json.dumps({"script": script, "pages": built.pages}), encoding="utf-8")
    return script, pages


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0] if __doc__ else None)
    parser.add_argument("--documents", type=int, default=8, help="held-out documents per family (default 8)")
    parser.add_argument("--families", nargs="+", choices=sorted(typeset.FAMILIES), default=list(typeset.FAMILIES))
    parser.add_argument("--dpi", type=int, default=200, help="resolution of the page images (default 200)")
    parser.add_argument("--cache", type=Path, help="directory keeping the true pages and Tesseract's hOCR of each "
                        "document, read instead of typesetting and recognising them again")
    parser.add_argument("--worse", action="store_true", help="name on stderr each page and level that quorlex "
                        "reads worse than Tesseract (Kendall tau)")
    args = parser.parse_args(argv)
    if not ocr.available():
        print("bench_ocr_order: tesseract is not installed", file=sys.stderr)
        return 2
    seeds = typeset.HELD_OUT_SEEDS[:args.documents]
    rows = []
    with tempfile.TemporaryDirectory(prefix="quorlex-bench-ocr-") as tmp:
        for family in args.families:
            # level -> method -> (taus, bleus); found and counted blocks per level
            scores: dict[str, dict[str, tuple[list[float], list[float]]]] = {
                level: {"Tesseract": ([], []), "quorlex": ([], [])} for level in LEVELS}
            found = {level: [0, 0] for level in LEVELS}
            right = [0, 0]  # words of the page among Tesseract's, and all of Tesseract's
            pages = 0
            for seed in seeds:
                script, document = document_pages(family, seed, Path(tmp), args.cache, args.dpi)
                rtl = script in ("arabic", "hebrew")
                for truth, hocr in document:
                    pages += 1
                    _, counted = typeset.block_runs("", truth)
                    for level in LEVELS:
                        [entry] = list(read_hocr(hocr, level))
                        if isinstance(entry, LayoutError):
                            raise entry
                        file_order = [str(box.get("text", "")) for box in entry[1]["boxes"]]
                        orders = {"Tesseract": file_order, "quorlex": quorlex_texts(entry[1], truth["direction"])}
                        if level == "line":
                            for method, nesting in LINE_NESTINGS.items():
                                orders[method] = quorlex_texts(entry[1], truth["direction"], nesting)
                        if level == "region":
                            words = {t.lower() for box in truth["boxes"] for t in tokens(str(box.get("text", "")))}
                            read = [t.lower() for t in tokens("\n".join(file_order))]
                            right[0] += sum(t in words for t in read)
                            right[1] += len(read)
                        for method, texts in orders.items():
                            tau, bleu, n_found = ocr.order_scores(texts, truth, rtl)
                            scores[level].setdefault(method, ([], []))
                            scores[level][method][0].append(tau)
                            scores[level][method][1].append(bleu)
                            if args.worse and method != "Tesseract" and tau < scores[level]["Tesseract"][0][-1]:
                                print(f"{hocr} ({truth['source']}) {level}, {method}: tau {tau:.3f} against "
                                      f"Tesseract's {scores[level]['Tesseract'][0][-1]:.3f}", file=sys.stderr)
                        found[level][0] += n_found
                        found[level][1] += counted
            for level in LEVELS:
                share = found[level][0] / max(found[level][1], 1)
                for method, (taus, bleus) in scores[level].items():
                    rows.append([family, "blocks" if level == "region" else "lines", method, f"{np.mean(taus):.3f}",
                                 f"{np.mean(bleus):.3f}", f"{100 * right[0] / max(right[1], 1):.0f}%",
                                 f"{100 * share:.0f}%", str(pages)])
            print(f"{family} done ({pages} pages)", file=sys.stderr)
    head = ["family", "boxes", "order", "Kendall tau", "BLEU-4", "words right", "found", "pages"]
    print_markdown_table(head, rows)
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
