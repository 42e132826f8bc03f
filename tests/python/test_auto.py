"""The automatic ordering on small pages with known orders, on bad input, and on generated pages."""

from __future__ import annotations

from collections.abc import Sequence
from typing import Any

import numpy as np
import numpy.typing as npt
import pytest

import quorlex
from native_auto import order_auto
from quorlex._direction import to_left_to_right
from quorlex_tools import golden, synthetic

PAGE = (0.0, 0.0, 612.0, 792.0)

# boxes listed in reading order; each case is shuffled before ordering
CASES = {
    "two columns under a spanning title, footer last": [
        (72, 40, 540, 80), (72, 100, 296, 300), (72, 310, 296, 700), (316, 100, 540, 400),
        (316, 410, 540, 700), (72, 740, 300, 752), (510, 740, 540, 752)],
    "a figure spanning both columns ends the upper part of the columns": [
        (72, 60, 296, 200), (316, 60, 540, 200), (72, 215, 540, 400), (72, 410, 540, 430),
        (72, 445, 296, 600), (72, 605, 296, 700), (316, 445, 540, 700)],
    "header band with the page number, then three columns": [
        (72, 30, 200, 42), (510, 30, 540, 42), (72, 80, 220, 300), (72, 305, 220, 700),
        (232, 80, 380, 400), (232, 405, 380, 700), (392, 80, 540, 500), (392, 505, 540, 700)],
    "columns 4 units apart": [
        (20, 20, 100, 300), (20, 302, 100, 600), (104, 20, 184, 600), (188, 20, 268, 250),
        (188, 252, 268, 600)],
    "a table of cells read row by row": [
        (72 + c * 120, 100 + r * 20, 72 + c * 120 + 100, 100 + r * 20 + 14)
        for r in range(6) for c in range(4)],
    "a side note right after the paragraph beside it": [
        (100, 60, 500, 200), (100, 210, 500, 400), (510, 220, 590, 260), (100, 410, 500, 600),
        (100, 610, 500, 700), (510, 615, 590, 650)],
    "a double-page spread read page by page": [
        (40, 40, 290, 700), (310, 40, 560, 700), (640, 40, 890, 700), (910, 40, 1160, 700)],
}


@pytest.mark.parametrize("name", CASES)
def test_known_pages(name: str) -> None:
    boxes = np.array(CASES[name], dtype=np.float64)
    perm = np.random.default_rng(1).permutation(len(boxes))
    got = order_auto(boxes[perm], (0.0, 0.0, 1200.0, 800.0))
    assert got.dtype == np.int64
    assert perm[got].tolist() == list(range(len(boxes)))


@pytest.mark.parametrize("boxes, expected", [
    (np.zeros((0, 4)), []),
    (np.array([[1.0, 2.0, 3.0, 4.0]]), [0]),
    # boxes that cannot be placed follow the others in input order
    (np.array([[np.nan, 0, 1, 1], [0, 0, 10, 10], [0, np.inf, 5, 5], [0, 20, 10, 30]]), [1, 3, 0, 2]),
    # identical and zero-size boxes
    (np.array([[0, 0, 10, 10], [0, 0, 10, 10], [5, 5, 5, 5]], dtype=np.float64), None),
    # boxes that all overlap each other form cycles of the relation
    (np.array([[0, 0, 100, 100], [50, 10, 150, 110], [-20, 30, 80, 130], [10, 5, 140, 95]],
              dtype=np.float64), None),
])
def test_degenerate_input_gives_every_index_once(boxes: npt.NDArray[np.float64], expected: list[int] | None) -> None:
    got = order_auto(boxes, PAGE)
    assert sorted(got.tolist()) == list(range(len(boxes)))
    if expected is not None:
        assert got.tolist() == expected
    assert order_auto(boxes, PAGE).tolist() == got.tolist()


def test_large_page_gives_every_index_once() -> None:
    boxes = golden.scattered(golden.MAX_RELATION_BOXES + 500, 3)
    got = order_auto(boxes, (0.0, 0.0, 5100.0, 5100.0))
    assert sorted(got.tolist()) == list(range(len(boxes)))


def _tau(seq: npt.NDArray[Any]) -> float:
    n = len(seq)
    if n < 2:
        return 1.0
    inv = sum(int(np.count_nonzero(seq[i + 1:] < seq[i])) for i in range(n - 1))
    return 1.0 - 4.0 * inv / (n * (n - 1))


@pytest.mark.parametrize("family", [f for f in synthetic.FAMILIES if synthetic.direction_of(f) == "ltr"])
def test_generated_pages_read_well(family: str) -> None:
    # a floor on held-out pages, well below the figures the evaluation prints,
    # that catches an ordering which has stopped following columns
    taus = []
    for page in synthetic.generate([family], synthetic.HELD_OUT_SEEDS[:6]):
        boxes = np.array([b["bbox"] for b in page["boxes"]], dtype=np.float64)
        truth = np.array([b["order"] for b in page["boxes"]])
        bounds = (0.0, 0.0, page["width"], page["height"])
        b, p = to_left_to_right(boxes, bounds, page["direction"])
        got = order_auto(b, p)
        assert sorted(got.tolist()) == list(range(len(boxes)))
        taus.append(_tau(truth[got]))
    assert np.mean(taus) >= 0.6


@pytest.mark.parametrize("angle", [0.8, -0.8])
def test_skewed_table_is_read_row_by_row(angle: float) -> None:
    # right-aligned cells line up only at their right edges, and stacked
    # cells are close, so the skew must come from the rows and both edges
    for seed in range(20):
        boxes = golden.scanned_table(angle, seed)
        perm = np.random.default_rng(seed).permutation(len(boxes))
        got = order_auto(boxes[perm], PAGE)
        assert perm[got].tolist() == list(range(len(boxes))), seed


def _f32(values: Any) -> npt.NDArray[np.float64]:
    return np.asarray(values, dtype=np.float32).astype(np.float64)


def test_float32_and_float64_boxes_agree() -> None:
    page = synthetic.generate_page("article-3", 2)
    boxes = _f32([b["bbox"] for b in page["boxes"]])
    bounds = (0.0, 0.0, page["width"], page["height"])
    assert order_auto(boxes.astype(np.float32), bounds).tolist() == order_auto(boxes, bounds).tolist()


@pytest.mark.parametrize("aspect, gap, shift, by_columns", [
    (20.0, 2.0, 0.0, True),
    (8.0, 2.0, 0.0, True),  # lines of text are at least eight times as wide as tall
    (7.5, 2.0, 0.0, False),
    (3.0, 2.0, 0.0, False),
    (10.0, 5.0, 0.0, True),  # the next line starts within half a line's height below
    (10.0, 5.5, 0.0, False),
    (10.0, -2.5, 0.0, True),  # or up to a quarter of it inside
    (10.0, 2.0, 19.0, True),  # and shares more than 80% of the wider one's width
    (10.0, 2.0, 20.0, False),
])
def test_lines_lined_up_across_the_gutter_read_column_by_column(
    aspect: float, gap: float, shift: float, by_columns: bool
) -> None:
    # two columns of twelve boxes 10 units tall in rows across the gutter,
    # every other one shifted right: lines of text read column by column,
    # boxes that are not lines of text are the cells of a table, row by row
    width = 10 * aspect
    boxes = np.array([(x, 300 + (10 + gap) * r, x + width, 310 + (10 + gap) * r)
                      for r in range(12) for c in range(2)
                      for x in [100 + c * (width + 20 + shift) + shift * (r % 2)]])  # row by row
    perm = np.random.default_rng(5).permutation(len(boxes))
    page = (0.0, 0.0, 2 * width + 240, 1000.0)
    by_rows = list(range(24))
    want = sorted(by_rows, key=lambda i: (i % 2, i)) if by_columns else by_rows
    assert perm[order_auto(boxes[perm], page)].tolist() == want


@pytest.mark.parametrize("second_height, gap, shift, others, one_block", [
    (10.0, 3.0, 0.0, 0, True),
    (6.0, 3.0, 0.0, 0, True),  # lines of nearly one height: within 40% of the taller
    (5.9, 3.0, 0.0, 0, False),
    (10.0, 5.0, 0.0, 0, True),  # the next line starts within half a line's height below
    (10.0, 5.5, 0.0, 0, False),
    (10.0, -7.0, 0.0, 0, True),  # or up to 70% of it inside: handwritten lines overlap
    (10.0, -7.5, 0.0, 0, False),
    (10.0, 3.0, 79.0, 0, True),  # sharing more than 80% of the wider line's width
    (10.0, 3.0, 80.0, 0, False),
    (10.0, 3.0, 0.0, 4, True),  # 10 of 15 boxes chain: at least 65%
    (10.0, 3.0, 0.0, 8, True),  # 10 of 19: one chain of more than half the boxes
    (10.0, 3.0, 0.0, 9, False),  # 10 of 20: neither
])
def test_lines_of_a_paragraph_are_read_as_one_block(
    second_height: float, gap: float, shift: float, others: int, one_block: bool
) -> None:
    # ten lines 400 by 10 (every other one `second_height` tall and shifted
    # left by `shift`), a small note in the margin beside the fifth, and
    # `others` boxes further down: chained into a block, the note stands
    # beside the paragraph and follows it; else it follows its line
    lines = []
    top = 100.0
    for r in range(10):
        odd = r % 2 == 1
        lines.append((100 - shift * odd, top, 500 - shift * odd, top + (second_height if odd else 10.0)))
        top = lines[-1][3] + gap
    note = (510.0, lines[4][1] + 1, 550.0, lines[4][3] - 1)
    rest = [(100.0 + 60 * k, 400.0, 150.0 + 60 * k, 440.0) for k in range(others)]
    boxes = np.array(lines + [note] + rest)
    perm = np.random.default_rng(3).permutation(len(boxes))
    want = list(range(11)) if one_block else [0, 1, 2, 3, 4, 10, 5, 6, 7, 8, 9]
    want += list(range(11, len(boxes)))
    assert perm[order_auto(boxes[perm], PAGE)].tolist() == want


def test_pages_of_many_lines_are_ordered_as_their_blocks() -> None:
    # 1,600 lines in two columns of twenty paragraphs of 30 to 50 lines,
    # and a note in the left margin beside a paragraph: more boxes than the
    # ordering relates pair by pair, but only forty blocks. The note follows
    # its paragraph (the density engine reads it before the paragraph).
    lines: list[tuple[float, float, float, float]] = []
    firsts = []
    for c in range(2):
        top = 50.0
        for p in range(20):
            firsts.append(len(lines))
            for _ in range(30 + (7 * p + 13 * c) % 21):
                lines.append((50.0 + 250 * c, top, 250.0 + 250 * c, top + 8))
                top += 10
            top += 10
    beside = lines[firsts[5]]
    boxes = np.array(lines + [(10.0, beside[1] + 0.5, 40.0, beside[3] - 0.5)])
    page = (0.0, 0.0, 560.0, max(line[3] for line in lines) + 50)
    perm = np.random.default_rng(1).permutation(len(boxes))
    got = order_auto(boxes[perm], page)
    note = len(lines)
    assert perm[got].tolist() == list(range(firsts[6])) + [note] + list(range(firsts[6], note))


def test_any_float_boxes_give_every_index_once() -> None:
    # NaN, infinities, the float32 extremes, subnormals and inverted boxes,
    # through the package's entry point
    import quorlex

    rng = np.random.default_rng(23)
    specials = np.array([np.nan, np.inf, -np.inf, 3.4e38, -3.4e38, 1e-45, 0.0, -0.0, 1.0, 50.0])
    for _ in range(400):
        n = int(rng.integers(1, 30))
        boxes = rng.uniform(-100, 100, (n, 4))
        mask = rng.random((n, 4)) < 0.15
        boxes[mask] = rng.choice(specials, int(mask.sum()))
        for dtype in (np.float32, np.float64):
            got = quorlex.order(boxes.astype(dtype), page=(0, 0, 100, 100), engine="auto")
            assert sorted(got.tolist()) == list(range(n))


def _two_columns(per_column: int, width: float) -> npt.NDArray[np.float64]:
    rows = [(x, 50.0 + 12 * r, x + width, 60.0 + 12 * r) for x in (50.0, 270.0) for r in range(per_column)]
    return np.array(rows)


