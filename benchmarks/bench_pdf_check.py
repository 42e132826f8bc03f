"""The real-PDF check over folders of PDFs, summed per folder: what quorlex's text loses.

    python benchmarks/bench_pdf_check.py                          # TeX Live's documentation
    python benchmarks/bench_pdf_check.py ~/papers ~/slides --worst 10
    python benchmarks/bench_pdf_check.py --max-files 60                # a sample of TeX Live's

For every PDF below each folder given (default: /usr/share/doc/texlive-doc),
``quorlex_tools.pdf_check`` compares quorlex's text of each page with
PDFium's own text extraction (characters lost) and with pdftotext's words
(words glued, words split), and counts the pages not read and the break
hyphens that joining lines removes (apart from the lost characters); no
truth is needed. Prints one row per subfolder of the first level (a TeX package
family, say), the totals, the files that lose the most characters, the
characters lost most often over all files, the glued words by what parts
their pieces in the PDF (``quorlex_tools.pdf_gaps``: "at gap" counts those
where the PDF has a word gap, so that pdftotext's space is right; the others
are spaces pdftotext makes up where the glyphs touch or a subscript
follows), the files with the most of those, and the pages checked per
second (reading with quorlex, PDFium and pdftotext together).
"""

from __future__ import annotations

import argparse
import time
from collections import Counter, defaultdict
from pathlib import Path

from quorlex_tools import pdf_check, pdf_gaps


def _sample(paths: list[str], count: int | None) -> list[str]:
    """``count`` of ``paths`` spread evenly over them (the first included), or all of them."""
    if count is None or count >= len(paths):
        return paths
    return [paths[k * len(paths) // count] for k in range(count)]


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("folders", nargs="*", default=["/usr/share/doc/texlive-doc"])
    parser.add_argument("--worst", type=int, default=10, help="files listed with the most characters lost")
    parser.add_argument("--max-files", type=int, metavar="N",
                        help="check a sample of N files of each folder, spread evenly over its files in name order")
    args = parser.parse_args()
    if args.max_files is not None and args.max_files < 1:
        parser.error(f"--max-files: expected a positive number, got {args.max_files}")

    rows: dict[str, list[pdf_check.FileResult]] = defaultdict(list)
    start = time.perf_counter()
    for folder in args.folders:
        for path in _sample(pdf_check.pdf_files([folder]), args.max_files):
            relative = Path(path).relative_to(folder) if Path(folder).is_dir() else Path(path)
            group = relative.parts[0] if len(relative.parts) > 1 else "."
            rows[f"{folder}/{group}"].append(pdf_check.check_file(path))
    seconds = time.perf_counter() - start

    print(f"{'folder':<48} {'files':>5} {'pages':>7} {'chars':>10} {'lost':>7} {'glued':>6} {'at gap':>6} "
          f"{'split':>6} {'p.lost':>6} {'failed':>6} {'hyph.removed':>12}")
    every = [r for results in rows.values() for r in results]
    for name, results in sorted(rows.items()) + [("total", every)]:
        read = [r for r in results if r.error is None]
        print(f"{name[-48:]:<48} {len(results):>5} {sum(len(r.pages) for r in read):>7} "
              f"{sum(r.chars for r in read):>10} {sum(r.lost for r in read):>7} {sum(r.glued for r in read):>6} "
              f"{sum(r.glued_at_gap for r in read):>6} "
              f"{sum(r.split for r in read):>6} {sum(len(r.pages_lost) for r in read):>6} "
              f"{len(results) - len(read):>6} {sum(r.removed for r in read):>12}")
    chars = sum(r.chars for r in every if r.error is None)
    lost = sum(r.lost for r in every if r.error is None)
    pages = sum(len(r.pages) for r in every)
    print(f"characters kept: {100 * (1 - lost / max(chars, 1)):.3f}%; "
          f"files with nothing lost or glued: {sum(r.clean for r in every)}/{len(every)}; "
          f"{pages / max(seconds, 1e-9):.1f} pages checked per second")
    print("most characters lost:")
    for r in sorted(every, key=lambda r: -r.lost)[:args.worst]:
        print(f"  {r.lost:>7} of {r.chars:>8}  {r.path}")
    lost_chars: Counter[str] = Counter()
    for r in every:
        for p in r.pages:
            lost_chars.update(p.lost)
    classes: Counter[str] = sum((r.glue_classes for r in every), Counter())
    print(f"glued words by what parts them in the PDF: {pdf_check.class_summary(classes)}")
    print("most words glued at a word gap:")
    for r in sorted(every, key=lambda r: -r.glued_at_gap)[:args.worst]:
        if r.glued_at_gap:
            at_gap = Counter({c: n for c, n in r.glue_classes.items() if pdf_gaps.at_word_gap(c)})
            examples = sorted({w for c, w in r.glue_examples_list if c in at_gap})[:5]
            print(f"  {r.glued_at_gap:>7}  {r.path}: {pdf_check.class_summary(at_gap)}; e.g. {', '.join(examples)}")
    print("characters lost most often: " + ", ".join(f"U+{ord(c):04X} {c!r} x{n}"
                                                     for c, n in lost_chars.most_common(15)))


if __name__ == "__main__":
    main()
