"""Reading OCR files: pages per second of each reader, at each level.

    python benchmarks/bench_ocr_read.py                     # 200 pages of 100 blocks
    python benchmarks/bench_ocr_read.py --pages 50 --lines 3 --words 8

Each format in `FORMATS` writes a file of generated pages (``--blocks``
text blocks of ``--lines`` lines of ``--words`` words each, placed at
random on an A4 page at 300 dpi, as OCR output of a newspaper page holds
them) and reads it back with the package's reader, at each level. The
figures are CPU time of this process (``time.process_time``, the best of
``--repeat`` readings), so other work on the machine barely moves them.
"""

from __future__ import annotations

import argparse
import random
import tempfile
import time
from collections.abc import Callable, Iterator
from pathlib import Path
from typing import Any

from quorlex.formats.alto import LEVELS, read_alto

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


Writer = Callable[[Path, int, int, int, int, int], None]
Reader = Callable[[str, str], Iterator[Any]]

#: Each format: its file suffix, how a file of generated pages is written, and its reader.
FORMATS: dict[str, tuple[str, Writer, Reader]] = {
    "ALTO": (".xml", write_alto, read_alto),
}


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--pages", type=int, default=200)
    parser.add_argument("--blocks", type=int, default=100)
    parser.add_argument("--lines", type=int, default=2)
    parser.add_argument("--words", type=int, default=5)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    print(f"{args.pages} pages of {args.blocks} blocks of {args.lines} lines of {args.words} words; "
          "pages per second of CPU time, best of", args.repeat)
    print(f"{'format':<8} {'KB/page':>8} " + " ".join(f"{level:>8}" for level in LEVELS))
    with tempfile.TemporaryDirectory() as directory:
        for name, (suffix, write, read) in FORMATS.items():
            path = Path(directory) / f"pages{suffix}"
            write(path, args.pages, args.blocks, args.lines, args.words, args.seed)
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
            print(f"{name:<8} {size:>8.0f} " + " ".join(f"{rate:>8.0f}" for rate in rates))


if __name__ == "__main__":
    main()
