"""Golden orders of the automatic ordering: pages with the order it gives them.

The file holds each page's boxes and bounds beside the order, so that a
comparison needs neither the generator nor the recipes below; the tests
(``tests/python/test_auto_golden.py``) order every page again and compare.
After a change that is meant to change orders, look at what changed and
record the file anew, from the repository's root:

    python -m quorlex_tools.golden refresh            # prints which orders changed
    python -m quorlex_tools.golden refresh PATH       # another file

Pages, by the first part of their name:

``generated``
    Every family, seeds 0 to 7, turned left to right, on 32-bit floats.
``lines``
    Generated pages with their body text cut into lines (line-level boxes).
``permuted``
    Generated pages with their boxes listed in another order.
``bounds``
    Generated pages ordered within other page bounds: none (the union of
    the boxes), twice as tall, a third as tall, and moved.
``grid``
    Boxes on small integer grids with corners in either order, zero sizes,
    repeats and boxes inside boxes, where ties are common.
``columns``
    Side-by-side columns of lines on integer grids whose length, spacing
    and overlap sit on the thresholds that tell lines of text from cells.
``skewed-table``
    Tables of right-aligned cells turned by 0.8 degrees either way and jittered.
``non-finite``
    Boxes with NaN, infinities, float32 extremes, subnormals and inverted corners.
``large``
    Scattered boxes around 1,500, the count above which pages once went to the density engine.

Every page is ordered by ``quorlex.order(boxes, page=bounds, engine="auto")``
on float64 boxes; boxes that are exact in 32-bit floats are stored as such.
"""

from __future__ import annotations

import argparse
import dataclasses
import gzip
import json
from collections.abc import Iterator, Sequence
from pathlib import Path
from typing import Any

import numpy as np
import numpy.typing as npt

import quorlex
from quorlex import to_left_to_right

from . import synthetic
from .evaluation import as_lines

__all__ = ["DEFAULT_PATH", "MAX_RELATION_BOXES", "GoldenPage", "load", "main", "order_of", "pages", "save"]

#: where the tests look for the file, from the repository's root
DEFAULT_PATH = Path("tests/python/data/auto_orders.json.gz")

#: pages of more (finite) boxes than this were once handed to the density engine
MAX_RELATION_BOXES = 1500

Boxes = npt.NDArray[np.float64]
Bounds = tuple[float, float, float, float]

_FORMAT = 1


@dataclasses.dataclass(frozen=True)
class GoldenPage:
    """One page: its name, float64 boxes, bounds (None: the union of the boxes) and order."""

    name: str
    boxes: Boxes
    page: Bounds | None
    order: list[int] = dataclasses.field(default_factory=list)

    @property
    def kind(self) -> str:
        """The set the page belongs to: the first part of its name."""
        return self.name.split(":", 1)[0]


def order_of(page: GoldenPage) -> list[int]:
    """The automatic ordering's order of the page, as it is recorded and compared."""
    order: list[int] = quorlex.order(page.boxes, page=page.page, engine="auto").tolist()
    return order


# --- the pages --------------------------------------------------------------


def _f32(values: Any) -> Boxes:
    """The values rounded to 32-bit floats, held in float64."""
    return np.asarray(values, dtype=np.float32).astype(np.float64)


def _upright(page: dict[str, Any]) -> tuple[Boxes, Bounds]:
    """A generated page's boxes and bounds turned left to right, to hundredths, on 32-bit floats."""
    boxes = np.array([b["bbox"] for b in page["boxes"]], dtype=np.float64).reshape(-1, 4)
    turned, bounds = to_left_to_right(boxes, (0.0, 0.0, page["width"], page["height"]), page["direction"])
    x1, y1, x2, y2 = (float(v) for v in _f32(np.round(bounds, 2)))
    return _f32(np.round(turned, 2)), (x1, y1, x2, y2)


def _generated() -> Iterator[GoldenPage]:
    for family in synthetic.FAMILIES:
        for seed in range(8):
            boxes, bounds = _upright(synthetic.generate_page(family, seed))
            yield GoldenPage(f"generated:{family}:{seed}", boxes, bounds)


def _lines() -> Iterator[GoldenPage]:
    for family in ("article-3", "article-4", "scan-article-3", "table", "scan-table", "slide", "newspaper"):
        for seed in range(6):
            boxes, bounds = _upright(as_lines(synthetic.generate_page(family, seed)))
            yield GoldenPage(f"lines:{family}:{seed}", boxes, bounds)