@pytest.mark.parametrize("per_column, width, by_columns", [
    # cells side by side: rows of a table, however long the columns (once
    # past 30 pairs sharing x-ranges per box these went to the density engine)
    (61, 60.0, False),
    (62, 60.0, False),
    (800, 60.0, False),
    # lines of text chain into one block per column
    (62, 200.0, True),
    (800, 200.0, True),
])
def test_long_columns_read_by_the_rules(per_column: int, width: float, by_columns: bool) -> None:
    boxes = _two_columns(per_column, width)
    perm = np.random.default_rng(per_column).permutation(len(boxes))
    boxes = boxes[perm]
    page = (0.0, 0.0, 520.0, 60.0 + 12 * per_column)
    got = order_auto(boxes, page)
    column_by_column = list(range(len(boxes)))
    row_by_row = [c * per_column + r for r in range(per_column) for c in (0, 1)]
    assert perm[got].tolist() == (column_by_column if by_columns else row_by_row)


def test_blocks_that_line_up_across_the_gutter_read_as_columns() -> None:
    # a title over two columns of three text blocks whose tops and bottoms
    # line up: tall blocks are no cells of a table, so each column is read
    # top to bottom; cells a tenth of the page tall or less still are
    title = [(50, 40, 550, 80)]
    blocks = [(x, y, x + 240, y + 200) for y in (100, 320, 540) for x in (50, 310)]
    boxes = np.array(title + blocks, dtype=np.float64)
    assert order_auto(boxes, (0, 0, 600, 800)).tolist() == [0, 1, 3, 5, 2, 4, 6]
    cells = np.array(title + [(x, y, x + 240, y + 60) for y in (100, 180, 260) for x in (50, 310)], dtype=np.float64)
    assert order_auto(cells, (0, 0, 600, 800)).tolist() == [0, 1, 2, 3, 4, 5, 6]


def test_handwritten_lines_that_overlap_their_neighbours_read_in_turn() -> None:
    # two blocks of lines 24 tall on a pitch of 14 (each overlaps the next
    # by 40% of its height), with uneven ends: every line once, in turn,
    # not every other line first
    rng = np.random.default_rng(11)
    lines = []
    for x1, top in ((300.0, 100.0), (300.0, 400.0)):
        for r in range(8):
            y = top + 14.0 * r
            lines.append((x1 + rng.uniform(0, 20), y, x1 + 400 - rng.uniform(0, 30), y + 24))
    boxes = np.array(lines)
    perm = rng.permutation(len(boxes))
    assert perm[order_auto(boxes[perm], (0, 0, 1000, 700))].tolist() == list(range(16))


def test_lines_stepping_back_out_of_an_indent_continue_their_block() -> None:
    # a code listing given as lines (a PDF's text layer; 10 tall on a pitch
    # of 12, 5.2 a character): two environments whose lines step in by two
    # characters a level and back out again, each closed by a one-character
    # "}" at the leftmost indent that overlaps none of the lines above it.
    # Read top to bottom, not the narrow left strip ("\element{" and "}")
    # first
    ch, pitch = 5.2, 12.0
    rows = [(0, 20), (1, 26), (2, 32), (2, 20), (3, 23), (3, 20), (3, 21), (2, 18), (1, 14), (0, 1)]
    listing = []
    for top in (60.0, 60.0 + 11 * pitch):
        for r, (level, chars) in enumerate(rows):
            x, y = 90 + level * 2 * ch, top + r * pitch
            listing.append((x, y, x + chars * ch, y + 10))
    boxes = np.array(listing)
    perm = np.random.default_rng(3).permutation(len(boxes))
    got = quorlex.order(boxes[perm], ["line"] * len(boxes), page=PAGE)
    assert perm[got].tolist() == list(range(20))
    # not fooled: numbers beside verses of uneven length (each number set
    # at line spacing under the verse above, a few characters left of it)
    # are not chained under the verse above: the verses are read in turn,
    # each number after its own verse
    ends = [400, 250, 330, 180, 390, 220, 300, 260]
    verses = [(92.0, 100 + pitch * r, float(e), 110 + pitch * r) for r, e in enumerate(ends)]
    numbers = [(80.0, 100 + pitch * r, 80 + 2 * ch, 110 + pitch * r) for r in range(8)]
    got = quorlex.order(np.array(verses + numbers), ["line"] * 16, page=PAGE).tolist()
    assert [i for i in got if i < 8] == list(range(8))
    assert [i for i in got if i >= 8] == list(range(8, 16))
    assert all(got.index(r) < got.index(r + 8) for r in range(8))


@pytest.mark.parametrize("direction", ["ltr", "rtl"])
def test_notes_beside_the_main_text_follow_it(direction: str) -> None:
    # a manuscript page: twelve lines of uneven ends, a column of eight short
    # notes in the margin beside their lower half (further from the text
    # than they are wide; fewer than 65% of the boxes are lines, but the
    # text is one block of more than half of them) and a catchword under
    # the text. The notes follow the text on either side of it, before the
    # catchword; taken one by one they would be read among the lines beside
    # them
    lines = [(100.0 + (r % 3) * 4, 100.0 + 30 * r, 500.0 - (r % 2) * 6, 128.0 + 30 * r) for r in range(12)]
    notes = [(590.0 + (k % 2) * 8, 250.0 + 22 * k, 660.0, 268.0 + 22 * k) for k in range(8)]
    boxes = np.array(lines + notes + [(110.0, 480.0, 160.0, 500.0)])
    perm = np.random.default_rng(5).permutation(len(boxes))
    got = quorlex.order(boxes[perm], page=(0, 0, 700, 700), direction=direction)
    assert perm[got].tolist() == list(range(21))
    # a second column of full lines is no margin: the columns are read in turn
    second = [(x1 + 450, y1, x2 + 450, y2) for x1, y1, x2, y2 in lines[:6]]
    both = np.array(lines + second)
    assert quorlex.order(both, page=(0, 0, 1000, 700)).tolist() == list(range(18))


@pytest.mark.parametrize("seed", range(4))
def test_lines_that_overlap_their_neighbours_unevenly_read_in_turn(seed: int) -> None:
    # handwritten lines 65 tall on an uneven pitch of 35, 28 or 15: each
    # overlaps the next by a half, more than half or most of its height.
    # A line never chains past the line that starts inside it for the one
    # below that: every line in turn
    rng = np.random.default_rng(seed)
    lines = []
    top = 100.0
    for _ in range(16):
        lines.append((200.0 + rng.uniform(0, 15), top, 860.0 - rng.uniform(0, 15), top + 65.0))
        top += float(rng.choice([35.0, 28.0, 15.0]))
    boxes = np.array(lines)
    perm = rng.permutation(len(boxes))
    assert perm[order_auto(boxes[perm], (0, 0, 1000, 1400))].tolist() == list(range(16))


def test_the_margin_where_lines_begin_is_read_last() -> None:
    # a vertical page: three columns of text from right to left and, above
    # them, the running title and the folio; the text first, then the head
    # from right to left (turned, the head is a strip along the left edge)
    columns = [(x, 200.0, x + 40.0, 900.0) for x in (500.0, 420.0, 340.0)]
    head = [(480.0, 40.0, 540.0, 120.0), (300.0, 60.0, 330.0, 100.0)]
    boxes = np.array(columns + head)
    got = quorlex.order(boxes, page=(0, 0, 600, 1000), direction="ttb")
    assert got.tolist() == [0, 1, 2, 3, 4]
    # a head that comes closer to the text than a twentieth of the extent
    # is no margin: it is read where it stands, first
    near = np.array(columns + [(480.0, 40.0, 540.0, 180.0), (300.0, 60.0, 330.0, 190.0)])
    assert quorlex.order(near, page=(0, 0, 600, 1000), direction="ttb").tolist() == [3, 4, 0, 1, 2]


def _index_page(row: int, across: tuple[float, float]) -> list[tuple[float, float, float, float]]:
    """Two columns of ten index lines 12 units tall, in reading order; in row
    `row` one line spans both columns instead, `across` giving its top and
    bottom."""
    left = [(60.0, 100.0 + 12 * k, 280.0, 112.0 + 12 * k) for k in range(10)]
    right = [(300.0, 100.0 + 12 * k, 520.0, 112.0 + 12 * k) for k in range(10)]
    spanning = (60.0, across[0], 520.0, across[1])
    return left[:row] + [spanning] + left[row + 1:] + right[:row] + right[row + 1:]


INDEX_CASES = {
    # two lines side by side joined into one because one of them is taller
    # (a lowered letter): read in the left column, not as a cut across both
    "a line taller than the others run across the gutter": (
        _index_page(4, (146.0, 162.0)), list(range(19))),
    # a line of the usual height spanning both columns is a full row (a line
    # of a table or listing): the columns above it are read before it
    "a spanning line of the usual height ends the columns above it": (
        _index_page(4, (148.0, 160.0)), [0, 1, 2, 3, 10, 11, 12, 13, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18]),
    # a letter heading centred over its column, above a short entry it does
    # not overlap: the heading first, the entries down the column after it
    "a letter heading over a short entry": (
        [(60, 100, 280, 112), (60, 112, 280, 124), (166, 133, 174, 147), (60, 145, 95, 157),
         (80, 157, 280, 169), (80, 169, 280, 181), (60, 181, 280, 193), (60, 193, 280, 205)]
        + [(300, 100 + 12 * k, 520, 112 + 12 * k) for k in range(9)], list(range(17))),
    # boxes beside each other are no heading over an entry: a section number
    # set lower than its title (taller, larger type) still comes first
    "a section number lower than its title": (
        [(60, 60, 280, 72), (60, 84, 80, 92.9), (86, 77.6, 200, 88.3), (60, 100, 280, 112), (60, 112, 280, 124),
         (60, 124, 280, 136), (300, 60, 520, 72), (300, 72, 520, 84), (300, 84, 520, 96)], list(range(9))),
}


@pytest.mark.parametrize("name", INDEX_CASES)
def test_columns_of_an_index(name: str) -> None:
    boxes, expected = INDEX_CASES[name]
    arr = np.array(boxes, dtype=np.float64)
    perm = np.random.default_rng(3).permutation(len(arr))
    got = order_auto(arr[perm], PAGE)
    assert perm[got].tolist() == expected


# two tiers of two columns parted by an ordinary gap, and the rules printed
# on the page: the text's order with them (without them it is [0, 2, 1, 3])
TIERS = [(50, 50, 480, 400), (520, 50, 950, 400), (50, 430, 480, 950), (520, 430, 950, 950)]
RULED_CASES = {
    "a rule across the columns closes the tier": ([(50, 412, 950, 418)], [0, 1, 2, 3]),
    "a column rule crossing it joins no tiers": ([(50, 412, 950, 418), (498, 20, 502, 960)], [0, 1, 2, 3]),
    "a column rule alone keeps the columns": ([(498, 20, 502, 960)], [0, 2, 1, 3]),
    # the first with its middle line inside the boxes above
    "a rule overlapping boxes, one through them and a dash steer nothing": (
        [(50, 360, 950, 432), (50, 200, 950, 204), (440, 414, 560, 416)], [0, 2, 1, 3]),
}


# a worn rule across the columns (pieces each shorter than half the median
# height), pieces far apart, rules stopping at a rule down the gutter, and
# the two lines of a double rule
PIECES = [(50, 413, 200, 417), (640, 414, 800, 418), (300, 414, 450, 418), (800, 413, 950, 417),
          (200, 414, 300, 417), (450, 413, 640, 417)]
PIECED_CASES = {
    "pieces of one rule close the tier": (PIECES, [0, 1, 2, 3]),
    "pieces far apart are dashes": ([(50, 413, 200, 417), (400, 414, 560, 418), (760, 413, 950, 417)], [0, 2, 1, 3]),
    "rules stopping at the column rule keep the columns": (
        [(50, 413, 496, 417), (504, 413, 950, 417), (498, 20, 502, 980)], [0, 2, 1, 3]),
    # one line of the double rule reaches into the boxes above past the
    # middle of the whole rule: the whole rule does
    "a double rule overlapping the boxes is no cut": ([(50, 388, 950, 394), (50, 400, 950, 404)], [0, 2, 1, 3]),
}


