"""Time of `quorlex draw` on pages of 100 to 100,000 boxes, SVG and PNG.

Generates one quorlex JSON page per size (text lines in columns on a
612 x 792 page, labels mixed) and prints for each size and format:

- the wall and CPU seconds of the whole command, start-up included (best
  of --repeat runs), the size of the file and, for a PNG, of the picture in
  pixels (which the time of painting and compressing follows); pages over
  the default box limit are drawn with
  ``--max-boxes`` raised, and the time the default limit takes to refuse
  them is printed too;
- how the time splits in one process: ordering, laying the picture out
  (badge placement), and painting it (SVG: writing the text; PNG: painting
  with cairo and writing the PNG), and, with --cairosvg, rendering the
  SVG with CairoSVG instead, the way PNGs were made before.

With --python PATH the commands run another installation's quorlex (an
older one, for figures before a change; it may lack ``--max-boxes``, in
which case pages over the limit are drawn without it); the split, timed
in this process, is then left out.

With --pdf FILE (by default btxdoc.pdf of TeX Live's documentation, where
installed) it also times drawing page 2 of that PDF with and without the
rendered page under the boxes.

Timings on a shared machine are noisy; CPU seconds are steadier than wall
seconds. Nothing here is asserted.

    python benchmarks/bench_draw.py [--sizes 100,1000,10000,100000] [--repeat 3] [--cairosvg]
"""

from __future__ import annotations

import argparse
import json
import math
import os
import random
import resource
import struct
import subprocess
import sys
import tempfile
import time
from typing import Any

import quorlex
from quorlex._draw import _page_tree, page_svg, svg_to_png
from quorlex._draw_png import paint

LABELS = ("Text", "Text", "Text", "Section-header", "List-item", "Caption", "Page-footer")
DEFAULT_PDF = "/usr/share/doc/texlive-doc/bibtex/base/btxdoc.pdf"


def generated_page(count: int, seed: int = 0) -> dict[str, Any]:
    """A 612 x 792 page of ``count`` text lines in columns, in shuffled file order."""
    rng = random.Random(seed)
    columns = max(1, math.ceil(math.sqrt(count / 20)))
    rows = math.ceil(count / columns)
    width = 540.0 / columns
    step = 720.0 / rows
    boxes = []
    for k in range(count):
        c, r = k // rows, k % rows
        x1 = 36.0 + c * width
        y1 = 36.0 + r * step
        boxes.append({"bbox": [round(x1 + 0.04 * width, 3), round(y1, 3),
                               round(x1 + rng.uniform(0.6, 0.96) * width, 3), round(y1 + 0.8 * step, 3)],
                      "label": rng.choice(LABELS)})
    order = list(range(count))
    rng.shuffle(order)
    return {"width": 612.0, "height": 792.0, "boxes": [{"id": i, **boxes[i]} for i in order]}


def command_time(python: str, args: list[str], repeat: int) -> tuple[float, float, int]:
    """Best wall seconds and CPU seconds of ``PYTHON -m quorlex ARGS`` over ``repeat`` runs, and its exit status."""
    best_wall = best_cpu = math.inf
    status = 0
    for _ in range(repeat):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        result = subprocess.run([python, "-m", "quorlex", *args], capture_output=True, text=True)
        wall = time.perf_counter() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        status = result.returncode
        if status not in (0, 2):
            sys.exit(f"quorlex {' '.join(args)} failed: {result.stderr}")
        best_wall = min(best_wall, wall)
        best_cpu = min(best_cpu, after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
    return best_wall, best_cpu, status


def draw_options(python: str) -> str:
    """The help of that installation's ``quorlex draw``, to see which options it has."""
    return subprocess.run([python, "-m", "quorlex", "draw", "--help"], capture_output=True, text=True).stdout


def split(page: dict[str, Any], cairosvg: bool) -> str:
    """Seconds of ordering, laying out, writing SVG, painting PNG (and CairoSVG) in this process."""
    timings = []
    start = time.process_time()
    ids = next(quorlex.order_pages([page]))
    timings.append(("order", time.process_time() - start))
    panels = [("", ids)]
    start = time.process_time()
    root = _page_tree(page, panels, "positions", None, None)
    timings.append(("layout", time.process_time() - start))
    start = time.process_time()
    svg = page_svg(page, panels)
    timings.append(("layout+svg", time.process_time() - start))
    start = time.process_time()
    paint(root)
    timings.append(("paint png", time.process_time() - start))
    if cairosvg:
        start = time.process_time()
        svg_to_png(svg)
        timings.append(("cairosvg png", time.process_time() - start))
    return "  ".join(f"{name} {seconds:.3f}" for name, seconds in timings)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--sizes", default="100,1000,10000,100000", help="box counts, comma-separated")
    parser.add_argument("--repeat", type=int, default=3, help="runs of each command; the best is printed")
    parser.add_argument("--cairosvg", action="store_true", help="also time rendering the SVG with CairoSVG")
    parser.add_argument("--python", default=sys.executable,
                        help="the interpreter whose quorlex the commands run (another installation, to compare)")
    parser.add_argument("--pdf", default=DEFAULT_PDF if os.path.exists(DEFAULT_PDF) else None,
                        help="a PDF whose page 2 is drawn with and without its rendering")
    options = parser.parse_args()
    sizes = [int(size) for size in options.sizes.split(",")]
    known = draw_options(options.python)
    limited = "--max-boxes" in known
    print(f"quorlex draw, best of {options.repeat} (wall s / CPU s, start-up included); split in CPU s")
    with tempfile.TemporaryDirectory() as directory:
        for count in sizes:
            path = os.path.join(directory, f"page{count}.json")
            page = generated_page(count)
            with open(path, "w") as file:
                json.dump(page, file)
            raised = ["--max-boxes", str(count)] if count > 10_000 and limited else []
            for suffix in ("svg", "png"):
                out = os.path.join(directory, f"out.{suffix}")
                repeat = 1 if count > 10_000 else options.repeat
                wall, cpu, status = command_time(options.python, ["draw", path, "-o", out, *raised], repeat)
                if status != 0:
                    sys.exit(f"quorlex draw failed on {count} boxes")
                size = os.path.getsize(out) / 1e6
                pixels = ""
                if suffix == "png":
                    with open(out, "rb") as file:
                        width, height = struct.unpack(">II", file.read(24)[16:24])
                    pixels = f", {width:,} x {height:,} pixels"
                print(f"{count:>7} boxes  {suffix}: {wall:7.2f} / {cpu:7.2f} s  ({size:.1f} MB{pixels})", flush=True)
            if raised:
                wall, cpu, status = command_time(options.python, ["draw", path, "-o", out], options.repeat)
                print(f"{count:>7} boxes  refused by the default limit (exit {status}): {wall:.2f} / {cpu:.2f} s")
            if count <= 10_000 and options.python == sys.executable:  # this installation's parts only
                print(f"{'':>7}        split: {split(page, options.cairosvg)}", flush=True)
        if options.pdf:
            for extra in ([], ["--no-background"]) if "--no-background" in known else ([],):
                for suffix in ("svg", "png"):
                    out = os.path.join(directory, f"pdf.{suffix}")
                    wall, cpu, _ = command_time(options.python, ["draw", options.pdf, "--page", "2", "-o", out, *extra],
                                                options.repeat)
                    what = "without background" if extra else "with background"
                    print(f"{os.path.basename(options.pdf)} page 2 {what:>18}  {suffix}: {wall:.2f} / {cpu:.2f} s "
                          f"({os.path.getsize(out) / 1e6:.2f} MB)", flush=True)


if __name__ == "__main__":
    main()
