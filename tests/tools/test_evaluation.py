"""Scores of an order, pages cut into lines, and the evaluation's table."""

from __future__ import annotations

import json
from pathlib import Path
from typing import Any

import numpy as np
import pytest

from quorlex_tools import evaluation, synthetic
from quorlex_tools.scoring import bleu4, bleu_counts, kendall_tau


@pytest.mark.parametrize("seq, tau, bleu", [
    ([0, 1, 2, 3, 4], 1.0, 1.0),
    ([4, 3, 2, 1, 0], -1.0, 0.0),
    # one swap at the start: bigrams 3/5 right, 3-grams 2/4, 4-grams 1/3
    ([1, 0, 2, 3, 4, 5], 1 - 4 / 30, (1.0 * 0.6 * 0.5 * (1 / 3)) ** 0.25),
    ([0], 1.0, 1.0),
    ([1, 0], -1.0, 0.0),
])
def test_scores(seq: list[int], tau: float, bleu: float) -> None:
    s = np.array(seq)
    assert kendall_tau(s) == pytest.approx(tau)
    assert bleu4(bleu_counts(s)) == pytest.approx(bleu)


@pytest.mark.parametrize("direction, lines", [
    # a heading stays whole; 36 units of text at a 12-unit pitch make three lines
    ("ltr", [[0, 0, 100, 10], [0, 20, 100, 29.6], [0, 32, 100, 41.6], [0, 44, 100, 53.6]]),
    # vertical lines run down and are read from the right
    # (100 units across make eight lines, 12.5 apart)
    ("ttb", [[0, 0, 100, 10]] + [[90 - 12.5 * k, 20, 100 - 12.5 * k, 56] for k in range(8)]),
])
def test_body_text_cut_into_lines_in_reading_order(direction: str, lines: list[list[float]]) -> None:
    page = {"width": 100, "height": 100, "direction": direction, "boxes": [
        {"bbox": [0, 20, 100, 56], "label": "Text", "order": 1},
        {"bbox": [0, 0, 100, 10], "label": "Title", "order": 0},
    ]}
    cut = evaluation.as_lines(page)
    assert [b["order"] for b in cut["boxes"]] == list(range(len(lines)))
    assert [b["label"] for b in cut["boxes"]] == ["Title"] + ["Text"] * (len(lines) - 1)
    assert [b["bbox"] for b in cut["boxes"]] == [pytest.approx(b) for b in lines]


def test_pages_of_lines_are_not_cut_again() -> None:
    for family in synthetic.LINE_FAMILIES:
        page = synthetic.generate_page(family, 3)
        assert evaluation.as_lines(page) == page


def _rows(out: str) -> list[list[str]]:
    return [[c.strip() for c in line.strip("|\n").split("|")] for line in out.splitlines()
            if line.startswith("| ") and "method" not in line]


def test_separators_are_left_out_of_the_scores(tmp_path: Path, capsys: pytest.CaptureFixture[str]) -> None:
    # a rule between two stacked boxes ranks last, as separators do; the sort
    # by top edge reads it second, and the page still counts as exactly right
    # (it would score tau 1/3 with the rule kept)
    page = {"width": 50, "height": 50, "boxes": [
        {"bbox": [0, 0, 40, 10], "label": "Text", "order": 0},
        {"bbox": [0, 14, 40, 15], "label": "SeparatorRegion", "order": 2},
        {"bbox": [0, 20, 40, 30], "label": "text", "order": 1},
    ]}
    path = tmp_path / "ruled.json"
    path.write_text(json.dumps(page))
    assert evaluation.main(["--seeds", "none", "--real", str(path), "--methods", "top-then-left sort"]) == 0
    assert [r[:5] for r in _rows(capsys.readouterr().out)] == [
        ["ruled", "top-then-left sort", "1.000", "1.000", "1/1"],
        ["OVERALL", "top-then-left sort", "1.000", "1.000", "1/1 (100%)"]]


