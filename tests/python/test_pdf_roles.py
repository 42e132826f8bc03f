"""What the PDF reader makes of a page's lines: running heads and feet, page numbers, footnotes."""

from __future__ import annotations

import subprocess
import sys
from pathlib import Path
from typing import Any

import pytest

import quorlex
from pdf_files import Page, Text, write_pdf
from quorlex.formats.pdf_roles import mark_roles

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


def test_a_page_of_furniture_only() -> None:
    # a running head and a page number with nothing else on the page but a picture
    boxes = [_box(40, 50, "Chapter Two"), {"bbox": [72, 100, 540, 700], "label": "Picture"}, _box(750, 760, "12")]
    mark_roles(boxes, 792.0)
    assert [b["label"] for b in boxes] == ["Page-header", "Picture", "page-number"]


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
