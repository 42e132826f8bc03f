"""Faults that fuzzing found, each kept as a plain test of what the user sees."""

import numpy as np
import pytest

import quorlex
from quorlex import _native

LARGEST = float(np.finfo(np.float32).max)


@pytest.mark.parametrize(
    "box",
    [
        [LARGEST, LARGEST, LARGEST, LARGEST],  # both sides at the top of the float range
        [-1e39, -1e39, -1e39, LARGEST],  # one finite coordinate per side, the largest
        [LARGEST, 0.0, LARGEST, 10.0],
    ],
)
def test_page_of_boxes_at_the_largest_float_is_valid(box: list[float]) -> None:
    x1, y1, x2, y2 = _native.page_union(np.array([box, box]))
    width = np.float32(x2) - np.float32(x1)
    height = np.float32(y2) - np.float32(y1)
    assert np.isfinite(width) and width > 0 and np.isfinite(height) and height > 0
    assert sorted(quorlex.order([box, box]).tolist()) == [0, 1]
