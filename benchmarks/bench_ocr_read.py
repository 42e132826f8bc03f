"""Reading OCR files: pages per second of each reader, at each level.

    python benchmarks/bench_ocr_read.py                     # 200 pages of 100 blocks of 2 lines of 5 words
    python benchmarks/bench_ocr_read.py --pages 50 --lines 3 --words 6   # Tesseract's blocks, 243 KB of hOCR
    python benchmarks/bench_ocr_read.py --blocks 20 100 400 --pages 20

Each format in `FORMATS` writes a file of generated pages (``--blocks``
text blocks of ``--lines`` lines of ``--words`` words each, placed at
random on an A4 page at 300 dpi, as OCR output of a newspaper page holds
them) and reads it back with the package's reader, at each level: ALTO 4
in Tesseract's shape; hOCR as Tesseract 5 writes it (XHTML: each block an
``ocr_carea`` holding one ``ocr_par`` of ``ocr_line``s of ``ocrx_word``s),
whose pages are read from their markup around which expat reads the
document; the same pages as HTML that is not XML (``<!DOCTYPE html>``, a
``<meta>`` without its end tag), around which ``html.parser`` reads; and
those HTML pages as another producer might write them (class attributes in
double quotes), which no page shape matches, read element by element with
``html.parser``. The
figures are CPU time of this process (``time.process_time``, the best of
``--repeat`` readings), so other work on the machine barely moves them.
"""

from __future__ import annotations

import argparse
import random
import re
import tempfile
import time
from collections.abc import Callable, Iterator
from pathlib import Path
from typing import Any

from quorlex.formats.alto import LEVELS, read_alto
from quorlex.formats.hocr import read_hocr

#: Page size in pixels (A4 at 300 dpi).
WIDTH, HEIGHT = 2480, 3508


def _alto_page(rng: random.Random, number: int, blocks: int, lines: int, words: int) -> str:
    out = [f'<Page ID="p{number}" PHYSICAL_IMG_NR="{number}" WIDTH="{WIDTH}" HEIGHT="{HEIGHT}">\n'
           f'<PrintSpace HPOS="0" VPOS="0" WIDTH="{WIDTH}" HEIGHT="{HEIGHT}">\n']
    for b in range(blocks):
        x, y = rng.randrange(0, WIDTH - 420), rng.randrange(0, HEIGHT - 40 * lines)
        out.append(f'<TextBlock ID="p{number}_b{b}" HPOS="{x}" VPOS="{y}" WIDTH="420" HEIGHT="{40 * lines}">\n')
        for k in range(lines):
            top = y + 40 * k
            out.append(f'<TextLine ID="p{number}_b{b}_l{k}" HPOS="{x}" VPOS="{top}" WIDTH="420" HEIGHT="36">\n')
            for w in range(words):
                if w:
                    out.append(f'<SP WIDTH="10" VPOS="{top}" HPOS="{x + 70 * w - 10}"/>\n')
                out.append(f'<String ID="p{number}_b{b}_l{k}_w{w}" HPOS="{x + 70 * w}" VPOS="{top}" WIDTH="60" '
                           f'HEIGHT="36" WC="0.96" CONTENT="word{w}"/>\n')
            out.append("</TextLine>\n")
        out.append("</TextBlock>\n")
    out.append("</PrintSpace>\n</Page>\n")
    return "".join(out)


def write_alto(path: Path, pages: int, blocks: int, lines: int, words: int, seed: int) -> None:
    """An ALTO 4 file of ``pages`` generated pages."""
    rng = random.Random(seed)
    with open(path, "w", encoding="utf-8") as file:
        file.write('<?xml version="1.0" encoding="UTF-8"?>\n<alto xmlns="http://www.loc.gov/standards/alto/ns-v4#">\n'
                   "<Description><MeasurementUnit>pixel</MeasurementUnit></Description>\n<Layout>\n")
        for number in range(1, pages + 1):
            file.write(_alto_page(rng, number, blocks, lines, words))
        file.write("</Layout>\n</alto>\n")


