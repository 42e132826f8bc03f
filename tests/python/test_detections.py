"""Detector results in: COCO results lists, OmniDocBench-style pages, categories and scores."""

from __future__ import annotations

import json
import os
import subprocess
import sys
from pathlib import Path
from typing import Any

import pytest

import quorlex
from quorlex._cli import main
from quorlex.formats import LayoutError, read_entries

DATA = Path(__file__).resolve().parent / "data" / "detections"
RESULTS = DATA / "publaynet_results.json"
CATEGORIES = DATA / "publaynet_categories.json"
OMNIDOCBENCH = DATA / "omnidocbench.json"
PUBLAYNET_IDS = {"1": "text", "2": "title", "3": "list", "4": "table", "5": "figure"}


def run(*args: object) -> subprocess.CompletedProcess[str]:
    return subprocess.run([sys.executable, "-m", "quorlex", *map(str, args)], capture_output=True, text=True,
                          timeout=120)


def orders(out: str) -> list[list[Any]]:
    return [json.loads(line)["order"] for line in out.splitlines()]


def write(tmp_path: Path, document: object, name: str = "d.json") -> Path:
    path = tmp_path / name
    path.write_text(json.dumps(document))
    return path


# The results list holds image 4022 (a title over a paragraph, a list and a
# paragraph) before image 4021 (a title over two columns, a figure in the
# left one and a table in the right one), each image's detections by
# falling score; ids are positions among the image's detections.
ONE_COLUMN_ORDER = [2, 0, 1, 3]
TWO_COLUMN_ORDER = [2, 0, 5, 4, 1, 6, 3]  # title, left column with its figure, right column with its table


def test_results_are_pages_per_image_named_and_sized_by_the_categories() -> None:
    first, second = quorlex.load_pages(RESULTS, categories=CATEGORIES)
    assert (first["image_id"], first["file_name"], first["width"], first["height"]) == (
        4022, "PMC4969833_00004.jpg", 612.0, 792.0)
    assert second["image_id"] == 4021
    assert [box["label"] for box in first["boxes"]] == ["text", "list", "title", "text"]
    assert [box["id"] for box in second["boxes"]] == list(range(8))
    # x, y, width, height to corners; the score and class id kept
    assert second["boxes"][2] == {"id": 2, "bbox": [56.0, 60.3, 556.1, 90.5], "label": "title",
                                  "category_id": 2, "score": 0.982}


def test_results_are_ordered_on_the_command_line() -> None:
    done = run("order", RESULTS, "--categories", CATEGORIES, "--min-score", "0.5")
    assert (done.returncode, done.stderr) == (0, "")
    assert orders(done.stdout) == [ONE_COLUMN_ORDER, TWO_COLUMN_ORDER]
    # the stray title inside the figure (score 0.08) stays without --min-score
    assert orders(run("order", RESULTS, "--categories", CATEGORIES).stdout)[1] == [2, 0, 7, 5, 4, 1, 6, 3]


def test_results_without_categories_have_their_class_ids_as_labels(capsys: pytest.CaptureFixture[str]) -> None:
    first, second = quorlex.load_pages(RESULTS)
    assert [box["label"] for box in first["boxes"]] == ["1", "3", "2", "1"]
    assert (first["width"], first["height"]) == (None, None)  # the extent of the boxes
    # the class ids mapped on the command line read as the names do
    mapped = [f"--label-map={cid}={name}" for cid, name in PUBLAYNET_IDS.items()]
    assert main(["order", str(RESULTS), "--min-score", "0.5", *mapped]) == 0
    out, err = capsys.readouterr()
    assert orders(out) == [ONE_COLUMN_ORDER, TWO_COLUMN_ORDER] and "warning" not in err
    # without categories the pages' sizes are unknown, noted once for the file; without a map, each
    # id is told once as a name the table does not know
    assert main(["order", str(RESULTS)]) == 0
    err = capsys.readouterr().err
    assert err.splitlines() == [
        f"quorlex: {RESULTS}: the images' sizes are not given: each page is the extent of its boxes "
        "(--categories FILE gives them for COCO results lists)",
        *[f"quorlex: {RESULTS}: warning: unknown label name {cid!r}, read as text "
          "(--strict-labels makes it an error)" for cid in "12345"]]
    # a mapping of class ids serves as categories in Python
    assert [b["label"] for b in next(quorlex.load_pages(RESULTS, categories={1: "text", 2: "title", 3: "list"}))[
        "boxes"]] == ["text", "list", "title", "text"]


@pytest.mark.parametrize(
    ("min_score", "ids"),
    [(None, list(range(8))), (0.0, list(range(8))), (0.5, list(range(7))), (0.95, [0, 1, 2, 3, 4]), (1.0, [])],
)
def test_min_score_leaves_out_detections_below_it_and_ids_stay(min_score: float | None, ids: list[int]) -> None:
    second = list(quorlex.load_pages(RESULTS, categories=CATEGORIES, min_score=min_score))[1]
    assert [box["id"] for box in second["boxes"]] == ids