def _permuted() -> Iterator[GoldenPage]:
    rng = np.random.default_rng(41)
    for family in synthetic.FAMILIES:
        boxes, bounds = _upright(synthetic.generate_page(family, 100))
        for k in range(2):
            yield GoldenPage(f"permuted:{family}:{k}", boxes[rng.permutation(len(boxes))], bounds)


def _bounds() -> Iterator[GoldenPage]:
    for family in ("article-2", "newspaper", "book", "report", "table", "form", "slide", "scan-article-3"):
        boxes, (x1, y1, x2, y2) = _upright(synthetic.generate_page(family, 0))
        h = y2 - y1
        variants: dict[str, Bounds | None] = {
            "union": None,
            "taller": (x1, y1, x2, y1 + 2 * h),
            "shorter": (x1, y1, x2, y1 + h / 3),
            "moved": (x1 - 100, y1 - 100, x2 + 100, y2 + 100),
        }
        for what, bounds in variants.items():
            yield GoldenPage(f"bounds:{family}:{what}", boxes, bounds)


def _grid() -> Iterator[GoldenPage]:
    rng = np.random.default_rng(17)
    for k in range(300):
        n = int(rng.integers(0, 40))
        corners = rng.integers(0, 60, (n, 4)).astype(np.float64)
        if n > 2:
            corners[rng.integers(0, n)] = corners[rng.integers(0, n)]
        bounds = (0.0, 0.0, 60.0, float(rng.choice([60.0, 600.0, 6000.0])))
        yield GoldenPage(f"grid:{k}", corners, bounds)


def _columns() -> Iterator[GoldenPage]:
    rng = np.random.default_rng(29)
    for k in range(1000):
        h = int(rng.choice([4, 8, 20, 40]))
        gaps = [-h // 2, -(3 * h) // 10, -h // 4, -h // 4 + 1, 0, h // 2, h // 2 + 1, h]
        tops = 10 + np.cumsum(h + rng.choice(gaps, int(rng.integers(1, 6))))
        lines = []
        for c in range(int(rng.integers(1, 5))):
            left = 10 + c * (9 * h)
            offset = int(rng.integers(0, 3))
            for top in tops.tolist():
                width = 8 * h + int(rng.choice([-1, 0, 1]))
                shift = int(rng.choice([0, 0, 1, -1, h, 2 * h, -2 * h]))
                lines.append((left + shift, top + offset, left + shift + width, top + offset + h))
        boxes = np.array(lines, dtype=np.float64)[rng.permutation(len(lines))]
        yield GoldenPage(f"columns:{k}", boxes, (0.0, 0.0, 60.0 * h, float(rng.choice([100.0, 1000.0]))))


def scanned_table(angle: float, seed: int) -> Boxes:
    """Ten rows of four right-aligned cells of many widths, turned by `angle` degrees and jittered.

    Listed row by row, each row left to right: their reading order.
    """
    rng = np.random.default_rng(seed)
    turn = np.radians(angle)
    rows = []
    for r in range(10):
        for c in range(4):
            x2 = 190.0 + 120 * c
            x1, y1 = x2 - rng.uniform(30, 100), 100.0 + 16 * r
            mx, my = (x1 + x2) / 2 - 306, y1 + 5 - 396
            dx = mx * np.cos(turn) - my * np.sin(turn) - mx
            dy = mx * np.sin(turn) + my * np.cos(turn) - my
            rows.append(np.array([x1 + dx, y1 + dy, x2 + dx, y1 + 10 + dy]) + rng.normal(0, 0.7, 4))
    return np.array(rows)


def _skewed_tables() -> Iterator[GoldenPage]:
    for angle in (0.8, -0.8):
        for seed in range(20):
            boxes = scanned_table(angle, seed)
            perm = np.random.default_rng(seed).permutation(len(boxes))
            yield GoldenPage(f"skewed-table:{angle}:{seed}", _f32(boxes[perm]), (0.0, 0.0, 612.0, 792.0))


def _non_finite() -> Iterator[GoldenPage]:
    rng = np.random.default_rng(23)
    specials = np.array([np.nan, np.inf, -np.inf, 3.4e38, -3.4e38, 1e-45, 0.0, -0.0, 1.0, 50.0])
    for k in range(200):
        n = int(rng.integers(1, 30))
        boxes = np.round(rng.uniform(-100, 100, (n, 4)), 1)
        mask = rng.random((n, 4)) < 0.15
        boxes[mask] = rng.choice(specials, int(mask.sum()))
        yield GoldenPage(f"non-finite:{k}", boxes, (0.0, 0.0, 100.0, 100.0))


def scattered(count: int, seed: int) -> Boxes:
    """`count` boxes 1 to 40 units on a side, scattered over a page 5,000 units square."""
    rng = np.random.default_rng(seed)
    xy = rng.uniform(0, 5000, (count, 2))
    return np.column_stack([xy, xy + rng.uniform(1, 40, xy.shape)])


def _large() -> Iterator[GoldenPage]:
    for count in (MAX_RELATION_BOXES, MAX_RELATION_BOXES + 1, MAX_RELATION_BOXES + 500):
        yield GoldenPage(f"large:{count}", _f32(np.round(scattered(count, 3))), (0.0, 0.0, 5100.0, 5100.0))


def pages() -> Iterator[GoldenPage]:
    """Every page of the file, without its order."""
    for make in (_generated, _lines, _permuted, _bounds, _grid, _columns, _skewed_tables, _non_finite, _large):
        yield from make()


# --- the file ---------------------------------------------------------------


def _encode(boxes: Boxes) -> dict[str, list[float]]:
    """Boxes as a flat list of numbers under "f4" or "f8", the width that holds them exactly.

    32-bit values are written in the fewest digits that read back as the
    same 32-bit float (72.3, not 72.30000305175781).
    """
    narrow = boxes.astype(np.float32)
    if np.array_equal(narrow.astype(np.float64), boxes, equal_nan=True):
        return {"f4": [float(str(v)) for v in narrow.ravel()]}
    return {"f8": boxes.ravel().tolist()}


def _decode(stored: dict[str, list[float]]) -> Boxes:
    (width, values), = stored.items()
    dtype = {"f4": np.float32, "f8": np.float64}[width]
    return np.array(values, dtype=dtype).astype(np.float64).reshape(-1, 4)


def save(path: Path, recorded: Sequence[GoldenPage]) -> None:
    """Write the pages and their orders (gzip JSON, the same bytes for the same pages)."""
    doc = {"format": _FORMAT, "pages": [
        {"name": p.name, "page": None if p.page is None else list(p.page), "boxes": _encode(p.boxes),
         "order": p.order}
        for p in recorded]}
    text = json.dumps(doc, separators=(",", ":")).encode()
    path.parent.mkdir(parents=True, exist_ok=True)
    with open(path, "wb") as raw, gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0) as f:
        f.write(text)


