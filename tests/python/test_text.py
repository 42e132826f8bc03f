"""Text in reading order: quorlex.text and the command line quorlex text, on JSON pages and PDFs."""

from __future__ import annotations

import json
import subprocess
import sys
from pathlib import Path
from typing import Any

import pytest

import quorlex
from quorlex._text import join_lines
from pdf_files import Image, Page, Text, write_pdf


def run(*args: object) -> subprocess.CompletedProcess[str]:
    return subprocess.run([sys.executable, "-m", "quorlex", "text", *map(str, args)], capture_output=True, text=True,
                          timeout=120)


def _lines(x: float, top: float, texts: list[str], label: str = "Text") -> list[dict[str, Any]]:
    """Lines of text 224 wide and 10 tall at `x` from `top` down, 4 apart."""
    return [{"bbox": [x, top + 14 * k, x + 224, top + 14 * k + 10], "label": label, "text": t}
            for k, t in enumerate(texts)]


# A running head, two columns of lines (the left one's lines given last,
# one ending in a hyphen that belongs to the word, one in a hyphen that
# parts a word), a picture, and a footnote.
ARTICLE: dict[str, Any] = {"width": 612, "height": 792, "boxes": [
    {"bbox": [72, 40, 540, 52], "label": "Page-header", "text": "JOURNAL OF PAGES"},
    *_lines(316, 100, ["The right column reads after", "the left one, in a paragraph", "of its own."]),
    *_lines(72, 100, ["A well-", "known rule: the left col-", "umn is read  first, then", "the right."]),
    {"bbox": [72, 400, 540, 600], "label": "Picture"},
    {"bbox": [72, 740, 540, 752], "label": "Footnote", "text": "1 A footnote."},
]}
for _k, _box in enumerate(ARTICLE["boxes"]):
    _box["id"] = _k
LEFT = "A well-known rule: the left col-umn is read  first, then the right."
RIGHT = "The right column reads after the left one, in a paragraph of its own."
# a page whose only box is a picture, as a scan gives it
SCAN: dict[str, Any] = {"width": 612, "height": 792, "boxes": [{"bbox": [0, 0, 612, 792], "label": "Picture"}]}


@pytest.mark.parametrize("line_texts, want", [
    (["A well-", "known word"], "A well-known word"),
    (["hyphen-", "ation", "and more"], "hyphen-ation and more"),
    (["  spaces around  ", "", "   ", "kept inside  them"], "spaces around kept inside  them"),
    (["a dash -", "ends"], "a dash -ends"),
    ([], ""),
])
def test_join_lines(line_texts: list[str], want: str) -> None:
    assert join_lines(line_texts) == want


@pytest.mark.parametrize("drop, want", [
    ((), ["JOURNAL OF PAGES", LEFT, RIGHT, "1 A footnote."]),
    ({"page-header", "footnote"}, [LEFT, RIGHT]),
    ("footnote", ["JOURNAL OF PAGES", LEFT, RIGHT]),
])
def test_text_of_a_page_block_by_block(drop: Any, want: list[str], tmp_path: Path) -> None:
    expected = "\n\n".join(want) + "\n"
    assert quorlex.text(ARTICLE, drop=drop) == expected
    path = tmp_path / "article.json"
    path.write_text(json.dumps(ARTICLE), encoding="utf-8")
    assert quorlex.text(path, drop=drop) == expected
    option = ["--drop", drop if isinstance(drop, str) else ",".join(sorted(drop))] if drop else []
    result = run(path, *option)
    assert (result.returncode, result.stdout, result.stderr) == (0, expected, "")


def _short_last_lines(direction: str) -> dict[str, Any]:
    """Two paragraphs of full lines, each ending in a short line at the side
    where lines start, and a short line that starts elsewhere (a centred
    caption)."""
    def short(top: float, text: str, x: float) -> dict[str, Any]:
        return {"bbox": [x, top, x + 140, top + 10], "label": "Text", "text": text}
    left = 72.0 if direction != "rtl" else 72.0 + 224 - 140  # flush with the right edge on a right-to-left page
    boxes = [*_lines(72, 100, ["one two three", "four five six"]), short(128, "seven.", left),
             *_lines(72, 160, ["eight nine ten", "eleven twelve"]), short(188, "end.", left),
             short(216, "centred", 120)]
    return {"width": 612, "height": 792, "boxes": boxes, "direction": direction}