@pytest.mark.parametrize("name", [*RULED_CASES, *PIECED_CASES])
def test_printed_rules_steer_only_where_they_part_boxes(name: str) -> None:
    rules, text_order = {**RULED_CASES, **PIECED_CASES}[name]
    boxes = np.array(TIERS + rules, dtype=np.float64)
    labels = ["text"] * len(TIERS) + ["SeparatorRegion"] * len(rules)
    got = quorlex.order(boxes, labels, page=(0.0, 0.0, 1000.0, 1000.0), engine="auto").tolist()
    # every rule, every piece of one included, is read after the text, in the order given
    assert got == text_order + list(range(len(TIERS), len(boxes)))


def _two_column_lines(short_right: int) -> list[tuple[float, float, float, float]]:
    """Lines of two columns in reading order: twelve lines on the left, a gap
    wider than the gaps between paragraphs, a heading line and six more lines;
    `short_right` lines on the right, ending above the gap."""
    left = [(58.0, 100.0 + 12 * k, 301.0, 109.0 + 12 * k) for k in range(12)]
    left.append((58.0, 264.0, 171.0, 277.0))
    left += [(58.0, 283.0 + 12 * k, 301.0, 292.0 + 12 * k) for k in range(6)]
    right = [(311.0, 100.0 + 12 * k, 554.0, 109.0 + 12 * k) for k in range(short_right)]
    return left + right


# boxes with class names, listed in reading order
TIER_CASES: dict[str, tuple[tuple[float, float], list[tuple[tuple[float, float, float, float], str]]]] = {
    # a gap within the long column, under the end of the short one beside it,
    # is no cut across the page: the short column is read after the long one
    "a heading in the long column below the end of the short one": ((612.0, 792.0), [
        ((62, 62, 296, 110), "Text"), ((62, 113, 296, 233), "Text"), ((62, 239, 296, 371), "Text"),
        ((62, 389, 296, 407), "Section-header"), ((62, 413, 296, 560), "Text"),
        ((316, 62, 550, 120), "Text"), ((316, 123, 550, 233), "Text")]),
    "the same page without labels": ((612.0, 792.0), [
        ((62, 62, 296, 110), "Text"), ((62, 113, 296, 233), "Text"), ((62, 239, 296, 371), "Text"),
        ((62, 389, 296, 407), "Text"), ((62, 413, 296, 560), "Text"),
        ((316, 62, 550, 120), "Text"), ((316, 123, 550, 233), "Text")]),
    "lines of a short right column, a heading line after a gap on the left": (
        (612.0, 792.0), [(box, "TextLine") for box in _two_column_lines(8)]),
    # a footnote at the foot of the long column continues no column: it is
    # read after both
    "a footnote under the long column": ((612.0, 792.0), [
        ((62, 62, 296, 110), "Text"), ((62, 113, 296, 233), "Text"), ((62, 239, 296, 560), "Text"),
        ((316, 62, 550, 120), "Text"), ((316, 123, 550, 233), "Text"), ((62, 580, 296, 600), "Footnote")]),
    # a gap no box crosses with a heading spanning columns under it closes
    # the tier above it, however narrow the gap
    "a heading spanning two of three columns closes the tier": ((1000.0, 1000.0), [
        ((50, 100, 330, 300), "Text"), ((50, 320, 330, 540), "Text"), ((360, 100, 640, 320), "Text"),
        ((360, 340, 640, 540), "Text"), ((670, 100, 950, 340), "Text"), ((670, 360, 950, 540), "Text"),
        ((50, 560, 640, 595), "Title"), ((50, 600, 330, 700), "Text"), ((50, 720, 330, 940), "Text"),
        ((360, 600, 640, 680), "Text"), ((360, 700, 640, 940), "Text"), ((670, 560, 950, 660), "Text"),
        ((670, 680, 950, 940), "Text")]),
    # a wide gap both columns reach still parts the page: two tiers of two
    # columns each, as a form's or a newspaper's sections stand
    "a wide gap that both columns reach": ((612.0, 792.0), [
        ((62, 62, 296, 130), "Text"), ((62, 135, 296, 200), "Text"),
        ((316, 62, 550, 120), "Text"), ((316, 125, 550, 195), "Text"),
        ((62, 260, 296, 380), "Text"), ((62, 385, 296, 500), "Text"),
        ((316, 260, 550, 400), "Text"), ((316, 405, 550, 480), "Text")]),
}


def _read_shuffled(page: tuple[float, ...], items: Sequence[tuple[Sequence[float], str]],
                   seed: int) -> list[int]:
    """The given boxes (box, class name) in the order auto reads them, handed over shuffled."""
    boxes = np.array([box for box, _ in items], dtype=np.float64)
    labels = [label for _, label in items]
    perm = np.random.default_rng(seed).permutation(len(boxes))
    got = quorlex.order(boxes[perm], [labels[p] for p in perm], page=page)
    return [int(i) for i in perm[got]]


@pytest.mark.parametrize("name", TIER_CASES)
def test_tiers_and_short_columns(name: str) -> None:
    page, items = TIER_CASES[name]
    assert _read_shuffled(page, items, seed=5) == list(range(len(items)))


def _fields(x0: float, y0: float, rows: int, label: str, value: str,
            widths: tuple[float, float] = (100, 80), gap: float = 20) -> list[tuple[str, tuple[float, ...]]]:
    """Rows of label-value fields 30 apart, 14 tall: label_i, then value_i to its right."""
    out: list[tuple[str, tuple[float, ...]]] = []
    for i in range(rows):
        y = y0 + 30 * i
        out.append((f"{label}{i}", (x0, y, x0 + widths[0], y + 14)))
        out.append((f"{value}{i}", (x0 + widths[0] + gap, y, x0 + widths[0] + gap + widths[1], y + 14)))
    return out


_K3: list[tuple[str, tuple[float, ...]]] = [
    ("L1", (50, 100, 150, 112)), ("V1", (200, 96, 420, 116)), ("L2", (50, 130, 140, 142)),
    ("V2", (200, 126, 330, 146)), ("L3", (50, 160, 160, 172)), ("V3a", (200, 156, 450, 176)),
    ("V3b", (200, 177, 380, 197)), ("L4", (50, 205, 130, 217)), ("L5", (50, 235, 150, 247)),
    ("V5", (200, 231, 300, 251))]

# name: (page width and height, boxes named in reading order, label by a
# name's first letter); forms read by their keys and values
FORM_CASES: dict[str, tuple[tuple[float, float], list[tuple[str, tuple[float, ...]]], dict[str, str]]] = {
    # values a little taller than their labels, a value of two lines, a
    # label with no value
    "label-value rows with taller values and incomplete rows": (
        (600, 800), _K3, {"L": "question", "V": "answer"}),
    # the gap between the groups twice that between key and value
    "field groups side by side read group by group": (
        (800, 1000), _fields(50, 300, 5, "q", "a") + _fields(290, 300, 5, "Q", "A"),
        {"q": "key", "Q": "key", "a": "value", "A": "value"}),
    "three groups side by side": (
        (1000, 1000), _fields(50, 300, 4, "q", "a") + _fields(290, 300, 4, "Q", "A")
        + _fields(530, 300, 4, "k", "v"), {"q": "key", "Q": "key", "k": "key", "a": "value", "A": "value", "v": "value"}),
    # a key's values: the one on its right, then one under that; a key
    # with its value under it
    "values of two lines and values under their keys": ((800, 1000), [
        ("kname", (50, 100, 130, 114)), ("vfirst", (150, 100, 400, 114)), ("vsecond", (150, 114, 380, 128)),
        ("kaddress", (50, 160, 200, 174)), ("vstreet", (50, 180, 300, 194)),
        ("ksigned", (50, 240, 150, 254)), ("vsigned", (170, 240, 300, 254))],
        {"k": "question", "v": "answer"}),
    # gutters not twice as wide as the others, or groups of unequal
    # columns: the fields read row by row
    "fields with a gutter 1.5 times the others": (
        (800, 1000), _fields(50, 300, 4, "q", "a") + _fields(280, 300, 4, "Q", "A"),
        {"q": "key", "Q": "key", "a": "value", "A": "value"}),
}


def _row_by_row(named: list[tuple[str, tuple[float, ...]]]) -> list[str]:
    return [n for n, _ in sorted(named, key=lambda item: (item[1][1], item[1][0]))]


@pytest.mark.parametrize("name", FORM_CASES)
def test_forms_read_each_key_with_its_values(name: str) -> None:
    (width, height), named, by_letter = FORM_CASES[name]
    names = _row_by_row(named) if "1.5 times" in name else [n for n, _ in named]
    boxes = np.array([b for _, b in named], dtype=np.float64)
    perm = np.random.default_rng(2).permutation(len(boxes))
    labels = [by_letter[named[i][0][0]] for i in perm]
    got = quorlex.order(boxes[perm], labels, page=(0.0, 0.0, width, height), engine="auto")
    assert [named[perm[i]][0] for i in got] == names


@pytest.mark.parametrize("seed", range(3))
def test_random_forms_give_every_index_once(seed: int) -> None:
    # fields on a grid, some boxes overlapping, keys and values and other
    # roles mixed at random
    rng = np.random.default_rng(seed)
    n = 60
    x = rng.choice([40.0, 160.0, 200.0, 320.0, 440.0, 480.0], n) + rng.uniform(-30, 30, n)
    y = rng.choice(np.arange(50.0, 700.0, 22.0), n) + rng.uniform(-8, 8, n)
    boxes = np.column_stack([x, y, x + rng.uniform(5, 150, n), y + rng.uniform(4, 30, n)])
    labels = rng.choice(["question", "answer", "other", "heading", "title"], n).tolist()
    got = quorlex.order(boxes, labels, page=(0.0, 0.0, 612.0, 792.0), engine="auto")
    assert sorted(got.tolist()) == list(range(n))


def _split_column(x: float, s: float) -> list[tuple[float, float, float, float]]:
    """A vertical column at `x` that splits at `s` into two half-width lines
    (a commentary) and joins again: top, right half, left half, bottom."""
    return [(x, 100, x + 60, s - 5), (x + 31, s, x + 60, s + 250), (x, s, x + 29, s + 250), (x, s + 255, x + 60, 1300)]


# pages of notes, margins and stranded lines: boxes and labels in reading
# order, the page, and the direction
MARGIN_CASES: dict[str, tuple[list[tuple[float, float, float, float]], list[str] | None, tuple[float, ...], str]] = {
    # notes in the left margin beside the text, a catch-word under it: the
    # running head first, the notes after the text they stand beside
    "marginal notes beside the text follow it": (
        [(215, 185, 270, 236), (390, 170, 870, 230), (236, 220, 1040, 1580), (76, 450, 231, 545),
         (76, 545, 231, 630), (120, 990, 233, 1060), (900, 1566, 1033, 1614)],
        ["page-number", "Page-header", "Text", "marginalia", "marginalia", "marginalia", "catch-word"],
        (0, 0, 1100, 1800), "ltr"),
    # a page of regions whose page number stands further left than the text:
    # no margin of line starts, the number is read where it stands
    "a page number left of the regions is read first": (
        [(60, 60, 84, 84), (200, 55, 500, 90), (150, 100, 550, 480), (150, 490, 550, 900)],
        ["page-number", "Page-header", "Text", "Text"], (0, 0, 700, 1000), "ltr"),
    # a short line among lines that overlap their neighbours is read in turn
    "a short line among overlapping lines": (
        [(100, 220, 350, 264) if i == 4 else (100, 100 + 30 * i, 900, 144 + 30 * i) for i in range(10)],
        None, (0, 0, 1000, 1400), "ltr"),
    # vertical lines that split into two half-width lines and join again are
    # read to their end before the next column
    "a vertical line split in two and joined again": (
        [box for c in range(4) for box in _split_column(880 - 100 * c, 505 + 90 * c)],
        None, (0, 0, 1000, 1400), "ttb"),
}


@pytest.mark.parametrize("name", MARGIN_CASES)
def test_margins_notes_and_stranded_lines(name: str) -> None:
    boxes, labels, page, direction = MARGIN_CASES[name]
    arr = np.array(boxes, dtype=np.float64)
    perm = np.random.default_rng(7).permutation(len(arr))
    kwargs: dict[str, Any] = {} if labels is None else {"labels": [labels[p] for p in perm]}
    got = quorlex.order(arr[perm], page=page, direction=direction, **kwargs)
    assert perm[got].tolist() == list(range(len(arr)))