SCORED = [(0.2, [0, 0, 10, 10]), (None, [0, 20, 10, 30]), (0.9, [0, 40, 10, 50])]


def _scored(score: float | None, extra: dict[str, Any]) -> dict[str, Any]:
    return {**extra, **({} if score is None else {"score": score})}


@pytest.mark.parametrize("shape", ["COCO annotations", "COCO results", "OmniDocBench"])
def test_min_score_leaves_out_low_scores_in_every_shape_and_keeps_the_unscored(tmp_path: Path, shape: str) -> None:
    # the low score comes first: the boxes after it keep their ids
    if shape == "COCO annotations":
        document: object = {
            "images": [{"id": 1, "width": 100, "height": 100}], "categories": [{"id": 1, "name": "text"}],
            "annotations": [_scored(s, {"image_id": 1, "bbox": [x1, y1, x2 - x1, y2 - y1], "category_id": 1})
                            for s, (x1, y1, x2, y2) in SCORED]}
    elif shape == "COCO results":
        document = [_scored(s, {"image_id": 1, "bbox": [x1, y1, x2 - x1, y2 - y1], "category_id": 1})
                    for s, (x1, y1, x2, y2) in SCORED]
    else:
        document = {"layout_dets": [_scored(s, {"category_type": "text_block", "poly": [x1, y1, x2, y1, x2, y2, x1, y2]})
                                    for s, (x1, y1, x2, y2) in SCORED]}
    (page,) = quorlex.load_pages(write(tmp_path, document), min_score=0.5)
    assert [(box["id"], box["bbox"]) for box in page["boxes"]] == [(1, [0.0, 20.0, 10.0, 30.0]),
                                                                   (2, [0.0, 40.0, 10.0, 50.0])]


def test_omnidocbench_pages_read_as_their_annotated_order_says() -> None:
    first, second = quorlex.load_pages(OMNIDOCBENCH)
    assert (first["width"], first["height"], first["page_info"]["image_path"]) == (
        1240.0, 1754.0, "journal_two_columns_p12.jpg")
    title = next(box for box in first["boxes"] if box["id"] == 3)
    assert (title["label"], title["bbox"], title["text"]) == ("title", [100.0, 130.0, 1140.0, 200.0],
                                                            "A Study of Two Columns")
    # ids are the anno_ids where every entry has one, else positions
    assert [box["id"] for box in second["boxes"]] == [0, 1, 2, 3, 4]
    # the order quorlex reads is the one annotated, over the entries that are not ignored
    done = run("order", OMNIDOCBENCH)
    assert done.returncode == 0, done.stderr
    for page, order in zip((first, second), orders(done.stdout)):
        annotated = {box["id"]: box["order"] for box in page["boxes"] if not box["ignore"]}
        assert [i for i in order if i in annotated] == sorted(annotated, key=annotated.__getitem__)
    # the ignored entry (a stamp in the margin) is a box, marked as the file marks it
    assert [box["id"] for box in first["boxes"] if box["ignore"]] == [11]


def test_omnidocbench_single_page_and_json_lines(tmp_path: Path) -> None:
    pages = json.loads(OMNIDOCBENCH.read_text())
    (one,) = quorlex.load_pages(write(tmp_path, pages[1]))
    lines = tmp_path / "pages.jsonl"
    lines.write_text("".join(json.dumps(page) + "\n" for page in pages))
    assert [p["boxes"] for p in quorlex.load_pages(lines)] == [p["boxes"] for p in quorlex.load_pages(OMNIDOCBENCH)]
    assert one["boxes"] == list(quorlex.load_pages(OMNIDOCBENCH))[1]["boxes"]


def test_one_detection_alone_is_a_results_list_of_one(tmp_path: Path) -> None:
    (page,) = quorlex.load_pages(write(tmp_path, {"image_id": 4021, "category_id": 5, "bbox": [1, 2, 3, 4]}),
                                 categories=CATEGORIES)
    assert [(b["id"], b["bbox"], b["label"]) for b in page["boxes"]] == [(0, [1.0, 2.0, 4.0, 6.0], "figure")]


def test_omnidocbench_class_ids_are_named_by_the_categories(tmp_path: Path) -> None:
    page = {"layout_dets": [{"category_id": 2, "poly": [10, 10, 90, 10, 90, 20, 10, 20], "score": 0.9},
                            {"category_id": 1, "poly": [10, 30, 90, 30, 90, 80, 10, 80], "score": 0.3}],
            "page_info": {"width": 100, "height": 100}}
    path = write(tmp_path, page)
    assert [b["label"] for b in next(quorlex.load_pages(path))["boxes"]] == ["2", "1"]
    (named,) = quorlex.load_pages(path, categories=CATEGORIES, min_score=0.5)
    assert [(b["id"], b["label"]) for b in named["boxes"]] == [(0, "title")]


SHAPES = ('expected quorlex pages ({"boxes": [...]}), COCO annotations ({"images", "annotations"}), COCO results '
          '([{"image_id", "category_id", "bbox"}, ...]) or OmniDocBench pages ({"layout_dets"})')