@pytest.mark.parametrize("direction", ["ltr", "rtl"])
def test_a_paragraphs_short_last_line_stays_in_it(direction: str) -> None:
    assert quorlex.text(_short_last_lines(direction)).split("\n\n") == [
        "one two three four five six seven.", "eight nine ten eleven twelve end.", "centred\n"]


@pytest.mark.parametrize("direction", ["ltr", "rtl", "ttb"])
def test_order_gives_the_blocks_text_writes(direction: str) -> None:
    page = _short_last_lines(direction)
    boxes = page["boxes"]
    _, blocks = quorlex.order(boxes, page=(612, 792), direction=direction, blocks=True)
    written = quorlex.text(page)
    assert written == "\n\n".join(join_lines(boxes[i]["text"] for i in b.tolist()) for b in blocks) + "\n"
    # a vertical page (its lines turned into tall boxes) keeps every box
    # alone, though the turned boxes would pass for short last lines
    assert len(blocks) == (len(boxes) if direction == "ttb" else 3)


def test_other_engines_give_a_paragraph_per_box() -> None:
    ids = quorlex.order(ARTICLE["boxes"], page=(612, 792), engine="density").tolist()
    texts = [ARTICLE["boxes"][i].get("text") for i in ids if 1 <= i <= 7]
    assert quorlex.text(ARTICLE, engine="density", drop={"page-header", "footnote"}) == "\n\n".join(texts) + "\n"


def test_jsonl_gives_each_pages_blocks(tmp_path: Path) -> None:
    path = tmp_path / "pages.jsonl"
    path.write_text("\n".join(json.dumps(p) for p in (ARTICLE, SCAN, ARTICLE)) + "\n", encoding="utf-8")
    result = run(path, "--format", "jsonl", "--drop", "page-header")
    assert result.returncode == 0
    records = [json.loads(line) for line in result.stdout.splitlines()]
    assert [(r["source"], r["page"], r["width"], r["height"]) for r in records] == [
        (str(path), 1, 612.0, 792.0), (str(path), 3, 612.0, 792.0)]
    assert records[0]["blocks"] == [
        {"ids": [4, 5, 6, 7], "bbox": [72.0, 100.0, 296.0, 152.0], "role": "paragraph", "text": LEFT},
        {"ids": [1, 2, 3], "bbox": [316.0, 100.0, 540.0, 138.0], "role": "paragraph", "text": RIGHT},
        {"ids": [8], "bbox": [72.0, 400.0, 540.0, 600.0], "role": "picture", "text": ""},
        {"ids": [9], "bbox": [72.0, 740.0, 540.0, 752.0], "role": "footnote", "text": "1 A footnote."},
    ]
    assert result.stderr == f"quorlex: {path}: page 2: no text (a scanned page?), nothing written for it\n"


@pytest.mark.parametrize("pages, want, note", [
    (None, ["ONE", "THREE"], True),
    ("3", ["THREE"], False),
    ("1-2", ["ONE"], True),
    ("2", [], True),
])
def test_pages_form_feeds_and_scans(pages: str | None, want: list[str], note: bool, tmp_path: Path) -> None:
    def page(word: str) -> dict[str, Any]:
        return {"boxes": [{"bbox": [0, 0, 200, 10], "text": word}]}

    path = tmp_path / "doc.jsonl"
    path.write_text("\n".join(json.dumps(p) for p in (page("ONE"), SCAN, page("THREE"))), encoding="utf-8")
    result = run(path, *(["--pages", pages] if pages else []))
    assert result.returncode == 0
    assert result.stdout == "\f".join(f"{w}\n" for w in want)
    assert result.stderr == (f"quorlex: {path}: page 2: no text (a scanned page?), nothing written for it\n"
                             if note else "")
    # files follow each other as pages do; -o writes the same
    out = tmp_path / "out.txt"
    both = run(path, path, "-o", out, *(["--pages", pages] if pages else []))
    assert both.returncode == 0 and both.stdout == ""
    assert out.read_text(encoding="utf-8") == "\f".join(f"{w}\n" for w in want * 2)