# boxes listed in reading order, with their labels, on pages of the given
# size; a box to the right that lies wholly above the column of a box to
# its left reads first where nothing stands between the two
LEFT_RIGHT_CASES = {
    # a figure set low beside a column that starts higher: the column,
    # down to its end, is read before the figure and its caption
    "a figure set low beside a column that starts higher": ((1000.0, 800.0), [
        ((380, 30, 620, 70), "Title"), ((380, 100, 660, 380), "Text"), ((380, 390, 660, 760), "Text"),
        ((60, 520, 340, 700), "Picture"), ((60, 705, 330, 740), "Caption")]),
    "a drop capital under a centred heading": ((2000.0, 2800.0), [
        ((330, 400, 1500, 470), "Title"), ((100, 474, 365, 640), "Text"), ((100, 490, 1700, 900), "Text")]),
    # the right page's masthead stands above the left page's columns, but
    # the right page's own columns stand between: the spread is still read
    # page by page
    "a spread whose right page opens higher": ((1200.0, 800.0), [
        ((40, 200, 290, 700), "Text"), ((310, 200, 560, 700), "Text"), ((640, 40, 1160, 150), "Title"),
        ((640, 200, 890, 700), "Text"), ((910, 200, 1160, 700), "Text")]),
    # two columns whose tops differ by less than a box keep their order
    "two columns, the right one starting a little higher": ((612.0, 792.0), [
        ((62, 80, 296, 300), "Text"), ((62, 310, 296, 700), "Text"),
        ((316, 62, 550, 290), "Text"), ((316, 300, 550, 700), "Text")]),
}


@pytest.mark.parametrize("name", LEFT_RIGHT_CASES)
def test_left_and_right_across_a_vertical_gap(name: str) -> None:
    page, items = LEFT_RIGHT_CASES[name]
    assert _read_shuffled(page, items, seed=7) == list(range(len(items)))


# labelled boxes listed in reading order on a 600 x 800 page: headings set
# one above the other read top down, whichever stands further left, and the
# small piece of a heading set low at its end (a subscript) before the
# heading under it
STACKED_HEADING_CASES = {
    "a heading over one further left": [
        ((300, 100, 550, 130), "Title"), ((60, 140, 320, 165), "Section-header"), ((60, 175, 550, 400), "Text")],
    "a chapter number right above its title": [
        ((400, 50, 550, 80), "Section-header"), ((60, 95, 350, 130), "Title"), ((60, 150, 550, 500), "Text")],
    "headings over two columns": [
        ((330, 50, 550, 70), "Section-header"), ((60, 80, 320, 100), "Section-header"),
        ((60, 110, 290, 300), "Text"), ((310, 110, 550, 300), "Text")],
    "a subscript piece at the end of a heading": [
        ((100, 100, 300, 120), "Section-header"), ((301, 110, 310, 124), "Text"),
        ((60, 126, 280, 146), "Section-header"), ((60, 160, 550, 400), "Text")],
}


@pytest.mark.parametrize("name", STACKED_HEADING_CASES)
def test_stacked_headings_read_top_down(name: str) -> None:
    assert _read_shuffled((600.0, 800.0), STACKED_HEADING_CASES[name], seed=19) == list(
        range(len(STACKED_HEADING_CASES[name])))


# boxes listed in reading order on pages of the given size, given without
# labels (geometry alone): a column set low beside a column that runs from
# higher up is read after it, one that merely starts lower where it stands
SET_LOW_CASES = {
    # a figure and its caption in the lower half beside a column of text
    "a figure and caption set low beside two paragraphs": ((1000.0, 800.0), [
        (380, 100, 660, 380), (380, 390, 660, 760), (60, 520, 340, 700), (60, 705, 330, 740)]),
    # the same beside a column of one box: it runs past the figure's top
    "a figure set low beside one tall box": ((1000.0, 800.0), [
        (380, 100, 660, 760), (60, 500, 340, 700)]),
    # a newspaper's left column starting lower (under something left out
    # of the page): it runs on far longer than the stretch above it
    "a long column starting lower": ((1000.0, 1000.0), [
        (50, 300, 300, 900), (320, 100, 570, 500), (320, 510, 570, 900)]),
    # a newspaper's middle column under a picture left out of the page:
    # columns run past its top on both sides, and it is read between them
    "a middle column set low between two columns": ((900.0, 1000.0), [
        (50, 100, 300, 900), (320, 600, 570, 900), (590, 100, 840, 900)]),
    # a key set a little lower than the value beside it, in a form's row
    "a key set a little lower than its value": ((762.0, 1000.0), [
        (60, 247, 102, 261), (119, 236, 207, 254)]),
    # a figure beside the foot of a column reaching further down than the
    # column: it is no figure set beside the column
    "a box reaching far below the column beside it": ((1000.0, 1000.0), [
        (60, 520, 340, 960), (380, 100, 660, 600)]),
}


@pytest.mark.parametrize("name", SET_LOW_CASES)
def test_columns_set_low_beside_a_column(name: str) -> None:
    page, boxes = SET_LOW_CASES[name]
    arr = np.array(boxes, dtype=np.float64)
    perm = np.random.default_rng(11).permutation(len(arr))
    got = quorlex.order(arr[perm], page=(0.0, 0.0, *page))
    assert perm[got].tolist() == list(range(len(arr)))


def _table(x0: float, y0: float, columns: int, rows: int) -> dict[tuple[int, int], tuple[float, ...]]:
    """Cells of a table of forms fields, 100 wide and 14 tall, columns 150 apart and rows 20 apart; row 0 the top."""
    return {(r, c): (x0 + 150 * c, y0 + 20 * r, x0 + 150 * c + 100, y0 + 20 * r + 14)
            for r in range(rows) for c in range(columns)}


_T = _table(50, 100, 3, 4)

# name: (boxes named in reading order on a 600 x 800 page, label by a
# name's first letter); which key a value is read with
KEY_CASES: dict[str, tuple[list[tuple[str, tuple[float, ...]]], dict[str, str]]] = {
    # a row of keys heading columns of values: a heading, then its column
    "values under a row of keys read column by column": (
        [(f"{'k' if r == 0 else 'v'}{c}{r}", _T[r, c]) for c in range(3) for r in range(4)],
        {"k": "question", "v": "answer"}),
    # a key heads each row too: its row of values after it
    "rows headed by keys read row by row": (
        [(f"k0{c}", _T[0, c]) for c in (1, 2)]
        + [(f"{'k' if c == 0 else 'v'}{r}{c}", _T[r, c]) for r in range(1, 4) for c in range(3)],
        {"k": "key", "v": "value"}),
    # rows set tight: the key above, longer, grazes the lower value; the
    # key level with it is the one it is read with
    "a key grazing the row below": (
        [("kfirst", (50, 100, 160, 117)), ("vfirst", (170, 100, 300, 114)),
         ("ksecond", (50, 116, 150, 130)), ("vsecond", (170, 116, 300, 130))],
        {"k": "question", "v": "answer"}),
}


@pytest.mark.parametrize("name", KEY_CASES)
def test_values_read_with_their_keys(name: str) -> None:
    named, by_letter = KEY_CASES[name]
    boxes = np.array([b for _, b in named], dtype=np.float64)
    perm = np.random.default_rng(3).permutation(len(boxes))
    labels = [by_letter[named[i][0][0]] for i in perm]
    got = quorlex.order(boxes[perm], labels, page=(0.0, 0.0, 600.0, 800.0), engine="auto")
    assert [named[perm[i]][0] for i in got] == [n for n, _ in named]


def _stack(x: float, y: float, rows: int, name: str, width: float = 120) -> list[tuple[str, tuple[float, ...]]]:
    """A heading `name`h, then `rows` boxes `name`0.. under it, 18 tall, 25 apart, `width` wide."""
    out: list[tuple[str, tuple[float, ...]]] = [(f"{name}h", (x, y, x + width, y + 15))]
    out += [(f"{name}{i}", (x, y + 25 * (i + 1), x + width, y + 25 * (i + 1) + 18)) for i in range(rows)]
    return out


# name: (boxes named in reading order on an 800 x 1000 page, label by a
# name's first letter); parts of a form set side by side between rows that
# run across the page
SECTION_CASES: dict[str, tuple[list[tuple[str, tuple[float, ...]]], dict[str, str]]] = {
    # two sections under a heading each, their gutter twice those inside,
    # between full-width fields: the left section, then the right
    "sections side by side between full-width rows": (
        [("kname", (50, 100, 250, 114)), ("vname", (270, 100, 700, 114)),
         ("hleft", (50, 150, 250, 165))] + _fields(50, 180, 3, "q", "a")
        + [("Hright", (330, 150, 530, 165))] + _fields(330, 180, 3, "Q", "A")
        + [("ksign", (50, 300, 250, 314)), ("vsign", (270, 300, 700, 314))],
        {"k": "key", "v": "value", "h": "Section-header", "H": "Section-header",
         "q": "key", "Q": "key", "a": "value", "A": "value"}),
    # columns of questions (a checklist) under a heading each, one with an
    # answer beside a short question: column by column, although their rows
    # line up across the gutters as a table's do
    "columns of keys side by side under a title": (
        [("title", (50, 100, 750, 130)), ("xh", (50, 160, 170, 175)), ("x0", (50, 185, 140, 203)),
         ("vx", (150, 185, 190, 203))] + _stack(50, 160, 4, "x")[2:] + _stack(300, 160, 4, "y")
        + _stack(550, 160, 3, "z"),
        {"t": "Title", "v": "value", "x": "key", "y": "key", "z": "key"}),
}


@pytest.mark.parametrize("name", SECTION_CASES)
def test_form_sections_side_by_side(name: str) -> None:
    named, by_letter = SECTION_CASES[name]
    boxes = np.array([b for _, b in named], dtype=np.float64)
    perm = np.random.default_rng(4).permutation(len(boxes))
    labels = [by_letter[named[i][0][0]] for i in perm]
    got = quorlex.order(boxes[perm], labels, page=(0.0, 0.0, 800.0, 1000.0), engine="auto")
    assert [named[perm[i]][0] for i in got] == [n for n, _ in named]


def _table_rows(x: float, y: float, rows: int, name: float, text: float) -> list[tuple[float, float, float, float]]:
    """Rows 14 high, 6 apart: a name cell `name` wide, then 10 further a text cell `text` wide."""
    return [cell for r in range(rows) for cell in (
        (x, y + 20 * r, x + name, y + 20 * r + 14), (x + name + 10, y + 20 * r, x + name + 10 + text, y + 20 * r + 14))]


# boxes listed in reading order, pages 600 x 800
TABLE_CASES: dict[str, list[tuple[float, float, float, float]]] = {
    "a table inside the left column, row by row within it": [
        (50, 60, 290, 160), (50, 170, 290, 260), *_table_rows(50, 275, 5, 60, 170), (50, 385, 290, 485),
        (310, 60, 550, 300), (310, 310, 550, 520)],
    "a table inside the right column, row by row within it": [
        (50, 60, 290, 300), (50, 310, 290, 520),
        (310, 60, 550, 160), *_table_rows(310, 175, 5, 60, 170), (310, 285, 550, 485)],
    "a table under a paragraph, rows read across it": [
        (50, 60, 550, 160), *_table_rows(50, 175, 6, 100, 150), (50, 305, 550, 400)],
    "a small mark beside a row of a table stays in its row": [
        *[cell for r in range(5) for cell in (
            (50, 100 + 20 * r, 150, 114 + 20 * r), (160, 100 + 20 * r, 300, 114 + 20 * r),
            *([(310, 103 + 20 * r, 318, 111 + 20 * r)] if r == 1 else []))]],
    # K3: values a little taller than their labels, one value on two lines,
    # one label without a value
    "labels and values row by row": [
        (50, 100, 150, 112), (200, 96, 420, 116), (50, 130, 140, 142), (200, 126, 330, 146),
        (50, 160, 160, 172), (200, 156, 450, 176), (200, 177, 380, 197), (50, 205, 130, 217),
        (50, 235, 150, 247), (200, 231, 300, 251)],
}