def load(path: Path) -> list[GoldenPage]:
    """The pages and their orders as written by :func:`save`."""
    with gzip.open(path, "rb") as f:
        doc = json.loads(f.read())
    if doc.get("format") != _FORMAT:
        raise ValueError(f"{path}: format {doc.get('format')!r}, expected {_FORMAT}")
    out = []
    for p in doc["pages"]:
        bounds = p["page"]
        page = None if bounds is None else (float(bounds[0]), float(bounds[1]), float(bounds[2]), float(bounds[3]))
        out.append(GoldenPage(p["name"], _decode(p["boxes"]), page, [int(i) for i in p["order"]]))
    return out


def refresh(path: Path) -> int:
    """Record every page's order with the installed build; report what changed against the old file."""
    recorded = [dataclasses.replace(p, order=order_of(p)) for p in pages()]
    before = {p.name: p.order for p in load(path)} if path.exists() else {}
    changed = [p.name for p in recorded if p.name in before and before[p.name] != p.order]
    added = [p.name for p in recorded if p.name not in before]
    removed = sorted(set(before) - {p.name for p in recorded})
    save(path, recorded)
    print(f"{path}: {len(recorded)} pages, {len(changed)} orders changed, {len(added)} added, {len(removed)} removed")
    for what, names in (("changed", changed), ("added", added), ("removed", removed)):
        for name in names[:20]:
            print(f"  {what}: {name}")
        if len(names) > 20:
            print(f"  ... and {len(names) - 20} more {what}")
    return 0


def main(argv: Sequence[str] | None = None) -> int:
    parser = argparse.ArgumentParser(prog="python -m quorlex_tools.golden",
                                     description=(__doc__ or "").splitlines()[0])
    sub = parser.add_subparsers(dest="command", required=True)
    cmd = sub.add_parser("refresh", help="record the orders of the installed build")
    cmd.add_argument("path", nargs="?", type=Path, default=DEFAULT_PATH,
                     help=f"the file to write (default {DEFAULT_PATH}, from the repository's root)")
    args = parser.parse_args(argv)
    return refresh(args.path)


if __name__ == "__main__":
    raise SystemExit(main())
