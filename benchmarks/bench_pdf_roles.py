"""Time of the PDF reader's page furniture search (running heads and feet, page numbers, footnotes).

    python benchmarks/bench_pdf_roles.py                       # TeX Live's documentation, if installed
    python benchmarks/bench_pdf_roles.py a.pdf docs/ --max-pages 500

Prints, for the pages of the PDFs given (directories searched for ``*.pdf``),
how many lines get each role and on how many pages footnotes are found (a
rule that takes a listing's lines or a numbered heading for notes shows here
as more footnote lines; compare before and after a change), the time
``mark_roles`` takes beside the time of reading the pages, then the
time it takes on made-up pages of ever more lines (columns of body text with
footnotes at their feet), where a search that compares every line with every
other shows its square growth.
"""

from __future__ import annotations

import argparse
import copy
import glob
import os
import time
from collections import Counter
from typing import Any

from quorlex.formats import pdf
from quorlex.formats.pdf_roles import mark_roles

Page = tuple[list[dict[str, Any]], float, bool]


def _pdf_files(paths: list[str]) -> list[str]:
    found: list[str] = []
    for path in paths:
        if os.path.isdir(path):
            found += sorted(glob.glob(os.path.join(path, "**", "*.pdf"), recursive=True))
        else:
            found.append(path)
    return found


def _read(files: list[str], max_pages: int) -> tuple[list[Page], float]:
    # The pages' boxes with their lines' labels as the line builder gives them, and the reading time.
    pages: list[Page] = []
    start = time.perf_counter()
    for path in files:
        for entry in pdf.read_pdf(path):
            if isinstance(entry, Exception):
                continue
            page = entry[1]
            boxes = page["boxes"]
            for box in boxes:
                if "text" in box:
                    box["label"] = "TextLine"
            pages.append((boxes, page["height"], page.get("direction") == "rtl"))
            if len(pages) >= max_pages:
                return pages, time.perf_counter() - start
    return pages, time.perf_counter() - start


def _made_up(lines: int) -> Page:
    # Four columns of 10-point lines, each ending in a few 8-point footnotes, on a page tall enough.
    per_column = lines // 4
    height = 14.0 * per_column + 200
    boxes: list[dict[str, Any]] = [{"bbox": [72.0, 30.0, 540.0, 40.0], "label": "TextLine", "text": "A running head"}]
    for column in range(4):
        x = 40.0 + 140 * column
        for k in range(per_column):
            y = 60.0 + 14 * k
            small = k >= per_column - 3
            text = f"{k - per_column + 4} a footnote" if small else f"line {k} of column {column} of the body text"
            boxes.append({"bbox": [x, y, x + 120, y + (8.0 if small else 10.0)], "label": "TextLine", "text": text})
    boxes.append({"bbox": [300.0, height - 30, 310.0, height - 20], "label": "TextLine", "text": "7"})
    for k, box in enumerate(boxes):
        box["id"] = k
    return boxes, height, False


def _counts(pages: list[Page]) -> tuple[Counter[str], int]:
    # The lines of each role over fresh copies of the pages, and the pages with footnotes.
    labels: Counter[str] = Counter()
    with_notes = 0
    for boxes, height, rtl in pages:
        marked = copy.deepcopy(boxes)
        mark_roles(marked, height, rtl=rtl)
        found = Counter(str(b["label"]) for b in marked if "text" in b)
        labels += found
        with_notes += found["Footnote"] > 0
    return labels, with_notes


def _time(pages: list[Page], rounds: int) -> float:
    # Seconds for one pass of mark_roles over fresh copies of the pages (the best of `rounds`).
    best = float("inf")
    for _ in range(rounds):
        copies = [(copy.deepcopy(boxes), height, rtl) for boxes, height, rtl in pages]
        start = time.perf_counter()
        for boxes, height, rtl in copies:
            mark_roles(boxes, height, rtl=rtl)
        best = min(best, time.perf_counter() - start)
    return best


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("paths", nargs="*", default=["/usr/share/doc/texlive-doc"])
    parser.add_argument("--max-pages", type=int, default=3000)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()

    files = _pdf_files(args.paths)
    if files:
        pages, reading = _read(files, args.max_pages)
        lines = sum(sum(1 for b in boxes if "text" in b) for boxes, _, _ in pages)
        labels, with_notes = _counts(pages)
        print("lines by role: " + ", ".join(f"{name} {count}" for name, count in sorted(labels.items()))
              + f"; footnotes on {with_notes} pages")
        search = _time(pages, args.rounds)
        print(f"{len(files)} files, {len(pages)} pages, {lines} lines: reading {reading:.2f} s "
              f"(furniture included), furniture search alone {search:.3f} s "
              f"({1e3 * search / max(len(pages), 1):.3f} ms a page)")
    for n in (100, 400, 1600, 6400):
        page = _made_up(n)
        search = _time([page], args.rounds)
        print(f"made-up page of {n} lines: furniture search {1e3 * search:.2f} ms")


if __name__ == "__main__":
    main()