def _read_unlabelled(page_boxes: Sequence[Sequence[float]], seed: int) -> list[int]:
    """The positions in `page_boxes` of the boxes of a 600 x 800 page in the order auto reads them, given
    shuffled and without labels."""
    boxes = np.array(page_boxes, dtype=np.float64)
    perm = np.random.default_rng(seed).permutation(len(boxes))
    got = order_auto(boxes[perm], (0.0, 0.0, 600.0, 800.0))
    return [int(i) for i in perm[got]]


@pytest.mark.parametrize("name", TABLE_CASES)
def test_tables_read_row_by_row_within_their_column(name: str) -> None:
    assert _read_unlabelled(TABLE_CASES[name], 11) == list(range(len(TABLE_CASES[name])))


# boxes in reading order on a 600 x 800 page, given without labels: a box
# centred left of a taller one, at most twice as tall (a label beside its
# value), shares its row when it is narrower; two blocks of text of one
# width, one centred beside the other, stand in columns
FACING_CASES: dict[str, list[tuple[float, float, float, float]]] = {
    "labels beside values twice as tall": [
        box for y in (100, 140, 180, 220) for box in ((50, y + 5, 150, y + 15), (200, y, 400, y + 20))],
    # more than twice as tall: no row, the labels a column of their own
    "labels beside values more than twice as tall": [
        *[(50, y + 5, 150, y + 15) for y in (100, 140, 180, 220)],
        *[(200, y - 1, 400, y + 21) for y in (100, 140, 180, 220)]],
    "a narrow column of short boxes centred beside taller ones": [
        (50, 100, 200, 140), (310, 90, 550, 150), (50, 160, 200, 200), (310, 150, 550, 210),
        (50, 220, 200, 260), (310, 210, 550, 270)],
    "columns of one width, short blocks centred beside taller ones": [
        (50, 100, 290, 140), (50, 160, 290, 200), (50, 220, 290, 260),
        (310, 90, 550, 150), (310, 150, 550, 210), (310, 210, 550, 270)],
}


@pytest.mark.parametrize("name", FACING_CASES)
def test_boxes_centred_left_of_taller_ones_share_their_row(name: str) -> None:
    assert _read_unlabelled(FACING_CASES[name], 13) == list(range(len(FACING_CASES[name])))


def _stubby_columns(gap: float) -> list[tuple[float, float, float, float]]:
    """Two columns of six boxes 330 x 60 on a 1000 x 1000 page, `gap` apart one under the other."""
    return [(x, 100 + (60 + gap) * i, x + 330, 160 + (60 + gap) * i) for x in (100, 520) for i in range(6)]


@pytest.mark.parametrize("gap, by_columns", [
    (10.0, True),  # lines of a large hand set tight: each column top to bottom
    (15.0, True),  # within a quarter of their height
    (16.0, False),  # rows of tall cells leave room between them
])
def test_columns_of_stubby_lines_read_column_by_column(gap: float, by_columns: bool) -> None:
    boxes = np.array(_stubby_columns(gap), dtype=np.float64)
    perm = np.random.default_rng(17).permutation(len(boxes))
    got = perm[order_auto(boxes[perm], (0.0, 0.0, 1000.0, 1000.0))].tolist()
    assert got == (list(range(12)) if by_columns else [c * 6 + r for r in range(6) for c in (0, 1)])


def _typeset_lines(x1: float, x2: float, top: float, count: int, label: str = "TextLine",
                   pitch: float = 12.0, height: float = 9.0) -> list[tuple[tuple[float, float, float, float], str]]:
    """`count` lines of a typeset column from `top` down, `pitch` apart."""
    return [((x1, top + pitch * k, x2, top + pitch * k + height), label) for k in range(count)]


def _paragraphs(x1: float, x2: float, first: int, second: int,
                gap: float) -> list[tuple[tuple[float, float, float, float], str]]:
    """Two paragraphs of a typeset column, of `first` and `second` lines, each
    ending in a short line; the first ends at y 169, the second starts `gap` under it."""
    lines = _typeset_lines(x1, x2, 169 - 9 - 12 * (first - 1), first) + _typeset_lines(x1, x2, 169 + gap, second)
    short = {first - 1, first + second - 1}
    return [((a, b, a + (c - a) / 2 if k in short else c, d), label) for k, ((a, b, c, d), label) in enumerate(lines)]


# pages of a PDF's text layer (lines) and their region-level counterparts,
# boxes with class names listed in reading order
TYPESET_CASES: dict[str, tuple[tuple[float, float], list[tuple[tuple[float, float, float, float], str]]]] = {
    # the notes of a typeset page stand at the foot of its left column
    # while the right column runs as deep: read after both columns
    "footnote lines at the foot of the left column": ((612.0, 792.0), [
        *_typeset_lines(58, 301, 100, 10), *_typeset_lines(311, 554, 100, 13),
        *_typeset_lines(58, 301, 232, 2, "Footnote", 10.0, 7.0)]),
    # paragraph breaks set level across the gutter (a gap of a line or
    # less) part no tiers: each column is read straight down through them
    "paragraph breaks lined up across two columns of lines": ((612.0, 792.0), [
        *_paragraphs(58, 301, 6, 6, 9.0), *_paragraphs(311, 554, 10, 3, 9.0)]),
    # a gap of three lines and more parts two tiers of columns
    "a wide gap across two columns of lines": ((612.0, 792.0), [
        *_paragraphs(58, 301, 6, 6, 36.0)[:6], *_paragraphs(311, 554, 10, 3, 36.0)[:10],
        *_paragraphs(58, 301, 6, 6, 36.0)[6:], *_paragraphs(311, 554, 10, 3, 36.0)[10:]]),
    # a justified line parted at wide word spaces (its pieces side by side,
    # their span that of the paragraph's lines, the line above them ending
    # a letter short) is read as the line it is
    "pieces of justified lines inside a paragraph": ((612.0, 792.0), [
        ((58, 100, 200, 109), "TextLine"),
        *[box for k in range(4) for box in (((58, 112 + 12 * k, 163, 121 + 12 * k), "TextLine"),
                                             ((174, 112 + 12 * k, 206, 121 + 12 * k), "TextLine"))],
        ((58, 160, 120, 169), "TextLine"), ((134, 160, 170, 169), "TextLine"), ((184, 160, 206, 169), "TextLine"),
        ((58, 172, 206, 181), "TextLine")]),
    # the pieces of a line stand a narrow gutter away from the lines of the
    # next column: the line is still told by its span
    "pieces of lines beside a column a narrow gutter away": ((612.0, 792.0), [
        ((58, 100, 206, 109), "TextLine"),
        *[box for k in range(3) for box in (((58, 112 + 12 * k, 131, 121 + 12 * k), "TextLine"),
                                             ((144, 112 + 12 * k, 206, 121 + 12 * k), "TextLine"))],
        ((58, 148, 206, 157), "TextLine"), *_typeset_lines(223, 372, 100, 5)]),
    # columns that open right under a line spanning both are no pieces of
    # lines: no line of their span closes them below
    "two columns of lines right under a line spanning both": ((612.0, 792.0), [
        ((58, 100, 554, 109), "TextLine"), *_typeset_lines(58, 301, 112, 6), *_typeset_lines(311, 554, 112, 6)]),
    # a newspaper's regions keep a note with the article above it
    "a footnote region under its article": ((612.0, 792.0), [
        ((58, 100, 301, 217), "Text"), ((58, 232, 301, 251), "Footnote"), ((311, 100, 554, 253), "Text")]),
}


@pytest.mark.parametrize("name", TYPESET_CASES)
def test_typeset_columns(name: str) -> None:
    page, items = TYPESET_CASES[name]
    assert _read_shuffled(page, items, seed=3) == list(range(len(items)))


def _commented_column(x: float) -> list[tuple[float, float, float, float]]:
    """A vertical column at `x` in four pieces, the second split into two
    half-width lines of commentary (right half first; the left one set a
    little higher), in reading order."""
    return [(x, 100, x + 60, 400), (x + 31, 405, x + 60, 700), (x, 400, x + 29, 700), (x, 705, x + 60, 1000),
            (x, 1005, x + 60, 1300)]


# pages of vertical lines printed in rows of pieces (read as a table once
# turned), boxes in reading order
STACKED_CASES: dict[str, list[tuple[float, float, float, float]]] = {
    "commentary halves read right before left, whichever starts higher":
        [box for c in range(4) for box in _commented_column(880 - 100 * c)],
    "a column with no commentary beside ones with it":
        [*_commented_column(880), (780, 100, 840, 400), (780, 405, 840, 700), (780, 705, 840, 1000),
         (780, 1005, 840, 1300), *_commented_column(680), *_commented_column(580)],
}


@pytest.mark.parametrize("name", STACKED_CASES)
def test_lines_stacked_within_a_row_read_the_upper_first(name: str) -> None:
    boxes = np.array(STACKED_CASES[name], dtype=np.float64)
    perm = np.random.default_rng(5).permutation(len(boxes))
    got = quorlex.order(boxes[perm], page=(0, 0, 1000, 1400), direction="ttb")
    assert perm[got].tolist() == list(range(len(boxes)))


# two tiers of two columns of paragraphs, the tiers parted by a gap across
# the page wider than the gaps between paragraphs, and a rule printed in
# that gap; text boxes in reading order (the upper tier before the lower)
TIER_TEXT = [(50, 50, 480, 200), (50, 210, 480, 400), (520, 50, 950, 150), (520, 160, 950, 400),
             (50, 428, 480, 600), (50, 610, 480, 950), (520, 428, 950, 700), (520, 710, 950, 950)]
DASH_CASES = {
    # a dash splitting the gap into two narrow ones would join the tiers,
    # reading each column down through both
    "a dash in the middle of one column": [(200, 413, 330, 415)],
    "a rule under one column, as wide as it": [(50, 413, 480, 415)],
    "a dash in each column, at different heights": [(200, 406, 330, 408), (680, 419, 790, 421)],
    "a rule across both columns": [(50, 413, 950, 415)],
    "no rule": [],
}


@pytest.mark.parametrize("name", DASH_CASES)
def test_a_dash_within_one_column_parts_no_gap_across_the_page(name: str) -> None:
    rules = DASH_CASES[name]
    boxes = np.array(TIER_TEXT + rules, dtype=np.float64)
    labels = ["text"] * len(TIER_TEXT) + ["SeparatorRegion"] * len(rules)
    perm = np.random.default_rng(11).permutation(len(boxes))
    got = quorlex.order(boxes[perm], [labels[i] for i in perm], page=(0.0, 0.0, 1000.0, 1000.0), engine="auto")
    # the text as the tiers read it, then the rules in the order given
    rules_given = [int(i) for i in perm if i >= len(TIER_TEXT)]
    assert perm[got].tolist() == list(range(len(TIER_TEXT))) + rules_given


# right-to-left manuscript pages of handwritten lines that overlap their
# neighbours, whose main text is parted into blocks where a line of another
# width starts, listed in reading order: the notes in the margin follow the
# whole main text, not the block they stand beside
MAIN_TEXT_CASES: dict[str, list[tuple[int, int, int, int]]] = {
    # ten full lines, then five shorter ones; two notes in the left margin
    # (where the lines end) beside the first block
    "notes beside the first of two blocks": (
        [(150, 100 + 40 * i, 800, 155 + 40 * i) for i in range(10)]
        + [(250, 500 + 40 * i, 700, 555 + 40 * i) for i in range(5)]
        + [(30, 300, 130, 345), (30, 350, 130, 395)]),
    # three short opening lines over the text, a short last line, and a
    # catchword under it: the notes come after the last line, before the
    # catchword
    "opening lines, a short last line and a catchword": (
        [(250, 60 + 40 * i, 700, 115 + 40 * i) for i in range(3)]
        + [(150, 180 + 40 * i, 800, 235 + 40 * i) for i in range(12)]
        + [(300, 655, 650, 710)]
        + [(30, 400, 130, 445), (30, 450, 130, 495), (150, 740, 230, 770)]),
    # eight full lines, four shorter ones, eight full ones: no block holds
    # half of the lines, the main text does; three notes beside its middle
    "a main text of three blocks, none of them half of it": (
        [(150, 100 + 40 * i, 800, 155 + 40 * i) for i in range(8)]
        + [(300, 420 + 40 * i, 650, 475 + 40 * i) for i in range(4)]
        + [(150, 580 + 40 * i, 800, 635 + 40 * i) for i in range(8)]
        + [(20, 450 + 60 * i, 130, 500 + 60 * i) for i in range(3)]),
    # a second run of lines of the main block's width standing under a gap
    # is text of its own: the notes beside the first are read before it
    "a run of lines under a gap": (
        [(150, 100 + 40 * i, 800, 155 + 40 * i) for i in range(10)]
        + [(30, 300, 130, 345), (30, 350, 130, 395)]
        + [(150, 600 + 40 * i, 800, 655 + 40 * i) for i in range(4)]),
}


