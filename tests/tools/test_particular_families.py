"""The reading rules of the families of particular layouts hold on their pages.

Each family has a checker that reads a page box by box in its true order,
asserts the rules its docstring states, and names the features the page
shows (a marginal note, an empty band, a rule across the page, ...); every
feature must turn up on some of the seeds, so that no rule is checked only
on pages that never exercise it.
"""

from __future__ import annotations

from collections.abc import Callable
from typing import Any

import numpy as np
import pytest

from quorlex_tools import synthetic

Box = dict[str, Any]

SEEDS = [*range(10), *synthetic.HELD_OUT_SEEDS[:4]]


def _read(page: dict[str, Any]) -> list[Box]:
    return sorted(page["boxes"], key=lambda b: b["order"])


def _runs(seq: list[Box]) -> list[str]:
    """The regions in the order they are read, each once: a region read in two runs shows twice."""
    runs: list[str] = []
    for b in seq:
        r = b.get("region")
        if r is not None and (not runs or runs[-1] != r):
            runs.append(r)
    return runs


def _in(seq: list[Box], region: str) -> list[Box]:
    return [b for b in seq if b.get("region") == region]


def _x_overlap(a: Box, b: Box) -> float:
    return float(min(a["bbox"][2], b["bbox"][2]) - max(a["bbox"][0], b["bbox"][0]))


def _y_overlap(a: Box, b: Box) -> float:
    return float(min(a["bbox"][3], b["bbox"][3]) - max(a["bbox"][1], b["bbox"][1]))


def _top_to_bottom(boxes: list[Box]) -> None:
    for a, b in zip(boxes, boxes[1:]):
        assert b["bbox"][1] >= a["bbox"][3] - 0.01, (a, b)


def _headings_lead(seq: list[Box]) -> None:
    """A heading is followed by the box right under it, in its column."""
    for a, b in zip(seq, seq[1:]):
        if a["label"] == "Section-header" and a.get("region") is not None:
            assert b.get("region") == a["region"], (a, b)
            assert b["bbox"][1] >= a["bbox"][3] - 0.01 and _x_overlap(a, b) > 0, (a, b)


def _manuscript(page: dict[str, Any]) -> set[str]:
    seq = _read(page)
    assert _runs(seq) in (["main"], ["main", "note"])
    main, note = _in(seq, "main"), _in(seq, "note")
    for lines in (main, note):
        for a, b in zip(lines, lines[1:]):
            ha = a["bbox"][3] - a["bbox"][1]
            share = (a["bbox"][3] - b["bbox"][1]) / ha
            assert 0.1 - 0.01 <= share <= 0.5 + 0.01, (a, b)
            assert b["bbox"][1] > a["bbox"][1]
    if note:
        # beside the main block, and shorter lines
        left = min(b["bbox"][0] for b in main)
        right = max(b["bbox"][2] for b in main)
        assert all(b["bbox"][2] < left or b["bbox"][0] > right for b in note)
        assert max(b["bbox"][2] - b["bbox"][0] for b in note) < np.median([b["bbox"][2] - b["bbox"][0] for b in main])
    seen = {"note-left" if note and note[0]["bbox"][0] < main[0]["bbox"][0] else "note-right"} if note else set()
    ends = [b["bbox"][0] for b in main]
    if max(ends) - min(ends) > 0.1 * (max(b["bbox"][2] for b in main) - min(ends)):
        seen.add("uneven ends")
    return seen