@pytest.mark.parametrize("args, message", [
    (["--drop", "page-header,sidebar"], "--drop: unknown role 'sidebar'; the roles are paragraph, "),
    (["--pages", "0-2"], "--pages: pages are numbered from 1, got '0-2'"),
    (["--pages", "3-1"], "--pages: 3-1: the range ends before it starts"),
    (["--format", "csv"], "argument --format: invalid choice: 'csv'"),
])
def test_bad_arguments(args: list[str], message: str, tmp_path: Path) -> None:
    path = tmp_path / "a.json"
    path.write_text(json.dumps(ARTICLE), encoding="utf-8")
    result = run(path, *args)
    assert result.returncode == 2 and result.stdout == ""
    assert f"quorlex text: error: {message}" in result.stderr


def test_a_bad_page_is_reported_and_the_others_written(tmp_path: Path) -> None:
    bad = {"boxes": [{"bbox": [0, 0, 200, 10], "text": 7}]}
    path = tmp_path / "doc.jsonl"
    path.write_text("\n".join(json.dumps(p) for p in (bad, ARTICLE)), encoding="utf-8")
    result = run(path, "--drop", "page-header,footnote")
    assert result.returncode == 2
    assert result.stdout == f"{LEFT}\n\n{RIGHT}\n"
    assert result.stderr == f"quorlex: {path}: expected a string, got int (boxes[0].text) (page 1)\n"
    # the reader's messages count pages from 1 too
    path.write_text(json.dumps(ARTICLE) + '\n{"boxes": [{"bbox": [0, 0, 1]}]}\n', encoding="utf-8")
    result = run(path, "--pages", "2")
    assert (result.returncode, result.stdout) == (2, "")
    assert result.stderr == f"quorlex: {path}: expected 4 numbers, got 3 (page 2, line 2, boxes[0].bbox)\n"
    with pytest.raises(TypeError, match=r"^expected a string, got int \(boxes\[0\]\.text\)$"):
        quorlex.text(bad)
    with pytest.raises(ValueError, match="^drop: unknown role 'sidebar'"):
        quorlex.text(ARTICLE, drop={"sidebar"})


# Lines of Helvetica 10 whose widths differ by less than a fifth, so that
# the automatic ordering chains them into paragraphs.
PDF_LEFT = ["Lines of one paragraph in a column are read one", "after the other; a word at the end of a line is",
            "often cut with a hyphen, as with this one: hyph-", "enation is kept as the file prints it to the end."]
PDF_RIGHT = ["The column on the right of the page is read only", "when the column on the left has been read to its",
             "last line, which is where the first column ends."]


def _pdf(path: Path) -> Path:
    left: list[Text | Image] = [Text(40, 700 - 12 * k, t, 10) for k, t in enumerate(PDF_LEFT)]
    right: list[Text | Image] = [Text(320, 700 - 12 * k, t, 10) for k, t in enumerate(PDF_RIGHT)]
    return write_pdf(path, [Page(right + left), Page([Image(72, 200, 400, 400)]),
                            Page([Text(40, 700, "The third page holds a single line of text.", 10)])])


def test_text_of_a_pdf(tmp_path: Path) -> None:
    path = _pdf(tmp_path / "doc.pdf")
    want = (" ".join(PDF_LEFT).replace("hyph- ", "hyph-") + "\n\n" + " ".join(PDF_RIGHT) + "\n"
            "\fThe third page holds a single line of text.\n")
    result = run(path)
    assert (result.returncode, result.stdout) == (0, want)
    assert result.stderr == f"quorlex: {path}: page 2: no text (a scanned page?), nothing written for it\n"
    assert quorlex.text(path) == want
    # worker processes write the same, in order
    parallel = run(path, path, "--jobs", "2")
    assert (parallel.returncode, parallel.stdout) == (0, want + "\f" + want)
    records = [json.loads(line) for line in run(path, "--format", "jsonl", "--pages", "1").stdout.splitlines()]
    assert [(r["page"], [b["text"] for b in r["blocks"]]) for r in records] == [
        (1, [want.split("\n\n")[0], " ".join(PDF_RIGHT)])]