@pytest.mark.parametrize("name", list(MAIN_TEXT_CASES))
def test_margin_notes_follow_the_whole_main_text(name: str) -> None:
    arr = np.array(MAIN_TEXT_CASES[name], dtype=np.float64)
    perm = np.random.default_rng(11).permutation(len(arr))
    got = quorlex.order(arr[perm], page=(0, 0, 1000, 1400), direction="rtl")
    assert perm[got].tolist() == list(range(len(arr)))


def _ruled_table(x1: float, y1: float, x2: float, y2: float, across: int,
                 down: int) -> list[tuple[float, float, float, float]]:
    """The rules, 4 thick, of a table ruled as a grid over x1..x2, y1..y2
    whose cells are not given: `across` rules across and `down` rules down."""
    ys = np.linspace(y1, y2, across).tolist()
    xs = np.linspace(x1, x2, down).tolist()
    return [(x1, y - 2, x2, y + 2) for y in ys] + [(x - 2, y1, x + 2, y2) for x in xs]


# the text boxes in reading order, then the rules printed on the page
RULED_PAGE_CASES: dict[str, tuple[list[tuple[float, float, float, float]], list[tuple[float, float, float, float]]]] = {
    # a rule across the page drawn out past the columns to the margins
    # closes the tier as one ending level with them does
    "a rule drawn out to the margins closes the tier": (
        [(50, 50, 480, 400), (520, 50, 950, 400), (50, 430, 480, 950), (520, 430, 950, 950)],
        [(20, 412, 980, 418)]),
    # a ruled table, its cells not given, set in the right column right under
    # a paragraph: a box of that column, its ruling no dash leaving the gap
    # above it open across the page
    "a ruled table under a paragraph of its column": (
        [(50, 50, 480, 190), (50, 230, 480, 560), (50, 580, 480, 950),
         (520, 50, 950, 190), (520, 460, 950, 730), (520, 750, 950, 950)],
        _ruled_table(530, 215, 940, 420, 6, 5)),
    # two ruled tables side by side, a gutter apart, at overlapping heights:
    # their borders are no double rule and their rules do not meet, so each
    # stays a table within its column
    "ruled tables in two columns a gutter apart": (
        [(50, 50, 470, 343), (50, 574, 470, 787), (50, 815, 470, 950),
         (500, 50, 920, 185), (500, 195, 920, 382), (500, 539, 920, 794), (500, 817, 920, 950)],
        _ruled_table(60, 355, 477, 544, 3, 3) + _ruled_table(499, 416, 925, 516, 3, 4)),
}


@pytest.mark.parametrize("name", RULED_PAGE_CASES)
def test_printed_rules_as_real_pages_give_them(name: str) -> None:
    text, rules = RULED_PAGE_CASES[name]
    boxes = np.array(text + rules, dtype=np.float64)
    labels = ["TextRegion"] * len(text) + ["SeparatorRegion"] * len(rules)
    got = quorlex.order(boxes, labels, page=(0.0, 0.0, 1000.0, 1000.0), engine="auto").tolist()
    assert got == list(range(len(boxes)))


def _paragraph(x1: float, x2: float, y: float, count: int, name: str) -> list[tuple[str, tuple[float, ...]]]:
    """Lines 24 tall, 30 apart, from `y` down: name0, name1, ..."""
    return [(f"{name}{i}", (x1, y + 30 * i, x2, y + 30 * i + 24)) for i in range(count)]


# pages with lines split in two half-height lines within their height:
# boxes named in reading order, the page, the direction
SPLIT_CASES: dict[str, tuple[list[tuple[str, tuple[float, ...]]], tuple[float, ...], str]] = {
    # double-line commentary opening each vertical column: both halves,
    # then the rest of the column, before the next column
    "commentary opening each column": (
        [box for c in range(4) for box in [
            (f"R{c}", (911 - 100 * c, 100, 940 - 100 * c, 400)), (f"L{c}", (880 - 100 * c, 100, 909 - 100 * c, 400)),
            (f"B{c}", (880 - 100 * c, 405, 940 - 100 * c, 1300))]],
        (0, 0, 1000, 1400), "ttb"),
    # commentary ending each column: the column's top, then its halves
    "commentary ending each column": (
        [box for c in range(4) for box in [
            (f"T{c}", (880 - 100 * c, 100, 940 - 100 * c, 700 + 50 * c)),
            (f"R{c}", (911 - 100 * c, 705 + 50 * c, 940 - 100 * c, 1300)),
            (f"L{c}", (880 - 100 * c, 705 + 50 * c, 909 - 100 * c, 1300))]],
        (0, 0, 1000, 1400), "ttb"),
    # a fraction inside a line of text: the line's first piece, numerator,
    # denominator, the rest of the line, then the next line
    "a fraction inside a line": (
        _paragraph(50, 550, 100, 2, "a")
        + [("x", (50, 160, 150, 184)), ("num", (153, 160, 250, 171)), ("den", (153, 173, 250, 184)),
           ("rest", (253, 160, 550, 184))]
        + _paragraph(50, 550, 190, 3, "b"),
        (0, 0, 600, 800), "ltr"),
}


def _names_read(named: Sequence[tuple[str, tuple[float, ...]]], page: tuple[float, ...], direction: str,
                seed: int) -> list[str]:
    """The names of the boxes of `named` in the order auto reads them, given shuffled (without labels)."""
    boxes = np.array([b for _, b in named], dtype=np.float64)
    perm = np.random.default_rng(seed).permutation(len(boxes))
    got = quorlex.order(boxes[perm], page=page, direction=direction)
    return [named[perm[i]][0] for i in got]


@pytest.mark.parametrize("name", SPLIT_CASES)
def test_lines_split_in_two_are_read_whole(name: str) -> None:
    named, page, direction = SPLIT_CASES[name]
    assert _names_read(named, page, direction, 13) == [n for n, _ in named]


def test_two_lines_of_a_paragraph_are_no_split_line() -> None:
    # a note in the margin as tall as two lines of a paragraph and level
    # with them is no piece of a line split in two: the paragraph is read
    # through, the note after it
    named = _paragraph(100, 500, 100, 6, "l") + [("m", (40.0, 160.0, 95.0, 214.0))]
    boxes = np.array([b for _, b in named], dtype=np.float64)
    got = quorlex.order(boxes, page=(0, 0, 600, 800))
    assert [named[i][0] for i in got] == [n for n, _ in named]


def test_a_rule_between_pieces_parts_them() -> None:
    # the bottoms of three columns of a tier line up as the pieces of a
    # line split in two would (a paragraph, two short ones stacked, a
    # paragraph); the rules printed in the gutters keep them columns
    named = [("P1", (50.0, 100.0, 250.0, 490.0)), ("A", (50.0, 500.0, 250.0, 560.0)),
             ("P2", (260.0, 100.0, 460.0, 490.0)), ("U", (260.0, 500.0, 460.0, 528.0)),
             ("L", (260.0, 532.0, 460.0, 560.0)), ("P3", (470.0, 100.0, 670.0, 490.0)),
             ("B", (470.0, 500.0, 670.0, 560.0)), ("r1", (254.0, 100.0, 256.0, 560.0)),
             ("r2", (464.0, 100.0, 466.0, 560.0))]
    boxes = np.array([b for _, b in named], dtype=np.float64)
    labels = ["text"] * 7 + ["SeparatorRegion"] * 2
    got = quorlex.order(boxes, labels, page=(0, 0, 700, 800))
    assert [named[i][0] for i in got] == [n for n, _ in named]


# columns of lines running down to the foot of the page, the left one
# ending in a short line (a block of its own), the right one ending higher
# or level with it; boxes with class names in reading order
_LEFT_TO_FOOT = [*_typeset_lines(58, 301, 100, 54), ((58, 748, 180, 757), "TextLine")]
FOOT_CASES: dict[str, list[tuple[tuple[float, float, float, float], str]]] = {
    # the left column's last line, in the page's bottom strip, stands a
    # line spacing under the line above it: it ends the column, it is no
    # running foot read after the right column
    "a column's last line near the foot of the page": [*_LEFT_TO_FOOT, *_typeset_lines(311, 554, 100, 30)],
    "a last line of each column level near the foot": [
        *_LEFT_TO_FOOT, *_typeset_lines(311, 554, 100, 54), ((311, 748, 420, 757), "TextLine")],
    # a page number set apart under the columns is still the foot, read last
    "a page number set apart under the columns": [
        *_LEFT_TO_FOOT, *_typeset_lines(311, 554, 100, 30), ((280, 772, 292, 781), "TextLine")],
}


@pytest.mark.parametrize("name", FOOT_CASES)
def test_a_line_spacing_above_the_foot_parts_no_running_foot(name: str) -> None:
    assert _read_shuffled((0.0, 0.0, 612.0, 792.0), FOOT_CASES[name], seed=7) == list(range(len(FOOT_CASES[name])))


# pieces beside a row (step 8): page and boxes in reading order
COLUMN_PIECE_CASES: dict[str, tuple[tuple[float, float, float, float], list[tuple[float, float, float, float]]]] = {
    # the pieces of a display formula: a fraction's numerator a few pixels
    # right of the first row, the next row under it, the denominator
    # spanning the narrow gap between them: the numerator is read with its
    # row, before the next row
    "a formula's rows either side of a narrow gap that a box spans": ((0, 0, 1700, 2200), [
        (271, 900, 1479, 1050), (608, 1088, 990, 1140), (999, 1108, 1089, 1129), (615, 1166, 997, 1224),
        (841, 1213, 1081, 1240), (271, 1270, 1479, 1336)]),
    # a subscript piece at the end of a heading, with no column neighbour,
    # is read before the heading below that stands further left
    "a subscript piece at the end of a heading": ((0, 0, 600, 800), [
        (100, 100, 300, 120), (301, 110, 310, 124), (60, 126, 280, 146), (60, 160, 550, 400)]),
}


@pytest.mark.parametrize("name", COLUMN_PIECE_CASES)
def test_pieces_beside_a_row_read_before_the_row_under_it(name: str) -> None:
    page, items = COLUMN_PIECE_CASES[name]
    boxes = np.array(items, dtype=np.float64)
    perm = np.random.default_rng(11).permutation(len(boxes))
    assert perm[quorlex.order(boxes[perm], page=page)].tolist() == list(range(len(boxes)))


def _column_lines(x: float, top: float, count: int) -> list[tuple[float, float, float, float]]:
    return [(x, top + 14 * k, x + 200, top + 14 * k + 10) for k in range(count)]


# columns, not pieces: a column beside the row of the left column goes on
# beside the box under that row, or is as wide as it; boxes in reading order
COLUMNS_BESIDE_ROWS: dict[str, list[tuple[float, float, float, float]]] = {
    "two columns of lines over a picture spanning both": [
        *_column_lines(60, 100, 10), *_column_lines(300, 100, 10), (60, 260, 500, 400)],
    "a short right column of lines beside two paragraphs": [
        *_column_lines(60, 100, 4), *_column_lines(60, 170, 4), *_column_lines(300, 100, 3)],
    "a short right paragraph beside the first of two": [(60, 100, 260, 160), (60, 180, 260, 300), (300, 100, 500, 150)],
}


@pytest.mark.parametrize("name", COLUMNS_BESIDE_ROWS)
def test_columns_beside_a_row_still_read_column_by_column(name: str) -> None:
    boxes = np.array(COLUMNS_BESIDE_ROWS[name], dtype=np.float64)
    perm = np.random.default_rng(3).permutation(len(boxes))
    assert perm[quorlex.order(boxes[perm], page=(0, 0, 600, 800))].tolist() == list(range(len(boxes)))