def _table_cells(page: dict[str, Any]) -> set[str]:
    seq = _read(page)
    assert seq[-1]["label"] == "Page-number"
    tables = sorted({b["region"] for b in seq if "region" in b})
    assert tables in (["table-1"], ["table-1", "table-2"])
    assert _runs(seq) == tables  # each table read as one run, in its place
    seen = {f"{len(tables)} tables"}
    for t in tables:
        caption, *cells = _in(seq, t)
        assert caption["label"] == "Caption" and all(c["label"] == "Text" for c in cells)
        assert all(c["bbox"][1] >= caption["bbox"][3] for c in cells)
        rows, width = 1, 1
        cols = 1
        for a, b in zip(cells, cells[1:]):
            if b["bbox"][1] >= a["bbox"][3]:  # the next row, from its left
                rows += 1
                cols = 1
            else:  # the next cell along the row
                assert b["bbox"][0] >= a["bbox"][2] and _y_overlap(a, b) > 0, (a, b)
                cols += 1
                width = max(width, cols)
        assert 6 <= rows <= 41 and 2 <= width <= 8
        # the text after a table is under it in its column, or starts the next column
        after = seq[seq.index(cells[-1]) + 1]
        if after["label"] != "Page-number":
            below = after["bbox"][1] > cells[-1]["bbox"][3] and _x_overlap(after, caption) > 0
            assert below or after["bbox"][0] > caption["bbox"][2], after
        seen.add("long table" if rows > 25 else "short table")
    return seen


def _headed_columns(page: dict[str, Any]) -> set[str]:
    seq = _read(page)
    start = 1 if seq[0]["label"] == "Page-header" else 0
    assert seq[start]["label"] == "Title" and seq[-1]["label"] == "Page-number"
    runs = _runs(seq)
    assert runs == [f"col-{k + 1}" for k in range(len(runs))] and len(runs) in (2, 3)
    columns = [_in(seq, r) for r in runs]
    for col in columns:
        _top_to_bottom(col)
    _headings_lead(seq)
    # blocks line up across the gutter: the columns start and end level
    assert max(c[0]["bbox"][1] for c in columns) - min(c[0]["bbox"][1] for c in columns) <= 1.01
    assert max(c[-1]["bbox"][3] for c in columns) - min(c[-1]["bbox"][3] for c in columns) <= 1.01
    seen = {f"{len(runs)} columns"}
    if any(b["label"] == "Section-header" for b in seq):
        seen.add("headings")
    return seen


def _vertical(page: dict[str, Any]) -> set[str]:
    seq = _read(page)
    *body, title, folio = seq
    assert (title["label"], folio["label"]) == ("Page-header", "Page-number")
    assert max(title["bbox"][3], folio["bbox"][3]) < min(b["bbox"][1] for b in body)
    runs = _runs(body)
    assert runs == [f"col-{k + 1}" for k in range(len(runs))]
    rights = [max(b["bbox"][2] for b in _in(body, r)) for r in runs]
    assert rights == sorted(rights, reverse=True)  # columns from the right
    seen = set()
    for r in runs:
        pieces = _in(body, r)
        for a, b in zip(pieces, pieces[1:]):
            if b["bbox"][1] >= a["bbox"][3] - 0.01:
                seen.add("continued below a gap" if _x_overlap(a, b) > 0.9 * (a["bbox"][2] - a["bbox"][0])
                         else "text after commentary")
            else:  # the left sub-column after the right one
                assert b["bbox"][2] <= a["bbox"][0] and _y_overlap(a, b) > 0, (a, b)
                seen.add("commentary")
    return seen


def _form_pairs(page: dict[str, Any]) -> set[str]:
    seq = _read(page)
    assert seq[0]["label"] == "Title"
    runs = _runs(seq)
    assert len(runs) == len(set(runs))  # every row and block read in one run
    rows = [r for r in runs if r.startswith("row-")]
    assert rows == [f"row-{k}" for k in range(len(rows))]
    right = max(b["bbox"][2] for b in seq)
    seen = set()
    for r in runs:
        boxes = _in(seq, r)
        if r.startswith("row-"):
            # left to right: each label before its value, a small item at the edge last
            assert all(b["bbox"][0] > a["bbox"][2] for a, b in zip(boxes, boxes[1:])), boxes
            if r != "row-0" and boxes[-1]["bbox"][2] == right and boxes[-1]["bbox"][2] - boxes[-1]["bbox"][0] <= 25:
                seen.add("small item")
        else:
            _top_to_bottom(boxes)
            seen.add("blocks")
    # side-by-side blocks: each whole before the one to its right
    blocks = [_in(seq, r) for r in runs if r.startswith("block-")]
    for a, b in zip(blocks, blocks[1:]):
        if abs(a[0]["bbox"][1] - b[0]["bbox"][1]) < 0.01:
            assert b[0]["bbox"][0] > max(x["bbox"][2] for x in a)
    return seen