DETECTION = {"image_id": 1, "category_id": 1, "bbox": [0, 0, 10, 10], "score": 0.9}
POLY = [0, 0, 10, 0, 10, 10, 0, 10]


@pytest.mark.parametrize(
    ("document", "options", "good_pages", "error"),
    [
        # a bad detection spoils its page only; one without an image belongs to none
        ([DETECTION, {**DETECTION, "image_id": 2, "bbox": [0, 0, -1, 5]}, {**DETECTION, "image_id": 3}], None,
         [0, 2], "width and height must not be negative (page 1, results[1].bbox)"),
        ([{"category_id": 1, "bbox": [0, 0, 1, 1]}, DETECTION], None, [0], "missing (results[0].image_id)"),
        ([DETECTION, {**DETECTION, "category_id": [1]}], None, [],
         "expected an integer or a string, got array (page 0, results[1].category_id)"),
        ([DETECTION, {**DETECTION, "score": "high"}], {"min_score": 0.5}, [],
         "expected a number, got string (page 0, results[1].score)"),
        # categories that do not name a class, or lack an image
        ([{**DETECTION, "image_id": 4021, "category_id": 9}], {"categories": CATEGORIES}, [],
         "no category has id 9 (page 0, results[0].category_id)"),
        ([DETECTION], {"categories": CATEGORIES}, [], "no image of the categories has id 1 (page 0, results[0].image_id)"),
        # OmniDocBench pages
        ([{"layout_dets": [{"category_type": "title", "poly": [0, 0, 1]}]}, {"layout_dets": []}], None, [1],
         "expected the corners of a polygon: x1, y1, x2, y2, ... (8 numbers for 4) (page 0, layout_dets[0].poly)"),
        ([{"layout_dets": [{"poly": POLY}]}], None, [], "missing (page 0, layout_dets[0].category_type)"),
        ([{"layout_dets": [{"category_type": "title", "poly": POLY}], "page_info": {"width": 0, "height": 5}}],
         None, [], "must be positive, got 0 (page 0, page_info.width)"),
        ([{"layout_dets": [{"category_type": "title", "poly": POLY, "anno_id": 1}] * 2}], None, [],
         "duplicate id 1 (first at boxes[0]) (page 0, boxes[1].id)"),
        ([{"layout_dets": []}, {"page_info": {}}], None, [0], 'no "layout_dets" list (page 1)'),
        # JSON of no known shape
        ({"image_id": 1, "bbox": [0, 0, 1, 1]}, None, [],
         f'not a known layout JSON: an object with "image_id", "bbox"; {SHAPES}'),
        ([[1, 2]], None, [], f"not a known layout JSON: an array whose first item is an array; {SHAPES}"),
    ],
)
def test_bad_detections_name_the_file_page_and_field(
    tmp_path: Path, document: object, options: dict[str, Any] | None, good_pages: list[int], error: str,
) -> None:
    path = write(tmp_path, document)
    entries = list(read_entries(path, **(options or {})))
    assert [str(e) for e in entries if isinstance(e, LayoutError)] == [f"{path}: {error}"]
    assert [e[0] for e in entries if not isinstance(e, LayoutError)] == good_pages


@pytest.mark.parametrize(
    ("args", "message"),
    [
        (["--categories", "nowhere.json"], "--categories: nowhere.json: no such file"),
        (["--categories", RESULTS], f'--categories: {RESULTS}: not a COCO annotation file: expected an object with '
                                    'a "categories" list'),
        (["--min-score", "nan"], "--min-score: expected a finite number, got nan"),
        (["--min-score", "high"], "argument --min-score: invalid float value: 'high'"),
    ],
)
def test_bad_detection_options_are_usage_errors(args: list[object], message: str) -> None:
    done = run("order", RESULTS, *args)
    assert done.returncode == 2 and done.stdout == ""
    assert done.stderr.splitlines()[-1] == f"quorlex order: error: {message}"


@pytest.mark.parametrize(
    ("kwargs", "error", "message"),
    [
        ({"categories": 3}, TypeError, "categories must be the path of a COCO annotation file or a mapping of "
                                       "class ids to names, not int"),
        ({"categories": {1: 2}}, TypeError, "categories must be the path"),
        ({"min_score": "0.5"}, TypeError, "min_score must be a number, not str"),
        ({"min_score": float("inf")}, ValueError, "min_score must be a finite number, got inf"),
    ],
)
def test_bad_detection_arguments_in_python(kwargs: dict[str, Any], error: type[Exception], message: str) -> None:
    with pytest.raises(error, match=message.replace("(", r"\(")):
        list(quorlex.load_pages(RESULTS, **kwargs))


def test_drawing_a_results_page_uses_the_categories(tmp_path: Path) -> None:
    out = tmp_path / "page.svg"
    done = run("draw", RESULTS, "--page", 2, "--categories", CATEGORIES, "--min-score", "0.5", "-o", out)
    assert done.returncode == 0, done.stderr
    assert os.path.getsize(out) > 0 and "warning" not in done.stderr