def _section(x: float, widths: tuple[float, float, float], rows: int, name: str) -> list[tuple[str, tuple[float, ...]]]:
    """A heading `name`h over `rows` rows of a key `name`k and a value `name`v, the heading `widths[0]` wide flush
    with the keys (`widths[1]` wide), the values `widths[2]` wide 20 right of them; the heading at y 300, rows 25 apart."""
    h, k, v = widths
    out: list[tuple[str, tuple[float, ...]]] = [(f"{name}h", (x, 300, x + h, 315))]
    for i in range(rows):
        y = 330 + 25 * i
        out += [(f"{name}k{i}", (x, y, x + k, y + 14)), (f"{name}v{i}", (x + k + 20, y, x + k + 20 + v, y + 14))]
    return out


# name: (boxes named in reading order on an 800 x 1000 page, each named by
# its section's letter, then h (heading), k (key) or v (value)); sections
# of a form side by side, each under a heading set flush with its keys,
# their gutters no wider than those inside them, and values standing in a
# column of their own beside a heading narrower than its keys
HEADED_SECTION_CASES: dict[str, list[tuple[str, tuple[float, ...]]]] = {
    "two sections under headings side by side": (
        _section(50, (150, 80, 240), 3, "l") + _section(420, (60, 80, 180), 3, "r")),
    "three sections, one heading wider than its fields": (
        _section(40, (60, 60, 120), 2, "a") + _section(280, (200, 60, 120), 3, "b")
        + _section(540, (50, 60, 120), 2, "c")),
}


@pytest.mark.parametrize("name", HEADED_SECTION_CASES)
def test_form_sections_under_headings_side_by_side(name: str) -> None:
    named = HEADED_SECTION_CASES[name]
    boxes = np.array([b for _, b in named], dtype=np.float64)
    perm = np.random.default_rng(5).permutation(len(boxes))
    roles = {"h": "Section-header", "k": "question", "v": "answer"}
    labels = [roles[named[i][0][1]] for i in perm]
    got = quorlex.order(boxes[perm], labels, page=(0.0, 0.0, 800.0, 1000.0), engine="auto")
    assert [named[perm[i]][0] for i in got] == [n for n, _ in named]
# two tiers of two columns whose paragraphs stand 10 apart, the tiers 14
# apart: a gap no wider than the others, which alone parts no tiers
NARROW_TIERS = [(50, 100, 480, 300), (50, 310, 480, 450), (520, 100, 950, 250), (520, 260, 950, 450),
                (50, 464, 480, 700), (50, 710, 480, 900), (520, 464, 950, 650), (520, 660, 950, 900)]
BY_TIERS, BY_COLUMNS = [0, 1, 2, 3, 4, 5, 6, 7], [0, 1, 4, 5, 2, 3, 6, 7]
RULE = "SeparatorRegion"
# page bounds, the boxes (rules given after the others), and the order of
# the boxes that are no rules
NARROW_RULED_CASES: dict[str, tuple[tuple[float, ...], list[tuple[tuple[float, ...], str]], list[int]]] = {
    "no rule": ((0, 0, 1000, 1000), [(box, "text") for box in NARROW_TIERS], BY_COLUMNS),
    "a rule across both columns in the narrow gap": (
        (0, 0, 1000, 1000), [*((box, "text") for box in NARROW_TIERS), ((50, 456, 950, 458), RULE)], BY_TIERS),
    "the two lines of a double rule": (
        (0, 0, 1000, 1000),
        [*((box, "text") for box in NARROW_TIERS), ((50, 455, 950, 456), RULE), ((50, 458, 950, 459), RULE)],
        BY_TIERS),
    "a rule under one column spans none": (
        (0, 0, 1000, 1000), [*((box, "text") for box in NARROW_TIERS), ((50, 456, 480, 458), RULE)], BY_COLUMNS),
    # a newspaper's: a head set high on the right, a short rule in two
    # pieces over the gutter between the heads set lower and the column
    # under them; without the rule's cut the heads further left, lower
    # down, were read before the one above them
    "a short rule across a gutter under a head set high": (
        (0, 0, 10104, 6968),
        [((8138, 1269, 9347, 1541), "header"), ((5366, 1606, 5686, 1719), "header"),
         ((6862, 1620, 8254, 1737), "header"), ((5285, 3835, 6761, 6447), "text"),
         ((6786, 1550, 6968, 1554), RULE), ((6592, 1557, 6936, 1562), RULE)],
        [0, 1, 2, 3]),
}


@pytest.mark.parametrize("name", NARROW_RULED_CASES)
def test_a_rule_across_columns_closes_the_tier_however_narrow_the_gap(name: str) -> None:
    page, items, text_order = NARROW_RULED_CASES[name]
    boxes = np.array([box for box, _ in items], dtype=np.float64)
    labels = [label for _, label in items]
    perm = np.random.default_rng(5).permutation(len(boxes))
    got = quorlex.order(boxes[perm], [labels[i] for i in perm], page=page, engine="auto")
    # the rules are read after the text, in the order given
    rules_given = [int(i) for i in perm if labels[i] == RULE]
    assert perm[got].tolist() == text_order + rules_given
def _hand_lines(x1: float, x2: float, top: float, count: int) -> list[tuple[float, float, float, float]]:
    """`count` handwritten lines 100 tall, each starting 60 under the top of the one above (40 inside it)."""
    return [(x1, top + 60 * k, x2, top + 60 * k + 100) for k in range(count)]


# thick lines of a hand (650 wide, 100 tall: 6.5 times as wide as tall)
# that reach into their neighbours, with notes in a margin; boxes in
# reading order
HAND_LINE_CASES: dict[str, tuple[str, list[tuple[float, float, float, float]]]] = {
    # the notes stand in the margin where the right-to-left lines begin:
    # read box by box, that margin came first
    "notes beside the start of right-to-left lines follow the text": ("rtl", [
        *_hand_lines(100, 750, 100, 12),
        (780, 400, 950, 460), (780, 450, 950, 510), (780, 500, 950, 560)]),
    # a paragraph of a hand under two notes in the margin at its left
    "notes in the left margin of left-to-right lines follow the text": ("ltr", [
        *_hand_lines(250, 900, 100, 12), (30, 300, 200, 360), (30, 350, 200, 410)]),
}


@pytest.mark.parametrize("name", HAND_LINE_CASES)
def test_overlapping_thick_lines_of_a_hand_read_as_lines(name: str) -> None:
    direction, items = HAND_LINE_CASES[name]
    boxes = np.array(items, dtype=np.float64)
    perm = np.random.default_rng(5).permutation(len(boxes))
    got = quorlex.order(boxes[perm], page=(0, 0, 1000, 1400), direction=direction)
    assert perm[got].tolist() == list(range(len(boxes)))


def _lines(x1: float, x2: float, top: float, count: int, pitch: float = 13.6) -> list[tuple[float, float, float, float]]:
    """`count` lines of type 10 tall from `top` down, one every `pitch`."""
    return [(x1, top + pitch * k, x2, top + pitch * k + 10) for k in range(count)]


# pages of lines (a PDF's text layer), boxes in reading order: terms in a
# column of their own, each level with the first line of its description
# across a gutter, glyph boxes of one line differing by their ascenders
TERM_CASES: dict[str, list[tuple[float, float, float, float]]] = {
    "a definition list: terms stacked on one description, descriptions of several lines": [
        *_lines(178, 540, 75, 2), (178, 102.5, 245, 110),  # the end of the item before
        (101, 115, 135, 122), (101, 128.5, 135, 135.5), (101, 144, 135, 149), (101, 155.7, 135, 162.5),
        *_lines(178, 540, 154.7, 4), (178, 209, 380, 219),
        (101, 228, 147, 234), *_lines(178, 540, 226.5, 3),
        (101, 272, 158, 281), (178, 271.3, 511, 281),
        *_lines(72, 540, 293.5, 2), (99, 320.8, 413, 330.8)],
    "a table of keys under a paragraph, values of any width": [
        *_lines(72, 540, 293.5, 2), (99, 320.8, 413, 330.8),
        *[box for k, (key, value) in enumerate([(6, 23), (6, 29), (6, 52), (6, 75), (29, 35), (6, 69),
                                                (28, 331), (28, 63)])
          for box in ((101, 349 + 17.6 * k, 101 + key, 354 + 17.6 * k),
                      (178, 347 + 17.6 * k, 178 + value, 354 + 17.6 * k))],
        (89, 500, 534, 510)],
}


@pytest.mark.parametrize("name", TERM_CASES)
def test_terms_read_each_before_its_description(name: str) -> None:
    boxes = np.array(TERM_CASES[name], dtype=np.float64)
    perm = np.random.default_rng(7).permutation(len(boxes))
    got = quorlex.order(boxes[perm], ["TextLine"] * len(boxes), page=(0, 0, 612, 792), engine="auto")
    assert perm[got].tolist() == list(range(len(boxes)))


def test_columns_of_text_are_no_terms() -> None:
    # two typeset columns whose short lines (a heading, last lines of
    # paragraphs) stand level with lines of the column beside them: read
    # column by column
    left = [*_lines(72, 296, 100, 5), (72, 168, 150, 178), (72, 195.2, 130, 205.2), *_lines(72, 296, 208.8, 4),
            (72, 263.2, 180, 273.2), (72, 290.4, 140, 300.4), *_lines(72, 296, 304, 3)]
    right = _lines(316, 540, 100, 18)
    boxes = np.array(left + right, dtype=np.float64)
    perm = np.random.default_rng(7).permutation(len(boxes))
    got = quorlex.order(boxes[perm], ["TextLine"] * len(boxes), page=(0, 0, 612, 792), engine="auto")
    assert perm[got].tolist() == list(range(len(boxes)))
# three columns of regions, each opening at the top of the page: a title
# over the first, a heading and a first line over the second, a block of
# two lines over the third, all above one thin gap across the page (4
# units, where the columns' own gaps are 8); boxes in reading order
_COLUMN_TOPS: list[tuple[float, float, float, float]] = [
    (40, 40, 190, 56), (40, 74, 190, 130), (40, 138, 190, 260), (40, 268, 190, 400),
    (230, 42, 330, 56), (230, 60, 380, 68), (230, 76, 380, 160), (230, 168, 380, 400),
    (420, 44, 570, 70), (420, 90, 570, 150), (420, 158, 570, 400)]
_THREE_COLUMNS: list[tuple[float, float, float, float]] = [
    (40, 74, 190, 130), (40, 138, 190, 260), (40, 268, 190, 400),
    (230, 74, 380, 160), (230, 168, 380, 400), (420, 74, 570, 150), (420, 158, 570, 400)]
_Items = list[tuple[tuple[float, float, float, float], str]]


def _as_text(boxes: list[tuple[float, float, float, float]]) -> _Items:
    return [(box, "text") for box in boxes]


HEAD_STRIP_CASES: dict[str, _Items] = {
    "the tops of three columns over a thin gap across the page": _as_text(_COLUMN_TOPS),
    # a running head in two pieces, each starting where a column starts,
    # set off by a little more than the columns' own gaps (10 units): still
    # read first
    "a running head set off from the columns it stands over": _as_text([
        (40, 54, 150, 64), (230, 54, 330, 64), *_THREE_COLUMNS]),
    # a thin gap under a running head in two pieces over two columns and a
    # page number over the end of the last: the number goes on down no
    # column, so the strip is still a running head
    "a running head over columns and a page number": _as_text([
        (40, 56, 150, 70), (230, 56, 330, 70), (540, 56, 570, 70), *_THREE_COLUMNS]),
    # a head over the first column and a page number, a thin gap under
    # them: only one column goes on under the strip
    "a running head over one column and a page number": _as_text([
        (40, 56, 150, 70), (540, 56, 570, 70), *_THREE_COLUMNS]),
    # boxes given as page headers lined up with the columns, over a thin
    # gap: the strip may be read as the columns' tops, the page headers
    # are still read together before the body
    "page headers over columns": [
        ((40, 56, 150, 70), "Page-header"), ((230, 56, 330, 70), "Page-header"), *_as_text(_THREE_COLUMNS)],
}


