"""A page under construction: boxes appended in reading order."""

from __future__ import annotations

import dataclasses
from typing import Any

import numpy as np


@dataclasses.dataclass
class PageBuilder:
    """Boxes of one page, kept in the order a reader takes them.

    The ground truth of a generated page is the order in which boxes are
    added; :meth:`to_page` shuffles the boxes and records each one's rank in
    an ``"order"`` field, so an ordering cannot read the answer off the list.
    A box added with a ``region`` (the block, table, column or row it belongs
    to) carries it in a ``"region"`` field, as line-level page files do.
    """

    width: float
    height: float
    family: str
    seed: int
    boxes: list[tuple[float, float, float, float]] = dataclasses.field(default_factory=list)
    labels: list[str] = dataclasses.field(default_factory=list)
    regions: list[str | None] = dataclasses.field(default_factory=list)

    def add(self, x1: float, y1: float, x2: float, y2: float, label: str,
            region: str | None = None) -> None:
        """Append one box; the next reading position is the current count."""
        self.boxes.append((float(x1), float(y1), float(x2), float(y2)))
        self.labels.append(label)
        self.regions.append(region)

    def to_page(self, rng: np.random.Generator) -> dict[str, Any]:
        """The page as a JSON-ready dict with boxes in shuffled order."""
        n = len(self.boxes)
        perm = rng.permutation(n)
        boxes = []
        for new_id, rank in enumerate(perm.tolist()):
            x1, y1, x2, y2 = self.boxes[rank]
            box: dict[str, Any] = {
                "id": new_id,
                "bbox": [round(x1, 2), round(y1, 2), round(x2, 2), round(y2, 2)],
                "label": self.labels[rank],
                "order": int(rank),
            }
            region = self.regions[rank]
            if region is not None:
                box["region"] = region
            boxes.append(box)
        return {
            "source": f"quorlex_tools.synthetic: {self.family} seed {self.seed}",
            "family": self.family,
            "width": round(float(self.width), 2),
            "height": round(float(self.height), 2),
            "boxes": boxes,
        }


def text_block(rng: np.random.Generator, lines_lo: int, lines_hi: int,
               line_height: float) -> float:
    """Height of a paragraph of a random number of lines."""
    return float(rng.integers(lines_lo, lines_hi + 1)) * line_height