def test_pages_read_without_their_separators(tmp_path: Path, capsys: pytest.CaptureFixture[str],
                                             monkeypatch: pytest.MonkeyPatch) -> None:
    # the method sees the page without its rule, and a pair naming boxes by
    # their positions on the whole page still names the same boxes
    page: dict[str, Any] = {"width": 50, "height": 50, "follows": [[0, 3]], "boxes": [
        {"bbox": [0, 20, 40, 30], "label": "Text", "order": 1},
        {"bbox": [0, 0, 40, 1], "label": "SeparatorRegion", "order": None},
        {"bbox": [0, 4, 40, 14], "label": "Text", "order": 0},
        {"bbox": [0, 34, 40, 44], "label": "Text", "order": 2},
    ]}
    bare = evaluation.without_separators(page)
    assert [b["id"] for b in bare["boxes"]] == [0, 2, 3]
    assert len(page["boxes"]) == 4  # the page itself is left as it was
    seen: list[list[str]] = []
    floor = evaluation.METHODS["top-then-left sort"]

    def recording(boxes: evaluation.Boxes, labels: list[str], bounds: evaluation.Bounds, direction: str
                  ) -> evaluation.Order:
        seen.append(labels)
        return floor(boxes, labels, bounds, direction)

    monkeypatch.setitem(evaluation.METHODS, "top-then-left sort", recording)
    path = tmp_path / "ruled.json"
    path.write_text(json.dumps(page))
    assert evaluation.main(["--seeds", "none", "--real", str(path), "--methods", "floor", "--no-separators"]) == 0
    assert seen == [["Text", "Text", "Text"]]
    assert [r[:6] for r in _rows(capsys.readouterr().out)] == [
        ["ruled", "top-then-left sort", "1.000", "1.000", "1/1", "1.000"],
        ["OVERALL", "top-then-left sort", "1.000", "1.000", "1/1 (100%)", "1.000"]]


@pytest.mark.parametrize("truth, result, labels, ranks", [
    # a separator read first, in the middle or last: the rest keep their places
    ([1, 2, 0], [2, 0, 1], ["Text", "Text", "SeparatorRegion"], [0, 1]),
    ([0, 2, 1, 3], [0, 1, 2, 3], ["Text", "separatorregion", "Text", "Text"], [0, 1, 2]),
    # the rest in a wrong order stays wrong; ranks with a gap close it
    ([3, 0, 1], [0, 2, 1], ["Text", "Text", "SeparatorRegion"], [1, 0]),
    ([5, 9, 2], [2, 0, 1], ["Title", "Text", "Text"], [0, 1, 2]),
    # boxes the annotated order leaves out (null, read as -1) are dropped like separators
    ([-1, 1, 0, -1], [0, 1, 3, 2], ["Text", "Text", "Text", "Text"], [1, 0]),
])
def test_scored_ranks(truth: list[int], result: list[int], labels: list[str], ranks: list[int]) -> None:
    got = evaluation.scored_ranks(np.array(truth), np.array(result), labels)
    assert got.tolist() == ranks


def test_forms_pairs_and_entities(tmp_path: Path, capsys: pytest.CaptureFixture[str]) -> None:
    # a form of two chains (question 7 -> answer 3, header 5 -> question 9):
    # the sort reads 5 9 7 3 8, so both pairs are read right after each other;
    # the unranked box 8 is left out of tau, and --entity gives the entities as labels
    # (a form's header as a heading)
    page = {"width": 100, "height": 100, "follows": [[7, 3], [5, 9]], "boxes": [
        {"id": 7, "bbox": [0, 40, 30, 50], "label": "text", "entity": "question", "order": 2},
        {"id": 3, "bbox": [40, 40, 90, 50], "label": "text", "entity": "answer", "order": 3},
        {"id": 5, "bbox": [0, 0, 90, 10], "label": "title", "entity": "header", "order": 0},
        {"id": 9, "bbox": [0, 20, 30, 30], "label": "text", "entity": "question", "order": 1},
        {"id": 8, "bbox": [0, 80, 30, 90], "label": "text", "entity": "other", "order": None},
    ]}
    result = np.array([2, 3, 0, 1, 4])
    assert evaluation.pairs_read(page, result, ["text"] * 5) == (2, 2)
    assert evaluation.pairs_read(page, np.array([2, 0, 3, 1, 4]), ["text"] * 5) == (0, 2)
    assert evaluation.page_arrays(page, entity=True)[1] == ["question", "answer", "heading", "question", "other"]
    path = tmp_path / "forms.json"
    path.write_text(json.dumps(page))
    assert evaluation.main(["--seeds", "none", "--real", str(path), "--methods", "floor", "--entity"]) == 0
    assert [r[:6] for r in _rows(capsys.readouterr().out)] == [
        ["forms", "top-then-left sort", "1.000", "1.000", "1/1", "1.000"],
        ["OVERALL", "top-then-left sort", "1.000", "1.000", "1/1 (100%)", "1.000"]]