def _hocr_page(rng: random.Random, number: int, blocks: int, lines: int, words: int) -> str:
    out = [f"  <div class='ocr_page' id='page_{number}' title='image \"p.png\"; bbox 0 0 {WIDTH} {HEIGHT}; "
           f"ppageno {number - 1}'>\n"]
    for b in range(blocks):
        x, y = rng.randrange(0, WIDTH - 420), rng.randrange(0, HEIGHT - 40 * lines)
        box = f"bbox {x} {y} {x + 420} {y + 40 * lines}"
        out.append(f"   <div class='ocr_carea' id='block_{number}_{b}' title=\"{box}\">\n"
                   f"    <p class='ocr_par' id='par_{number}_{b}' lang='eng' title=\"{box}\">\n")
        for k in range(lines):
            top = y + 40 * k
            out.append(f"     <span class='ocr_line' id='line_{number}_{b}_{k}' title=\"bbox {x} {top} {x + 420} "
                       f"{top + 36}; baseline 0 -8; x_size 36; x_descenders 8; x_ascenders 9\">\n")
            for w in range(words):
                left = x + 70 * w
                out.append(f"      <span class='ocrx_word' id='word_{number}_{b}_{k}_{w}' title='bbox {left} {top} "
                           f"{left + 60} {top + 36}; x_wconf 96'>word{w}</span>\n")
            out.append("     </span>\n")
        out.append("    </p>\n   </div>\n")
    out.append("  </div>\n")
    return "".join(out)


_XHTML_HEAD = ('<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN"\n'
               '    "http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">\n'
               '<html xmlns="http://www.w3.org/1999/xhtml" xml:lang="en" lang="en">\n <head>\n  <title></title>\n'
               '  <meta http-equiv="Content-Type" content="text/html;charset=utf-8"/>\n </head>\n <body>\n')
_HTML_HEAD = '<!DOCTYPE html>\n<html>\n<head>\n<meta charset="utf-8">\n<title></title>\n</head>\n<body>\n'


def _hocr_writer(head: str, other_producer: bool = False) -> Writer:
    def write(path: Path, pages: int, blocks: int, lines: int, words: int, seed: int) -> None:
        rng = random.Random(seed)
        with open(path, "w", encoding="utf-8") as file:
            file.write(head)
            for number in range(1, pages + 1):
                page = _hocr_page(rng, number, blocks, lines, words)
                file.write(re.sub(r"class='(\w+)'", r'class="\1"', page) if other_producer else page)
            file.write(" </body>\n</html>\n")
    return write


Writer = Callable[[Path, int, int, int, int, int], None]
Reader = Callable[[str, str], Iterator[Any]]

#: Each format: its file suffix, how a file of generated pages is written, and its reader.
FORMATS: dict[str, tuple[str, Writer, Reader]] = {
    "ALTO": (".xml", write_alto, read_alto),
    "hOCR": (".hocr", _hocr_writer(_XHTML_HEAD), read_hocr),
    "hOCR HTML": (".html", _hocr_writer(_HTML_HEAD), read_hocr),
    "hOCR other": (".html", _hocr_writer(_HTML_HEAD, other_producer=True), read_hocr),
}


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--pages", type=int, default=200)
    parser.add_argument("--blocks", type=int, nargs="+", default=[100])
    parser.add_argument("--lines", type=int, default=2)
    parser.add_argument("--words", type=int, default=5)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--formats", nargs="+", choices=list(FORMATS), default=list(FORMATS))
    args = parser.parse_args()
    print(f"{args.pages} pages of {' / '.join(map(str, args.blocks))} blocks of {args.lines} lines of {args.words} "
          f"words; pages per second of CPU time, best of {args.repeat}")
    print(f"{'format':<10} {'blocks':>6} {'KB/page':>8} " + " ".join(f"{level:>8}" for level in LEVELS))
    with tempfile.TemporaryDirectory() as directory:
        for blocks in args.blocks:
            for name in args.formats:
                suffix, write, read = FORMATS[name]
                path = Path(directory) / f"pages{suffix}"
                write(path, args.pages, blocks, args.lines, args.words, args.seed)
                rates = []
                for level in LEVELS:
                    best = float("inf")
                    for _ in range(args.repeat):
                        start = time.process_time()
                        count = sum(1 for entry in read(str(path), level) if isinstance(entry, tuple))
                        best = min(best, time.process_time() - start)
                    assert count == args.pages, f"{name}: {count} pages read of {args.pages}"
                    rates.append(args.pages / best)
                size = path.stat().st_size / args.pages / 1024
                print(f"{name:<10} {blocks:>6} {size:>8.0f} " + " ".join(f"{rate:>8.0f}" for rate in rates))


if __name__ == "__main__":
    main()
