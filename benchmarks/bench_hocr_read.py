"""Pages per second of the hOCR reader, on made-up pages shaped as Tesseract writes them.

    python benchmarks/bench_hocr_read.py                   # 100 blocks a page, 50 pages
    python benchmarks/bench_hocr_read.py --blocks 20 100 400 --pages 20

Each page holds N blocks (``ocr_carea``), each a paragraph of 3 lines of 6
words, in Tesseract 5's XHTML; the same pages are also written as HTML that
is not XML (``<!DOCTYPE html>``, a ``<meta>`` without its end tag), which
the reader reads with ``html.parser``. Prints, for each level and each
kind of file, pages per second on one core (CPU time of reading every page
with ``quorlex.formats.hocr.read_hocr``) and the size of a page.
"""

from __future__ import annotations

import argparse
import tempfile
import time
from pathlib import Path

from quorlex.formats.hocr import read_hocr

_HEAD = ('<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN"\n'
         '    "http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">\n'
         '<html xmlns="http://www.w3.org/1999/xhtml" xml:lang="en" lang="en">\n <head>\n  <title></title>\n'
         '  <meta http-equiv="Content-Type" content="text/html;charset=utf-8"/>\n </head>\n <body>\n')
_HTML_HEAD = '<!DOCTYPE html>\n<html>\n<head>\n<meta charset="utf-8">\n<title></title>\n</head>\n<body>\n'


def page(number: int, blocks: int, lines: int = 3, words: int = 6) -> str:
    """One page of ``blocks`` blocks, as Tesseract writes them."""
    out = [f"  <div class='ocr_page' id='page_{number}' title='image \"p.png\"; bbox 0 0 2550 3300; "
           f"ppageno {number - 1}'>"]
    word = 0
    for b in range(1, blocks + 1):
        top = 20 * b
        box = f"bbox 100 {top} 900 {top + 18}"
        out.append(f"   <div class='ocr_carea' id='block_{number}_{b}' title=\"{box}\">")
        out.append(f"    <p class='ocr_par' id='par_{number}_{b}' lang='eng' title=\"{box}\">")
        for line in range(lines):
            out.append(f"     <span class='ocr_line' id='line_{number}_{b}_{line}' title=\"bbox 100 {top} 900 "
                       f"{top + 6}; baseline 0 -2; x_size 6; x_descenders 1; x_ascenders 2\">")
            for k in range(words):
                word += 1
                x = 100 + 120 * k
                out.append(f"      <span class='ocrx_word' id='word_{number}_{word}' title='bbox {x} {top} "
                           f"{x + 100} {top + 6}; x_wconf 93'>word{word}</span>")
            out.append("     </span>")
        out.append("    </p>\n   </div>")
    out.append("  </div>")
    return "\n".join(out) + "\n"


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0] if __doc__ else None)
    parser.add_argument("--blocks", type=int, nargs="+", default=[100], help="blocks a page (default 100)")
    parser.add_argument("--pages", type=int, default=50, help="pages a file (default 50)")
    args = parser.parse_args(argv)
    rows = []
    with tempfile.TemporaryDirectory(prefix="quorlex-bench-hocr-") as tmp:
        for blocks in args.blocks:
            body = "".join(page(n, blocks) for n in range(1, args.pages + 1)) + " </body>\n</html>\n"
            files = {"XHTML": Path(tmp) / f"{blocks}.hocr", "HTML": Path(tmp) / f"{blocks}.html"}
            files["XHTML"].write_text(_HEAD + body, encoding="utf-8")
            files["HTML"].write_text(_HTML_HEAD + body, encoding="utf-8")
            for kind, path in files.items():
                for level in ("region", "line", "word"):
                    start = time.process_time()
                    n = sum(1 for _ in read_hocr(path, level))
                    elapsed = time.process_time() - start
                    rows.append([str(blocks), kind, level, f"{n / elapsed:.1f}",
                                 f"{path.stat().st_size / args.pages / 1024:.0f} KB"])
    head = ["blocks", "file", "level", "pages/s", "page size"]
    widths = [max(len(r[i]) for r in [head] + rows) for i in range(len(head))]
    print("| " + " | ".join(h.ljust(w) for h, w in zip(head, widths)) + " |")
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print("| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
