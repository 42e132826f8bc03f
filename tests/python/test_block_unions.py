"""The boxes holding the blocks of a page (``quorlex._native.block_unions``) against min and max in Python.

``quorlex.text`` gives each block the box holding its boxes; for a plain
page (a PDF's, say) the native function takes the page's flat coordinates.
Its answer must be Python's to the bit: corners put in order per box, the
first of equal values kept (0.0 against -0.0), on boxes drawn any way round.
"""

from __future__ import annotations

import random
import struct
from array import array

import pytest

from quorlex import _native


def _reference(values: array[float], groups: list[list[int]]) -> list[list[float]]:
    # Each box's corners in order, then the least and the greatest of each group, as min and max keep them.
    x1, y1, x2, y2 = values[0::4], values[1::4], values[2::4], values[3::4]
    left, right = list(map(min, x1, x2)), list(map(max, x1, x2))
    top, bottom = list(map(min, y1, y2)), list(map(max, y1, y2))
    return [[min(map(left.__getitem__, g)), min(map(top.__getitem__, g)),
             max(map(right.__getitem__, g)), max(map(bottom.__getitem__, g))] for g in groups]


def _bits(boxes: list[list[float]]) -> list[bytes]:
    # The exact doubles, -0.0 told from 0.0.
    return [struct.pack("4d", *box) for box in boxes]


@pytest.mark.parametrize("seed", range(20))
def test_unions_are_pythons_to_the_bit(seed: int) -> None:
    rng = random.Random(seed)
    count = rng.randint(1, 60)
    # Few distinct values, signed zeros among them, so that ties and turned boxes are common.
    pool = [0.0, -0.0, 1.5, -2.25, 100.0, 1e-300, 612.0, rng.uniform(-1e4, 1e4)]
    values = array("d", [rng.choice(pool) if rng.random() < 0.6 else rng.uniform(-1e3, 1e3) for _ in range(4 * count)])
    groups = [[rng.randrange(count) for _ in range(rng.randint(1, 6))] for _ in range(rng.randint(0, 30))]
    assert _bits(_native.block_unions(values, groups)) == _bits(_reference(values, groups))


def test_a_page_as_a_pdf_gives_it() -> None:
    values = array("d", [72, 100, 300, 110, 72, 114, 280, 124, 320, 100, 540, 110])
    assert _native.block_unions(values, [[0, 1], [2], [2, 0]]) == [
        [72.0, 100.0, 300.0, 124.0], [320.0, 100.0, 540.0, 110.0], [72.0, 100.0, 540.0, 110.0]]
    assert _native.block_unions(values, []) == []


@pytest.mark.parametrize("values, groups, error, message", [
    (array("d", [0, 0, 1, 1]), [[1]], IndexError, "box 1 out of range"),
    (array("d", [0, 0, 1, 1]), [[-1]], IndexError, "box -1 out of range"),
    (array("d", [0, 0, 1, 1]), [[]], TypeError, "non-empty lists"),
    (array("d", [0, 0, 1, 1]), [(0,)], TypeError, "non-empty lists"),
    (array("d", [0, 0, 1, 1]), ([0],), TypeError, "groups must be a list"),
    (array("d", [0, 0, 1, 1]), [["0"]], TypeError, "integer"),
    (array("f", [0, 0, 1, 1]), [[0]], ValueError, "float64"),
    (array("d", [0, 0, 1]), [[0]], ValueError, "four a box"),
    ([0.0, 0.0, 1.0, 1.0], [[0]], TypeError, "bytes-like"),
])
def test_bad_arguments_are_refused(values: object, groups: object, error: type[Exception], message: str) -> None:
    with pytest.raises(error, match=message):
        _native.block_unions(values, groups)  # type: ignore[arg-type]