def _paper(page: dict[str, Any]) -> set[str]:
    seq = _read(page)
    runs = _runs(seq)
    assert runs in (["col-1", "col-2"], ["front", "col-1", "col-2"])
    cols = [_in(seq, "col-1"), _in(seq, "col-2")]
    for col in cols:
        _top_to_bottom(col)
    _headings_lead(seq)
    assert max(b["bbox"][2] for b in cols[0]) < min(b["bbox"][0] for b in cols[1])
    seen = set()
    # an empty band across both columns: both columns go on below it
    spans = sorted((b["bbox"][1], b["bbox"][3]) for b in cols[0] + cols[1])
    reach = spans[0][1]
    for top, foot in spans[1:]:
        if top - reach > 60:
            assert all(col[0]["bbox"][1] < reach and col[-1]["bbox"][3] > top for col in cols)
            seen.add("band")
        reach = max(reach, foot)
    if abs(cols[0][-1]["bbox"][3] - cols[1][-1]["bbox"][3]) > 30:
        seen.add("one column ends lower")
    return seen


def _separators(page: dict[str, Any]) -> set[str]:
    seq = _read(page)
    rules = [b for b in seq if b["label"] == "SeparatorRegion"]
    text = seq[:len(seq) - len(rules)]
    assert rules and seq[len(text):] == rules  # after every other box
    # the text goes down a column, or on to a column (or article) to the right
    for a, b in zip(text, text[1:]):
        assert b["bbox"][1] >= a["bbox"][3] - 0.01 or b["bbox"][0] >= a["bbox"][2] - 0.01, (a, b)
    seen = set()
    for r in rules:
        x1, y1, x2, y2 = r["bbox"]
        assert min(x2 - x1, y2 - y1) <= 2.01
        seen.add("vertical" if y2 - y1 > x2 - x1 else "horizontal")
        assert not any(_x_overlap(r, b) > 0.01 and _y_overlap(r, b) > 0.01 for b in text), r
    return seen


CASES: dict[str, tuple[str, Callable[[dict[str, Any]], set[str]], set[str]]] = {
    # family: (direction, checker, features that must show on some seed)
    "manuscript-lines": ("rtl", _manuscript, {"note-left", "note-right", "uneven ends"}),
    "table-cells": ("ltr", _table_cells, {"1 tables", "2 tables", "long table", "short table"}),
    "headed-columns": ("ltr", _headed_columns, {"2 columns", "3 columns", "headings"}),
    "vertical-commentary": ("ttb", _vertical, {"continued below a gap", "commentary", "text after commentary"}),
    "form-pairs": ("ltr", _form_pairs, {"small item", "blocks"}),
    "paper-lines": ("ltr", _paper, {"band", "one column ends lower"}),
    "separators": ("ltr", _separators, {"vertical", "horizontal"}),
}


def test_every_particular_family_has_a_case() -> None:
    assert set(CASES) == set(synthetic.FAMILIES[synthetic.FAMILIES.index("manuscript-lines"):])


@pytest.mark.parametrize("family", CASES)
def test_reading_rules_hold(family: str) -> None:
    direction, check, features = CASES[family]
    seen: set[str] = set()
    for seed in SEEDS:
        page = synthetic.generate_page(family, seed)
        assert page["direction"] == direction
        assert sorted(b["order"] for b in page["boxes"]) == list(range(len(page["boxes"])))
        seen |= check(page)
    assert features <= seen, f"never seen: {features - seen}"
