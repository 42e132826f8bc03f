"""The text of OCR files (PAGE-XML with its TextEquiv) in reading order: quorlex text and quorlex.text."""

from __future__ import annotations

import json
import re
import subprocess
import sys
from pathlib import Path
from typing import Any

import pytest

import quorlex

DATA = Path(__file__).parent / "data" / "page_xml"
TWO_COLUMNS = DATA / "two_columns.xml"
ARABIC = DATA / "arabic_manuscript.xml"

# The heading, the two columns (the left one's lines broken inside "begins"), the caption, the page number.
TWO_COLUMNS_TEXT = ("On Reading\n\nThe first column begins here and ends.\n\nThe second column follows it.\n\n"
                    "Figure 1. A river.\n\n7\n")
# The main text, right to left, then the note in the left margin.
MAIN = "بسم الله الرحمن الرحيم الحمد لله رب العالمين وصلى الله على سيدنا محمد"
NOTE = "بلغ مقابلة صح"


def run(*args: object) -> subprocess.CompletedProcess[str]:
    return subprocess.run([sys.executable, "-m", "quorlex", "text", *map(str, args)], capture_output=True, text=True,
                          timeout=120)


def _arguments(options: dict[str, Any]) -> list[str]:
    out = []
    for key, value in options.items():
        flag = "--" + key.replace("_", "-")
        out += [flag] if value is True else [flag, str(value)]
    return out


@pytest.mark.parametrize("path, options, want", [
    (TWO_COLUMNS, {}, TWO_COLUMNS_TEXT),
    (TWO_COLUMNS, {"level": "line"}, TWO_COLUMNS_TEXT),
    (TWO_COLUMNS, {"level": "line", "within_regions": True}, TWO_COLUMNS_TEXT),
    # the words' own text, which a line's TextEquiv corrects ("hore"): as the file holds it at each level
    (TWO_COLUMNS, {"level": "word"}, TWO_COLUMNS_TEXT.replace("here", "hore")),
    (TWO_COLUMNS, {"level": "word", "keep_lines": True},
     TWO_COLUMNS_TEXT.replace("The first column begins here and ends.", "The first column be-\ngins hore\nand ends.")
     .replace("The second column follows it.", "The second column\nfollows it.")),
    (TWO_COLUMNS, {"drop": "page-number,caption"}, TWO_COLUMNS_TEXT.replace("\n\nFigure 1. A river.\n\n7", "")),
    (ARABIC, {}, f"{MAIN}\n\n{NOTE}\n"),
    (ARABIC, {"level": "line", "within_regions": True}, f"{MAIN}\n\n{NOTE}\n"),
    (ARABIC, {"level": "word", "within_regions": True}, f"{MAIN}\n\n{NOTE}\n"),
    # read left to right, the first line's words come the wrong way round
    (ARABIC, {"level": "word", "within_regions": True, "direction": "ltr"},
     f"{MAIN.replace('بسم الله الرحمن الرحيم', 'الرحيم الرحمن الله بسم')}\n\n{NOTE}\n"),
])
def test_text_of_a_page_xml_file(path: Path, options: dict[str, Any], want: str) -> None:
    result = run(path, *_arguments(options))
    assert (result.returncode, result.stderr, result.stdout) == (0, "", want)
    if "drop" in options:
        options = {**options, "drop": set(options["drop"].split(","))}
    assert quorlex.text(path, **options) == want


def test_blocks_as_json_lines() -> None:
    result = run(ARABIC, "--level", "line", "--within-regions", "--format", "jsonl")
    assert result.returncode == 0, result.stderr
    (record,) = map(json.loads, result.stdout.splitlines())
    assert record["width"] == 1200.0 and record["page"] == 1
    assert record["blocks"] == [
        {"ids": ["t1", "t2", "t3"], "bbox": [300.0, 200.0, 1100.0, 400.0], "role": "paragraph", "text": MAIN},
        # a marginal note has the role of a note
        {"ids": ["m1", "m2"], "bbox": [50.0, 250.0, 250.0, 355.0], "role": "footnote", "text": NOTE}]
    # words: each block lists its words, a line's words together
    words = run(TWO_COLUMNS, "--level", "word", "--format", "jsonl", "--drop", "picture,separator,caption")
    blocks = json.loads(words.stdout)["blocks"]
    assert [(b["ids"], b["role"]) for b in blocks] == [
        (["l_head"], "heading"), ([f"w{k}" for k in range(1, 9)], "paragraph"), (["l4", "l5"], "paragraph"),
        (["l_pn"], "page-number")]


def test_a_file_without_text_says_so(tmp_path: Path) -> None:
    path = tmp_path / "layout.xml"
    # the layout alone, as a segmenter writes it before any text is read
    path.write_text(re.sub(r"<TextEquiv[^>]*>.*?</TextEquiv>", "", TWO_COLUMNS.read_text(encoding="utf-8")),
                    encoding="utf-8")
    note = f"{path}: page 1: no text: none of its boxes holds any"
    result = run(path, "--level", "line")
    assert (result.returncode, result.stdout, result.stderr) == (0, "", f"quorlex: {note}\n")
    with pytest.warns(UserWarning) as caught:
        assert quorlex.text(path) == ""
    assert [str(w.message) for w in caught] == [note]


def test_level_is_for_files() -> None:
    page = next(quorlex.load_pages(TWO_COLUMNS))
    for source in (page, [page]):
        with pytest.raises(ValueError, match="^level and within_regions are for a path: pages given as dicts"):
            quorlex.text(source, level="line")