def test_a_method_is_skipped_on_pages_above_its_limit(tmp_path: Path, capsys: pytest.CaptureFixture[str],
                                                     monkeypatch: pytest.MonkeyPatch) -> None:
    # the sort stands in for pdfminer.six with a limit of 2 boxes: the page of
    # three boxes (which it would read backwards) is skipped, the figures are
    # over the page it ran on, marked, and a note says how many it skipped
    monkeypatch.setitem(evaluation.MAX_BOXES, "top-then-left sort", 2)
    pages = [
        {"width": 50, "height": 50, "boxes": [{"bbox": [0, 0, 10, 10], "order": 0},
                                              {"bbox": [0, 20, 10, 30], "order": 1}]},
        {"width": 50, "height": 50, "boxes": [{"bbox": [0, 0, 10, 10], "order": 2},
                                              {"bbox": [0, 20, 10, 30], "order": 1},
                                              {"bbox": [0, 40, 10, 45], "order": 0}]},
    ]
    path = tmp_path / "mixed.jsonl"
    path.write_text("".join(json.dumps(p) + "\n" for p in pages))
    assert evaluation.main(["--seeds", "none", "--real", str(path), "--methods", "floor", "density"]) == 0
    out = capsys.readouterr().out
    rows = {(r[0], r[1]): r[2:5] for r in _rows(out)}
    assert rows[("mixed", "top-then-left sort")] == ["1.000 *", "1.000 *", "1/1 *"]
    assert rows[("OVERALL", "top-then-left sort")] == ["1.000 *", "1.000 *", "1/1 (100%) *"]
    assert rows[("mixed", "density")][2] == "1/2"  # no limit: both pages
    assert "* top-then-left sort skipped on 1 pages above 2 boxes" in out


def test_table_of_a_page_file(tmp_path: Path, capsys: pytest.CaptureFixture[str]) -> None:
    # two pages of two stacked boxes: the sort by top edge reads the first
    # right and the second (whose lower box reads first) backwards
    pages = [
        {"width": 50, "height": 50, "boxes": [{"bbox": [0, 0, 10, 10], "order": 0},
                                              {"bbox": [0, 20, 10, 30], "order": 1}]},
        {"width": 50, "height": 50, "boxes": [{"bbox": [0, 0, 10, 10], "order": 1},
                                              {"bbox": [0, 20, 10, 30], "order": 0}]},
    ]
    path = tmp_path / "stacked.jsonl"
    path.write_text("".join(json.dumps(p) + "\n" for p in pages))
    assert evaluation.main(["--seeds", "none", "--real", str(path), "--methods", "top-then-left sort"]) == 0
    out = capsys.readouterr().out
    assert "## stacked.jsonl (2 pages)" in out
    rows = [[c.strip() for c in line.strip("|\n").split("|")] for line in out.splitlines()
            if line.startswith("| ") and "method" not in line]
    # tau: mean of 1 and -1; BLEU-4: mean of 1 and 0; the last column is time
    assert [r[:5] for r in rows] == [["stacked", "top-then-left sort", "0.000", "0.500", "1/2"],
                                     ["OVERALL", "top-then-left sort", "0.000", "0.500", "1/2 (50%)"]]
