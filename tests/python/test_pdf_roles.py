"""What the PDF reader makes of a page's lines: running heads and feet, page numbers, footnotes."""

from __future__ import annotations

import json
import math
import random
import re
import shutil
import subprocess
import sys
from pathlib import Path
from typing import Any

import pytest

import pdf_roles_reference as reference
import quorlex
from pdf_files import Page, Text, write_pdf
from quorlex import _native
from quorlex.formats.pdf_roles import mark_roles
from quorlex.formats.pdf import read_pdf

HEAD = Text(72, 760, "Journal of Things 12 (2026)", 10)
NUMBER = Text(300, 40, "7", 10)
BODY = [Text(72, 700 - 14 * k, f"Body line {k} of the paragraph that runs on down the page", 10) for k in range(30)]
NOTE = [Text(72, 250, "1 A footnote in smaller print, below the body", 8),
        Text(72, 241, "and its second line", 8)]


def test_a_page_of_a_journal(tmp_path: Path) -> None:
    path = write_pdf(tmp_path / "j.pdf", [Page([HEAD, *BODY, *NOTE, NUMBER])])
    [page] = quorlex.load_pages(path)
    labels = {box["text"]: box["label"] for box in page["boxes"]}
    assert labels.pop(HEAD.text) == "Page-header"
    assert labels.pop("7") == "page-number"
    assert labels.pop(NOTE[0].text) == labels.pop(NOTE[1].text) == "Footnote"
    assert set(labels.values()) == {"TextLine"}
    # the command line leaves them out when asked to, and keeps them otherwise
    run = subprocess.run([sys.executable, "-m", "quorlex", "text", str(path), "--drop",
                          "page-header,page-number,footnote"], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout.startswith("Body line 0 of") and run.stdout.rstrip().endswith("Body line 29 of the paragraph "
                                                                                     "that runs on down the page")
    whole = quorlex.text(path)
    assert whole.startswith(HEAD.text) and "1 A footnote" in whole and whole.rstrip().endswith("7")


def test_a_listing_with_small_line_numbers_is_not_a_footnote(tmp_path: Path) -> None:
    # A code listing in the lower half of the page, its line numbers set small at the body's
    # left edge and the code beside them in body size: numbered small lines under the body, but
    # with body lines (the code) below the first number. On the first page the listing runs
    # down to the page number; on the second, a true note stands at the foot under it.
    intro = [Text(72, 700 - 14 * k, f"Body line {k} of the paragraph before the listing", 10) for k in range(20)]
    numbers = [Text(72, 400 - 14 * k, str(k + 1), 6) for k in range(18)]
    code = [Text(96, 398 - 14 * k, f"\\command{{argument {k}}} % set in body size", 10) for k in range(18)]
    after = [Text(72, 400 - 14 * k, f"Body line {k} after the listing, under it on the page", 10) for k in range(10, 14)]
    note = [Text(72, 90, "1 A footnote in smaller print at the foot", 8), Text(72, 81, "and its second line", 8)]
    folio = Text(300, 40, "23", 10)
    path = write_pdf(tmp_path / "listing.pdf", [Page([HEAD, *intro, *numbers, *code, folio]),
                                                 Page([HEAD, *intro, *numbers[:10], *code[:10], *after, *note, folio])])
    first, second = quorlex.load_pages(path)
    for page in (first, second):
        lines = {box["text"]: box["label"] for box in page["boxes"]}
        assert lines.pop(HEAD.text) == "Page-header" and lines.pop("23") == "page-number"
        notes = {text for text, label in lines.items() if label == "Footnote"}
        assert notes == ({note[0].text, note[1].text} if page is second else set())
    assert sum(box["text"].isdigit() for box in first["boxes"]) == 19  # the numbers are lines of their own


def _box(y1: float, y2: float, text: str, x1: float = 72.0, x2: float = 540.0) -> dict[str, Any]:
    return {"bbox": [x1, y1, x2, y2], "label": "TextLine", "text": text}


_BODY = [_box(100 + 14 * k, 110 + 14 * k, f"body line {k} of the text of the page with its words") for k in range(40)]


@pytest.mark.parametrize("extra, want", [
    # a title at the top is set larger: no running head
    ([_box(40, 60, "A Title Set Large")], ["TextLine"]),
    # a running head and a page number beside it, in one row
    ([_box(40, 50, "Chapter Two", x2=200), _box(40, 50, "- 12 -", x1=500)], ["Page-header", "page-number"]),
    # the last two lines of a paragraph after a break: two rows, no running foot
    ([_box(740, 750, "last lines of a paragraph at the foot"), _box(754, 764, "of the page, in two rows")],
     ["TextLine", "TextLine"]),
    # a numbered list at the foot of the body, in body size: no footnotes
    ([_box(660, 670, "1 first item of a list"), _box(674, 684, "2 second item of the list")], ["TextLine", "TextLine"]),
    # small print at the foot without a mark (a table of small cells): no footnotes
    ([_box(680, 688, "small print here", x2=300)], ["TextLine"]),
    # a column of small notes in the margin, starting further in than the body: no footnotes
    ([_box(680, 688, "1 a note in the margin", x1=400), _box(690, 698, "set small", x1=400)], ["TextLine", "TextLine"]),
    # a page number alone may stand further from the foot than a running foot
    ([_box(680, 690, "12", x1=300, x2=312)], ["page-number"]),
    ([_box(680, 690, "Running foot", x1=300, x2=400)], ["TextLine"]),
    # footnotes, the first line of each with its mark
    ([_box(680, 688, "\u00b9 a note set small", x2=300), _box(690, 698, "* another note", x2=300)],
     ["Footnote", "Footnote"]),
])
def test_roles_of_lines(extra: list[dict[str, Any]], want: list[str]) -> None:
    boxes = [dict(b) for b in _BODY] + extra
    mark_roles(boxes, 792.0)
    assert [b["label"] for b in boxes[len(_BODY):]] == want
    assert {b["label"] for b in boxes[:len(_BODY)]} == {"TextLine"}


def _lines(y: float, texts: list[str], height: float = 10.0, pitch: float = 14.0, width: float = 468.0,
           per_char: float | None = None) -> list[dict[str, Any]]:
    """Lines down a column from ``y``, ``pitch`` apart; ``per_char``: each as wide as its text."""
    return [_box(y + pitch * k, y + pitch * k + height, text,
                 x2=72.0 + (len(text) * per_char if per_char is not None else width)) for k, text in enumerate(texts)]


_SERIF = "a line of the running text of the page in a serif face, narrower per character"


@pytest.mark.parametrize("page, notes", [
    # The last lines of a listing, each with its number, set small in the lower half over the
    # notes at the foot: only the notes, parted from the listing by more space than its lines
    # have between them, are notes.
    (_lines(100, [f"body line {k} of the page with its words" for k in range(30)])
     + _lines(524, ["8 \\DeclareFontShape{U}{logo}{m}{n}{", "9 <8> <9> gen * logo", "10 <10> logo10", "11 }{}"],
              height=8, pitch=12)
     + _lines(578, ["1 This is just a simple matter of replacing", "2 This might be due to the fact",
                    "and its second line"], height=8, pitch=12), 3),
    # A listing set small to the foot of the page, its line numbers counting on down to its last
    # line, which a little more space parts from the line above: no notes.
    (_lines(100, [f"body line {k} of the page with its words" for k in range(30)])
     + _lines(518, [f"{70 + k} local x{k} = lookup(name, {k})" for k in range(11)], height=8, pitch=11)
     + _lines(644, ["81 </luai>"], height=8), 0),
    # A numbered heading set larger over text that is narrower per character than the listing
    # above it (so set smaller by that measure): a heading, though numbered, no note.
    (_lines(100, ["% a listing line in a typewriter face, wide"] * 25, per_char=5.75)
     + _lines(470, ["2.3 Ghostscript installation"], height=14, per_char=6.96)
     + _lines(492, [_SERIF] * 8, pitch=13, per_char=5.0), 0),
])
def test_footnotes_are_not_taken_from_a_listing_or_a_heading_above_them(page: list[dict[str, Any]],
                                                                          notes: int) -> None:
    boxes = [dict(b) for b in page]
    mark_roles(boxes, 792.0)
    assert [b["label"] for b in boxes] == ["TextLine"] * (len(boxes) - notes) + ["Footnote"] * notes
    assert _labels_both_ways(page, 792.0, False)[1] == [b["label"] for b in boxes]


def test_a_page_of_furniture_only() -> None:
    # a running head and a page number with nothing else on the page but a picture
    boxes = [_box(40, 50, "Chapter Two"), {"bbox": [72, 100, 540, 700], "label": "Picture"}, _box(750, 760, "12")]
    mark_roles(boxes, 792.0)
    assert [b["label"] for b in boxes] == ["Page-header", "Picture", "page-number"]


def test_a_page_of_contents_has_no_footnotes(tmp_path: Path) -> None:
    # numbered entries with dot leaders down past the middle of the page, page numbers flush
    # right: each number stays on its entry's line, so that the narrow dots do not make the
    # entries look set smaller than the page's other lines (numbered, in the lower half: notes)
    entries = [item for k in range(1, 31) for item in (
        Text(72, 630 - 14 * k, f"{k}.1 Entry {k} " + ". " * 30, 10), Text(400, 630 - 14 * k, str(k + 2), 10))]
    path = write_pdf(tmp_path / "contents.pdf", [Page([HEAD, Text(72, 644, "Contents of the book", 10), *entries])])
    [page] = quorlex.load_pages(path)
    labels = [box["label"] for box in page["boxes"]]
    assert labels == ["Page-header"] + ["TextLine"] * 31
    assert [box["text"] for box in page["boxes"]][-1].endswith(". 32")


def test_footnotes_are_found_under_their_own_column() -> None:
    # Two columns; the right one runs lower than the notes at the foot of the left one, and a
    # small mark drawn apart stands in the first note's line, starting below its top: the note's
    # line above is the left column's last body line, not a line of the right column nor the
    # mark (which, a foot of its own far in from the body, is no footnote).
    left = [_box(100 + 14 * k, 110 + 14 * k, f"left body line {k} of the page", x2=300) for k in range(36)]
    right = [_box(100 + 14 * k, 110 + 14 * k, f"right body line {k} of the page", x1=320) for k in range(42)]
    notes = [_box(620, 628, "1 a note at the foot of the left column", x2=300),
             _box(630, 638, "and its second line", x2=300)]
    mark = _box(621, 625, "2", x1=200, x2=204)
    boxes = left + right + notes + [mark]
    mark_roles(boxes, 792.0)
    assert [b["label"] for b in notes + [mark]] == ["Footnote", "Footnote", "TextLine"]
    assert {b["label"] for b in left + right} == {"TextLine"}


# --- the native search against its Python reference -------------------------

def _labels_both_ways(boxes: list[dict[str, Any]], height: float, rtl: bool) -> tuple[list[str], list[str]]:
    # The labels mark_roles (native) and the reference give fresh copies of the boxes.
    native = [dict(b, label="TextLine" if "text" in b else "Picture") for b in boxes]
    expected = [dict(b) for b in native]
    mark_roles(native, height, rtl=rtl)
    reference.mark_roles(expected, height, rtl=rtl)
    return [b["label"] for b in native], [b["label"] for b in expected]


def test_typeset_pages_get_the_roles_of_the_reference() -> None:
    # The true pages of the typeset corpus: running heads, numbers and footnotes of many layouts.
    folder = Path(__file__).resolve().parents[2] / "benchmarks" / "data" / "typeset"
    pages = [json.loads(line) for path in sorted(folder.glob("*.jsonl"))
             for line in path.read_text(encoding="utf-8").splitlines()]
    assert len(pages) > 50
    differ = []
    for page in pages:
        boxes = [{"bbox": b["bbox"], "text": b["text"]} if "text" in b else {"bbox": b["bbox"]} for b in page["boxes"]]
        native, expected = _labels_both_ways(boxes, page["height"], page["direction"] == "rtl")
        if native != expected:
            differ.append(page["source"])
    assert differ == []
    assert any("Footnote" in _labels_both_ways(
        [{"bbox": b["bbox"], "text": b["text"]} for b in p["boxes"] if "text" in b], p["height"], False)[0]
        for p in pages)


def _random_page(rng: random.Random) -> list[dict[str, Any]]:
    """A page of columns of body lines, with heads, feet, numbers, small print with and without
    marks, pictures, lines of no height and boxes on the same edges, in a shuffled order."""
    boxes: list[dict[str, Any]] = []
    columns = rng.choice([[(72, 540)], [(72, 300), (320, 540)], [(50, 200), (220, 380), (400, 560)]])
    body = rng.choice([10.0, 10.0, 12.0, 9.5])
    for x1, x2 in columns:
        y = rng.choice([90.0, 100.0, 100.0])
        for _ in range(rng.randint(0, 45)):
            h = body if rng.random() < 0.85 else rng.choice([7.0, 8.0, 0.0, 13.0, body * 2])
            text = rng.choice(["body text of the page", "1 first item", "\u00b2 a note", "* starred",
                               "12", "- 3 -", "Page 4 of 9", "x", "\u00a7 5", "iv", "2 second item",
                               " 3 third", "1234567 digits", "\u0663 Arabic-Indic"])
            boxes.append({"bbox": [x1 + rng.choice([0, 0, 5, 30]), y, x2 - rng.choice([0, 0, 40]), y + h],
                          "text": text})
            y += h + rng.choice([4.0, 4.0, 2.0, 12.0, 30.0])
    for _ in range(rng.randint(0, 4)):  # furniture, pictures, notes at the foot
        kind = rng.random()
        y = rng.choice([20.0, 30.0, 40.0, 700.0, 740.0, 760.0, 770.0])
        if kind < 0.3:
            boxes.append({"bbox": [rng.uniform(50, 400), y, rng.uniform(420, 560), y + rng.uniform(0, 200)]})
        else:
            h = rng.choice([8.0, 10.0, 14.0])
            boxes.append({"bbox": [rng.choice([72.0, 300.0]), y, rng.choice([100.0, 540.0]), y + h],
                          "text": rng.choice(["Running head", "7", "\u00b9 note", "Chapter 2 - 15", "xii"])})
    rng.shuffle(boxes)
    return boxes


def test_random_pages_get_the_roles_of_the_reference() -> None:
    rng = random.Random(27)
    differ = []
    seen: set[str] = set()
    for k in range(400):
        boxes = _random_page(rng)
        native, expected = _labels_both_ways(boxes, 792.0, rtl=k % 3 == 0)
        seen.update(native)
        if native != expected:
            differ.append(k)
    assert differ == []
    assert seen >= {"Page-header", "Page-footer", "page-number", "Footnote", "TextLine"}  # every role was met


@pytest.mark.parametrize("boxes, message", [
    ([{"bbox": [0, 0, 1, 1], "text": 7}, {"bbox": [0, 2, 1, 3], "text": "a"}], "boxes[0].text must be a string"),
    ([{"bbox": (0, 0, 1, 1), "text": "a"}], "boxes[0] must be a dict with a \"bbox\" list"),
    (["not a box"], "boxes[0] must be a dict"),
])
def test_bad_boxes_are_named(boxes: list[Any], message: str) -> None:
    with pytest.raises(TypeError, match=re.escape(message)):
        mark_roles(boxes, 792.0)


def test_the_tests_of_a_lines_text_may_fail_or_change_the_page() -> None:
    # an error raised by a test is raised; a test that empties the list of boxes as it is
    # asked leaves the boxes already read labelled (they are held, not looked up again)
    boxes = [dict(b) for b in _BODY] + [_box(750, 760, "12", x1=300, x2=312)]
    number = boxes[-1]

    def fails(text: str) -> bool:
        raise RuntimeError(f"cannot read {text!r}")

    with pytest.raises(RuntimeError, match="cannot read '12'"):
        _native.pdf_roles(boxes, 792.0, False, fails, fails)

    def empties(text: str) -> bool:
        boxes.clear()
        return True

    _native.pdf_roles(boxes, 792.0, False, empties, empties)
    assert boxes == [] and number["label"] == "page-number"


def _turned(degrees: float) -> tuple[float, float, float, float]:
    # the text matrix of a line drawn at ``degrees`` counterclockwise
    a = math.radians(degrees)
    return math.cos(a), math.sin(a), -math.sin(a), math.cos(a)


@pytest.mark.parametrize("slanted, watermark", [
    # large letters across the page, at either slant
    (Text(150, 600, "DRAFT", 90, matrix=_turned(-45)), True),
    (Text(100, 150, "CONFIDENTIAL", 60, matrix=_turned(45)), True),
    # the head of a table column turned 35 degrees, at the size of the text, however long: a line
    (Text(300, 740, "Throughput of the second run (MB/s)", 10, matrix=_turned(35)), False),
    # smaller, but still letters of several lines, over the text in the page's middle
    (Text(250, 400, "DRAFT", 36, matrix=_turned(45)), True),
    # large letters of a word drawn at a slant apart from the text (a logo under a figure): a line
    (Text(420, 150, "LOGO", 40, matrix=_turned(45)), False),
    # one letter turned large across the page (a drawing's): a line
    (Text(150, 300, "W", 400, matrix=_turned(34)), False),
])
def test_large_slanted_type_across_the_page_is_a_watermark(slanted: Text, watermark: bool, tmp_path: Path) -> None:
    path = write_pdf(tmp_path / "w.pdf", [Page([*BODY, slanted])])
    [entry] = read_pdf(path)
    assert not isinstance(entry, Exception)
    boxes = entry[1]["boxes"]
    [line] = [box for box in boxes if box.get("slanted")]
    assert line["text"] == slanted.text
    assert line["label"] == ("Watermark" if watermark else "TextLine")
    assert {box["label"] for box in boxes if box is not line} == {"TextLine"}


def test_a_watermark_is_read_after_the_page_and_leaves_its_order_and_roles_as_they_were(tmp_path: Path) -> None:
    # a running head, a page number and a footnote under a watermark across the body: they keep
    # their roles, and the text reads as without the watermark, which comes last
    furniture = [HEAD, *BODY, *NOTE, NUMBER]
    plain = write_pdf(tmp_path / "plain.pdf", [Page(furniture)])
    marked = write_pdf(tmp_path / "marked.pdf", [Page([Text(150, 600, "DRAFT", 90, matrix=_turned(-45)), *furniture])])
    [without] = quorlex.load_pages(plain)
    [page] = quorlex.load_pages(marked)
    labels = {box["text"]: box["label"] for box in page["boxes"]}
    assert labels == {box["text"]: box["label"] for box in without["boxes"]} | {"DRAFT": "Watermark"}
    assert quorlex.text(marked) == quorlex.text(plain).rstrip("\n") + "\n\nDRAFT\n"
    assert quorlex.text(marked, drop="watermark") == quorlex.text(plain)
    result = subprocess.run([sys.executable, "-m", "quorlex", "text", str(marked), "--format", "jsonl"],
                            capture_output=True, text=True, timeout=120)
    blocks = json.loads(result.stdout)["blocks"]
    assert (blocks[-1]["role"], blocks[-1]["text"]) == ("watermark", "DRAFT")
    assert all(block["role"] != "watermark" for block in blocks[:-1])


DVIPDFM = Path("/usr/share/doc/texlive-doc/dvipdfm/dvipdfm.pdf")


@pytest.mark.skipif(not DVIPDFM.exists(), reason="TeX Live's documentation is not installed")
def test_the_turned_heads_of_a_real_table_are_no_watermark() -> None:
    # page 15 of dvipdfm's manual heads the columns of a table with words turned by 35 degrees
    [page] = [p for p in quorlex.load_pages(DVIPDFM) if p["page"] == 15]
    slanted = [box for box in page["boxes"] if box.get("slanted")]
    assert slanted
    assert all(box["label"] == "TextLine" for box in slanted)


_WATERMARKED_TEX = r"""\documentclass[twocolumn]{article}
\usepackage{%s}
\usepackage{graphicx}
\begin{document}
\section{Introduction}
%s
\begin{table}[h]\centering\begin{tabular}{lrr}\hline
Name & \rotatebox{45}{Throughput} & \rotatebox{45}{Latency}\\ \hline a & 1 & 2\\ \hline
\end{tabular}\caption{A table.}\end{table}
\end{document}
"""


@pytest.mark.skipif(shutil.which("pdflatex") is None, reason="pdflatex is not installed")
@pytest.mark.parametrize("package", ["draftwatermark", "background"])
def test_the_watermarks_of_latex_packages_are_found_and_turned_table_heads_are_not(package: str,
                                                                                   tmp_path: Path) -> None:
    # each package's own default watermark ("DRAFT" at 45 degrees, "Draft" at 60), over two
    # columns of text and a table whose heads are turned 45 degrees
    found = subprocess.run(["kpsewhich", f"{package}.sty"], capture_output=True, text=True)
    if found.returncode != 0:
        pytest.skip(f"{package}.sty is not installed")
    words = " ".join(f"word{k}" for k in range(400))
    (tmp_path / "w.tex").write_text(_WATERMARKED_TEX % (package, words), encoding="utf-8")
    for _ in range(2):  # the second run places the marks that the first one measured
        subprocess.run(["pdflatex", "-interaction=nonstopmode", "w.tex"], cwd=tmp_path, capture_output=True,
                       timeout=120)
    [page] = quorlex.load_pages(tmp_path / "w.pdf")
    labels = {box["text"]: box["label"] for box in page["boxes"] if box.get("slanted")}
    assert labels == {"DRAFT" if package == "draftwatermark" else "Draft": "Watermark",
                      "Throughput": "TextLine", "Latency": "TextLine"}