@pytest.mark.parametrize("name", HEAD_STRIP_CASES)
def test_the_tops_of_columns_are_no_running_head(name: str) -> None:
    items = HEAD_STRIP_CASES[name]
    assert _read_shuffled((0.0, 0.0, 612.0, 792.0), items, seed=3) == list(range(len(items)))


# pages of manuscript and book lines: boxes named in reading order, the
# page, the direction
_NamedBoxes = list[tuple[str, tuple[float, float, float, float]]]


def _commentary_column(x: float, top: float, split: float, end: float, c: int) -> _NamedBoxes:
    """A vertical column at `x`, 60 wide, from `top` to 1300: its main text
    down to `split`, then two half-width lines of commentary to `end`
    (right half first), then its main text again."""
    return [(f"T{c}", (x, top, x + 60, split - 5)), (f"R{c}", (x + 31, split, x + 60, end)),
            (f"L{c}", (x, split, x + 29, end)), (f"B{c}", (x, end + 5, x + 60, 1300))]


BOOK_LINE_CASES: dict[str, tuple[_NamedBoxes, tuple[float, ...], str]] = {
    # columns set close together whose commentary starts and ends level:
    # each column's pieces stand right beside those of the next, as the
    # lines of a paragraph would, and the column is still read whole
    "commentary level in neighbouring columns": (
        [box for c in range(4) for box in _commentary_column(880 - 70 * c, 100, 505, 900, c)],
        (0, 0, 1000, 1400), "ttb"),
    # a right-to-left text whose lines do not overlap, broken by a short
    # line set where its lines begin, with notes in the margin beside its
    # upper part: the whole text, then the notes
    "notes beside a text broken by a short line": (
        [(f"l{i}", (200.0, 100.0 + 40 * i, 800.0, 136.0 + 40 * i)) for i in range(10)]
        + [("short", (600.0, 500.0, 800.0, 536.0))]
        + [(f"m{i}", (200.0, 540.0 + 40 * i, 800.0, 576.0 + 40 * i)) for i in range(3)]
        + [("n0", (40.0, 200.0, 170.0, 236.0)), ("n1", (40.0, 240.0, 170.0, 276.0))],
        (0, 0, 1000, 1400), "rtl"),
}


@pytest.mark.parametrize("name", BOOK_LINE_CASES)
def test_book_and_manuscript_lines(name: str) -> None:
    named, page, direction = BOOK_LINE_CASES[name]
    assert _names_read(named, page, direction, 5) == [n for n, _ in named]


def _column_table(x: tuple[float, ...], top: float, rows: list[list[int]], pitch: float = 13.0,
           padding: float = 6.0) -> list[tuple[float, float, float, float]]:
    """Cells of type 10 tall in columns starting at `x`, row by row, each cell's lines (`rows`: the lines of each
    cell) at `pitch` from top to top, rows `padding` apart; boxes in reading order, each cell whole."""
    out: list[tuple[float, float, float, float]] = []
    for cells in rows:
        for left, lines in zip(x, cells):
            out += [(left, top + pitch * k, left + 40 - 6 * k, top + pitch * k + 10) for k in range(lines)]
        top += pitch * max(cells) + padding
    return out


_CELLS = _column_table((76, 152, 232), 178, [[2, 1, 2], [1, 2, 1], [1, 1, 1]])
_MANY_CELLS = _column_table((76, 152, 232), 178, [[2, 1, 2], [1, 2, 1], [1, 1, 1], [1, 1, 2], [2, 1, 1], [1, 1, 1]])

# pages of lines (a PDF's text layer), boxes in reading order: two columns
# of text, a table set inside the left one under its caption, its cells of
# one or two lines, the rows padded apart
COLUMN_TABLE_CASES: dict[str, list[tuple[float, float, float, float]]] = {
    "a table inside the left column, read by columns before": [
        *_lines(72, 296, 100, 4), (110, 160, 258, 170), *_CELLS, *_lines(72, 296, 262, 5), *_lines(316, 540, 100, 18)],
    # so many cells that the band held them for a table across the page
    "a table of many cells beside a column of text, read as rows across it before": [
        *_lines(72, 296, 100, 4), (110, 160, 258, 170), *_MANY_CELLS, *_lines(72, 296, 340, 5),
        *_lines(316, 540, 100, 24)],
    # the same table on a page of one column, under a paragraph
    "a table across a page of one column": [*_lines(72, 296, 100, 4), (110, 160, 258, 170), *_CELLS,
                                             *_lines(72, 296, 262, 5)],
    # cells of one line each: every row a row of the table
    "cells of one line each": [*_lines(72, 296, 100, 4), *_column_table((76, 152, 232), 160, [[1, 1, 1]] * 4),
                               *_lines(72, 296, 240, 3), *_lines(316, 540, 100, 13)],
}


@pytest.mark.parametrize("name", COLUMN_TABLE_CASES)
def test_a_table_inside_a_column_reads_row_by_row_each_cell_whole(name: str) -> None:
    boxes = np.array(COLUMN_TABLE_CASES[name], dtype=np.float64)
    perm = np.random.default_rng(11).permutation(len(boxes))
    got = quorlex.order(boxes[perm], ["TextLine"] * len(boxes), page=(0, 0, 612, 792), engine="auto")


# Forms read by their pairs: small pages of the ways forms set their
# fields, boxes in reading order.

def _off_line_fields(rows: int, pitch: float = 40) -> list[tuple[float, float, float, float]]:
    """Labels 16 tall, `pitch` apart, each with its value typed off the
    label's line across a wide gap: 3 above and a unit shorter, or 2 below
    and 3 taller, so that neither both edges nor the centres line up."""
    out: list[tuple[float, float, float, float]] = []
    for i in range(rows):
        y = 100.0 + pitch * i
        out.append((50, y, 150 + 90 * (i % 2), y + 16))
        out.append((330, y - 3, 400, y + 12) if i % 2 == 0 else (330, y + 2, 390, y + 21))
    return out


OFF_LINE_CASES: dict[str, list[tuple[float, float, float, float]]] = {
    "values typed a little off their labels' lines": _off_line_fields(5),
    # labels 14 tall, values of their height set a third of it lower or
    # higher: more than half the height still shared
    "values a third of their height off the line": [
        box for i in range(5) for box in (
            (50.0, 100.0 + 40 * i, 150.0 + 90 * (i % 2), 114.0 + 40 * i),
            (330.0, 105.0 + 40 * i - 10 * (i % 2), 400.0, 119.0 + 40 * i - 10 * (i % 2)))],
    # closer: the values right under each other, still a gap wider than
    # the next line of a column has
    "rows of fields set closer": _off_line_fields(6, pitch=34),
    # a label without a value among them, as forms leave fields empty
    "an empty field among them": [*_off_line_fields(2), (50, 180, 160, 196), *(
        (x1, y1 + 120, x2, y2 + 120) for x1, y1, x2, y2 in _off_line_fields(3)[2:])],
    # a table inside the right column, one of its rows standing off the line
    # of a one-line paragraph of the left column by chance: the table still
    # stops at the gutter, read after the left column
    "a line beside a table in the next column": [
        (60, 100, 290, 170), (60, 217, 200, 231), (60, 238, 290, 300), (60, 310, 290, 380),
        *((x, 100.0 + 20 * r, x + 60, 110.0 + 20 * r) for r in range(8) for x in (320, 400, 490))],
}


@pytest.mark.parametrize("name", OFF_LINE_CASES)
def test_values_off_their_labels_line_read_in_its_row(name: str) -> None:
    # given without labels: the geometry alone tells the rows
    assert _read_unlabelled(OFF_LINE_CASES[name], 5) == list(range(len(OFF_LINE_CASES[name])))


# a rule across the page grazing the outline of a box it runs on past: two
# columns in two tiers, the right column's upper box outlined a little
# low, the rule across both columns under it (truth without the rule:
# the same order as with the cut); the rule is given after the text
GRAZED = [(50, 50, 480, 400), (520, 50, 950, 403), (50, 430, 480, 950), (520, 430, 950, 950)]
GRAZING_CASES: dict[str, tuple[list[tuple[float, float, float, float]], list[int]]] = {
    # the box holds 3 of the rule's 10: the rule lies in the gap and
    # closes the tier, as it does 3 lower
    "holding less than half its thickness": ([(50, 400, 950, 410)], [0, 1, 2, 3]),
    "clear of the box": ([(50, 403, 950, 413)], [0, 1, 2, 3]),
    # the box holds 7 of its 10: the rule runs through the box's last line
    "holding more than half its thickness": ([(50, 396, 950, 406)], [0, 2, 1, 3]),
    # a rule as thin as a hairline, its middle inside the box
    "a hairline inside the outline": ([(50, 401, 950, 402)], [0, 2, 1, 3]),
    # its pieces joined: the whole rule (6 thick) grazes the box by 2
    "in two pieces, one under each column": ([(50, 401, 480, 407), (480, 401, 950, 407)], [0, 1, 2, 3]),
}


@pytest.mark.parametrize("name", GRAZING_CASES)
def test_a_rule_grazing_a_box_it_runs_past_lies_in_the_gap(name: str) -> None:
    rules, text_order = GRAZING_CASES[name]
    boxes = np.array(GRAZED + rules, dtype=np.float64)
    labels = ["TextRegion"] * len(GRAZED) + ["SeparatorRegion"] * len(rules)
    perm = np.random.default_rng(7).permutation(len(boxes))
    got = perm[quorlex.order(boxes[perm], [labels[i] for i in perm], page=(0.0, 0.0, 1000.0, 1000.0),
                             engine="auto")].tolist()
    assert [i for i in got if i < len(GRAZED)] == text_order


# pages of lines, boxes in reading order, and the blocks they are read in:
# entries set with a hanging indent (a numbered list, a bibliography) whose
# second and last line is short, and short lines under a line that are no
# such line
HANGING_CASES: dict[str, tuple[list[tuple[float, float, float, float]], list[list[int]]]] = {
    # a list from a PDF of a manual: item 1 of four lines, item 2 of two
    "a numbered list with a hanging indent": (
        [(95.9, 77.2, 527.8, 86.3), (120.9, 89.2, 527.8, 98.3), (120.9, 101.2, 527.8, 110.3),
         (120.9, 113.2, 268.4, 122.3), (95.9, 128.8, 527.8, 137.9), (120.9, 140.8, 226.5, 149.9),
         (95.9, 156.4, 404.8, 165.5)],
        [[0, 1, 2, 3], [4, 5], [6]]),
    "a bibliography of two-line entries": (
        [(72, 100, 540, 110), (90, 113, 300, 123), (72, 128, 540, 138), (90, 141, 410, 151),
         (72, 156, 540, 166), (90, 169, 200, 179)],
        [[0, 1], [2, 3], [4, 5]]),
    # a paragraph's first line indented under a paragraph of two lines
    "a short indented line under two lines": (
        [(72, 100, 540, 110), (72, 113, 540, 123), (90, 126, 300, 136)], [[0, 1], [2]]),
    "a short line centred under a line": ([(72, 100, 540, 110), (250, 113, 360, 123)], [[0], [1]]),
    # the indent is four heights of the smaller type, not of the title's
    "an author in smaller type under a title": ([(200, 100, 420, 124), (270, 134, 345, 151)], [[0], [1]]),
    "an indented line reaching past the line's end": ([(72, 100, 400, 110), (97, 113, 560, 123)], [[0], [1]]),
    "an indented line further down than a next line": ([(72, 100, 540, 110), (90, 118, 300, 128)], [[0], [1]]),
}


@pytest.mark.parametrize("direction", ["ltr", "rtl"])
@pytest.mark.parametrize("name", HANGING_CASES)
def test_the_short_last_line_of_an_entry_with_a_hanging_indent_joins_it(name: str, direction: str) -> None:
    boxes_in_order, want = HANGING_CASES[name]
    boxes = np.array(boxes_in_order, dtype=np.float64)
    if direction == "rtl":  # mirrored: lines start at the right
        boxes[:, [0, 2]] = 612 - boxes[:, [2, 0]]
    perm = np.random.default_rng(3).permutation(len(boxes))
    got, blocks = quorlex.order(boxes[perm], ["TextLine"] * len(boxes), page=(0, 0, 612, 792), engine="auto",
                                direction=direction, blocks=True)
    assert perm[got].tolist() == list(range(len(boxes)))
    assert [perm[b].tolist() for b in blocks] == want
