"""Text in reading order: quorlex.text and the command line quorlex text, on JSON pages and PDFs."""

from __future__ import annotations

import doctest
import json
import subprocess
import sys
from array import array
from pathlib import Path
from typing import Any

import pytest

import quorlex
import quorlex._text
from quorlex._text import join_lines
from quorlex.formats.pdf import read_pdf
from pdf_files import Image, Page, Text, write_pdf


def run(*args: object) -> subprocess.CompletedProcess[str]:
    return subprocess.run([sys.executable, "-m", "quorlex", "text", *map(str, args)], capture_output=True, text=True,
                          timeout=120)


def _lines(x: float, top: float, texts: list[str], label: str = "Text") -> list[dict[str, Any]]:
    """Lines of text 224 wide and 10 tall at `x` from `top` down, 4 apart."""
    return [{"bbox": [x, top + 14 * k, x + 224, top + 14 * k + 10], "label": label, "text": t}
            for k, t in enumerate(texts)]


# A running head, two columns of lines (the left one's lines given last,
# one ending in a hyphen that parts a word), a picture, and a footnote.
ARTICLE: dict[str, Any] = {"width": 612, "height": 792, "boxes": [
    {"bbox": [72, 40, 540, 52], "label": "Page-header", "text": "JOURNAL OF PAGES"},
    *_lines(316, 100, ["The right column reads after", "the left one, in a paragraph", "of its own."]),
    *_lines(72, 100, ["A known", "rule: the left col-", "umn is read  first, then", "the right."]),
    {"bbox": [72, 400, 540, 600], "label": "Picture"},
    {"bbox": [72, 740, 540, 752], "label": "Footnote", "text": "1 A footnote."},
]}
for _k, _box in enumerate(ARTICLE["boxes"]):
    _box["id"] = _k
LEFT = "A known rule: the left column is read  first, then the right."
RIGHT = "The right column reads after the left one, in a paragraph of its own."
# a page whose only box is a picture, as a scan gives it, and a blank page
SCAN: dict[str, Any] = {"width": 612, "height": 792, "boxes": [{"bbox": [0, 0, 612, 792], "label": "Picture"}]}
BLANK: dict[str, Any] = {"width": 612, "height": 792, "boxes": []}
SCAN_NOTE = "quorlex: {}: page {}: no text, only images (a scanned page?)\n"


@pytest.mark.parametrize("line_texts, want", [
    # a word broken by a hyphen is made whole; a compound broken at its own hyphen loses it too
    (["hyphen-", "ation", "and more"], "hyphenation and more"),
    (["A well-", "known word"], "A wellknown word"),
    (["the soft hyphen of de\u00ad", "tecting"], "the soft hyphen of detecting"),
    (["the hyphen U+2010 of devel\u2010", "opment"], "the hyphen U+2010 of development"),
    (["HYPHEN-", "ATION"], "HYPHENATION"),
    (["пере-", "нос"], "перенос"),
    # a hyphen that does not stand between two parts of a word stays, with no space after it
    # ... nor one where the letter case turns: a capital after lower case, or a capitalised word after capitals
    (["non-", "English"], "non-English"),
    (["Post-", "Script"], "Post-Script"),
    (["KOMA-", "Script"], "KOMA-Script"),
    (["LaTeX-", "Anweisung"], "LaTeX-Anweisung"),
    (["Type-", "A fonts"], "Type-A fonts"),
    (["COVID-", "19"], "COVID-19"),
    (["1990-", "1995"], "1990-1995"),
    (["word\u2014", "word"], "word\u2014word"),
    # a dash standing alone is a word of its own
    (["a dash -", "ends"], "a dash - ends"),
    (["word \u2014", "word"], "word \u2014 word"),
    (["x", "-", "y"], "x - y"),
    # scripts written without spaces between words; Korean has them
    (["作者对", "初学者的反馈"], "作者对初学者的反馈"),
    (["これは", "テストです"], "これはテストです"),
    (["ภาษา", "ไทย"], "ภาษาไทย"),
    (["\U00020000", "字"], "\U00020000字"),
    (["反馈。", "LaTeX"], "反馈。LaTeX"),
    (["作者对", "LaTeX"], "作者对 LaTeX"),
    (["한국어는", "단어 사이에"], "한국어는 단어 사이에"),
    (["  spaces around  ", "", "   ", "kept inside  them"], "spaces around kept inside  them"),
    ([], ""),
])
def test_join_lines(line_texts: list[str], want: str) -> None:
    assert join_lines(line_texts) == want


def test_docstring_examples_hold() -> None:
    result = doctest.testmod(quorlex._text, extraglobs={"quorlex": quorlex})
    assert result.attempted > 0 and result.failed == 0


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


# A watermark drawn across both columns and the picture of the article, given first.
WATERMARKED: dict[str, Any] = {**ARTICLE, "boxes": [
    {"id": 99, "bbox": [120, 90, 480, 620], "label": "Watermark", "text": "DRAFT"}, *ARTICLE["boxes"]]}


def test_a_watermark_is_a_block_of_its_own_read_after_the_page() -> None:
    article = quorlex.text(ARTICLE)
    assert quorlex.text(WATERMARKED) == article.rstrip("\n") + "\n\nDRAFT\n"
    assert quorlex.text(WATERMARKED, drop="watermark") == article
    # the blocks and their roles, on the plain path and through NumPy (any option but the engine's
    # and the direction)
    for options in ({}, {"config": None}):
        blocks = quorlex._text.page_blocks(WATERMARKED, options)
        assert blocks is not None
        assert [(b["ids"], b["role"]) for b in blocks][-1] == ([99], "watermark")
        assert [b["role"] for b in blocks[:-1]] == ["page-header", "paragraph", "paragraph", "picture", "footnote"]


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
    path.write_text("\n".join(json.dumps(p) for p in (ARTICLE, SCAN, BLANK, ARTICLE)) + "\n", encoding="utf-8")
    result = run(path, "--format", "jsonl", "--drop", "page-header")
    assert result.returncode == 0
    records = [json.loads(line) for line in result.stdout.splitlines()]
    # every page has its record, those without text with no blocks
    assert [(r["source"], r["page"], r["width"], r["height"], len(r["blocks"])) for r in records] == [
        (str(path), k, 612.0, 792.0, n) for k, n in ((1, 4), (2, 0), (3, 0), (4, 4))]
    assert records[0]["blocks"] == [
        {"ids": [4, 5, 6, 7], "bbox": [72.0, 100.0, 296.0, 152.0], "role": "paragraph", "text": LEFT},
        {"ids": [1, 2, 3], "bbox": [316.0, 100.0, 540.0, 138.0], "role": "paragraph", "text": RIGHT},
        {"ids": [8], "bbox": [72.0, 400.0, 540.0, 600.0], "role": "picture", "text": ""},
        {"ids": [9], "bbox": [72.0, 740.0, 540.0, 752.0], "role": "footnote", "text": "1 A footnote."},
    ]
    # only the page that shows a picture and no text is told of
    assert result.stderr == SCAN_NOTE.format(path, 2)


@pytest.mark.parametrize("rows", [
    [[72.0, 100.0, 296.0, 110.0], [80.0, 114.0, 250.0, 124.0]],  # corners in order, as a PDF's are
    [[296.0, 110.0, 72.0, 100.0], [80.0, 124.0, 250.0, 114.0]],  # the other way round
    [[0.0, 100.0, -0.0, 110.0], [-0.0, 114.0, 0.0, 124.0]],      # no width, at zeros of both signs
])
def test_a_blocks_box_holds_its_boxes_whichever_way_their_corners_run(rows: list[list[float]]) -> None:
    # Each box's own corners put in order as min and max do (the first of equal values kept),
    # then the union of the block's; the sign of a zero shows in the JSON written.
    values = array("d", [v for row in rows for v in row])
    groups = [[0], [1], [1, 0]]
    ordered = [[min(r[0], r[2]), min(r[1], r[3]), max(r[0], r[2]), max(r[1], r[3])] for r in rows]
    both = [min(ordered[1][0], ordered[0][0]), min(ordered[1][1], ordered[0][1]),
            max(ordered[1][2], ordered[0][2]), max(ordered[1][3], ordered[0][3])]
    found = quorlex._native.block_unions(values, groups)
    assert repr(found) == repr([ordered[0], ordered[1], both])
    # the same boxes as the pages that are not plain have them read (through NumPy)
    if 0.0 not in values:
        assert found == quorlex._text._Corners(rows).unions(groups)


def test_keep_lines_writes_each_line_as_it_stands(tmp_path: Path) -> None:
    path = tmp_path / "article.json"
    path.write_text(json.dumps(ARTICLE), encoding="utf-8")
    left = "A known\nrule: the left col-\numn is read  first, then\nthe right."
    right = "The right column reads after\nthe left one, in a paragraph\nof its own."
    want = f"{left}\n\n{right}\n"
    assert quorlex.text(ARTICLE, drop={"page-header", "footnote"}, keep_lines=True) == want
    result = run(path, "--keep-lines", "--drop", "page-header,footnote")
    assert (result.returncode, result.stdout, result.stderr) == (0, want, "")
    records = [json.loads(line) for line in run(path, "--keep-lines", "--format", "jsonl").stdout.splitlines()]
    assert [b["text"] for b in records[0]["blocks"]] == ["JOURNAL OF PAGES", left, right, "", "1 A footnote."]


@pytest.mark.parametrize("pages, want, note", [
    (None, ["ONE", "", "", "FOUR"], True),
    ("4", ["FOUR"], False),
    ("1-2", ["ONE", ""], True),
    ("2-3", ["", ""], True),
    ("3", [""], False),
])
def test_every_page_is_a_page_of_the_text(pages: str | None, want: list[str], note: bool, tmp_path: Path) -> None:
    # a scan and a blank page between two pages of text: each is an empty page, so that
    # the form feeds part the pages as the file does
    def page(word: str) -> dict[str, Any]:
        return {"boxes": [{"bbox": [0, 0, 200, 10], "text": word}]}

    path = tmp_path / "doc.jsonl"
    path.write_text("\n".join(json.dumps(p) for p in (page("ONE"), SCAN, BLANK, page("FOUR"))), encoding="utf-8")
    expected = "\f".join(f"{w}\n" if w else "" for w in want)
    result = run(path, *(["--pages", pages] if pages else []))
    assert (result.returncode, result.stdout) == (0, expected)
    assert result.stderr == (SCAN_NOTE.format(path, 2) if note else "")
    if pages is None:
        assert quorlex.text(path) == expected
    # files follow each other as pages do; -o writes the same
    out = tmp_path / "out.txt"
    both = run(path, path, "-o", out, *(["--pages", pages] if pages else []))
    assert both.returncode == 0 and both.stdout == ""
    assert out.read_text(encoding="utf-8") == expected + "\f" + expected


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
            "often cut with a hyphen, as with this one: hyph-", "enation is made whole again when lines are joined."]
PDF_RIGHT = ["The column on the right of the page is read only", "when the column on the left has been read to its",
             "last line, which is where the first column ends."]


def _pdf(path: Path) -> Path:
    left: list[Text | Image] = [Text(40, 700 - 12 * k, t, 10) for k, t in enumerate(PDF_LEFT)]
    right: list[Text | Image] = [Text(320, 700 - 12 * k, t, 10) for k, t in enumerate(PDF_RIGHT)]
    return write_pdf(path, [Page(right + left), Page([Image(72, 200, 400, 400)]),
                            Page([Text(40, 700, "The third page holds a single line of text.", 10)]), Page([])])


def test_text_of_a_pdf(tmp_path: Path) -> None:
    # page 2 is a scan, page 4 is blank: each is an empty page
    path = _pdf(tmp_path / "doc.pdf")
    want = (" ".join(PDF_LEFT).replace("hyph- ", "hyph") + "\n\n" + " ".join(PDF_RIGHT) + "\n"
            "\f\fThe third page holds a single line of text.\n\f")
    result = run(path)
    assert (result.returncode, result.stdout) == (0, want)
    assert result.stderr == SCAN_NOTE.format(path, 2)
    assert quorlex.text(path) == want
    # worker processes write the same, in order
    parallel = run(path, path, "--jobs", "2")
    assert (parallel.returncode, parallel.stdout) == (0, want + "\f" + want)
    records = [json.loads(line) for line in run(path, "--format", "jsonl", "--pages", "1").stdout.splitlines()]
    assert [(r["page"], [b["text"] for b in r["blocks"]]) for r in records] == [
        (1, [want.split("\n\n")[0], " ".join(PDF_RIGHT)])]


# Paragraphs of lines that go through the fixture's second font (every
# character as wide as the next), so that lines of as many characters chain
# into one block: Latin lines ending in a soft hyphen, a hyphen-minus and
# the hyphen U+2010 inside words, and a number range; Chinese; Korean.
JOINED_PDF_PARAGRAPHS = [
    (["A café line ending in a soft hyphen: de\u00ad", "tecting; a café’s hyphen-minus: hyphen-",
      "ation; a café’s hyphen U+2010: devel\u2010", "opment; a café’s range of years: 1990-",
      "1995 at the end of a line (café text)."],
     "A café line ending in a soft hyphen: detecting; a café’s hyphen-minus: hyphenation; a café’s hyphen "
     "U+2010: development; a café’s range of years: 1990-1995 at the end of a line (café text)."),
    (["作者对初学者的反馈很有用处", "读者能看到每一行的文字都", "连在一起没有多余的空格。"],
     "作者对初学者的反馈很有用处读者能看到每一行的文字都连在一起没有多余的空格。"),
    (["한국어는 단어 사이에", "띄어쓰기를 합니다."], "한국어는 단어 사이에 띄어쓰기를 합니다."),
]


def test_lines_of_a_pdf_are_joined_as_readers_read_them(tmp_path: Path) -> None:
    # PDFium reports a hyphen that ends a line after a letter (a soft hyphen too) as a mark
    # of its own; the reader shows it as "-", and joining takes it out
    items: list[Text | Image] = [Text(40, 700 - 200 * k - 12 * n, line, 10)
                                 for k, (lines, _) in enumerate(JOINED_PDF_PARAGRAPHS) for n, line in enumerate(lines)]
    path = write_pdf(tmp_path / "joined.pdf", [Page(items)])
    result = run(path)
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout == "\n\n".join(want for _, want in JOINED_PDF_PARAGRAPHS) + "\n"
    # with --keep-lines, the lines as the page shows them
    kept = run(path, "--keep-lines").stdout
    assert kept == "\n\n".join("\n".join(lines) for lines, _ in JOINED_PDF_PARAGRAPHS).replace("\u00ad", "-") + "\n"


HEADING = "2.3 Adding content to the named objects here"
BODY = ["We describe the special command for adding some content",
        "to the named objects. The type of the named object must",
        "be either an array or a dictionary, as said just before."]


def _only_page(path: Path) -> dict[str, Any]:
    [entry] = list(read_pdf(path))
    assert isinstance(entry, tuple), entry
    return entry[1]


def _stacked(lines: list[tuple[str, str]]) -> list[Text | Image]:
    """(text, font) lines 10 points high, 12 apart: a paragraph's line gap, above a heading too."""
    return [Text(40, 700 - 12 * k, text, 10, font=font) for k, (text, font) in enumerate(lines)]


@pytest.mark.parametrize("font, apart", [
    ("Helvetica-Bold", True), ("ABCDEF+CMBX10", True), ("CMSSBX10", True), ("CMBXTI10", True), ("SFSX1000", True),
    ("Times-Black", True),
    # regular fonts, bold as PDFium weighs some of them by their stems: one paragraph
    ("CMBR10", False), ("LMMono10-Regular", False), ("CMTT10", False),
])
def test_a_bold_heading_at_the_size_of_the_text_is_a_paragraph_of_its_own(font: str, apart: bool,
                                                                             tmp_path: Path) -> None:
    path = write_pdf(tmp_path / "heading.pdf", [Page(_stacked([(HEADING, font)] + [(t, "Helvetica") for t in BODY]))])
    page = _only_page(path)
    assert [box.get("bold") for box in page["boxes"]] == [True if apart else None, None, None, None]
    result = run(path)
    assert (result.returncode, result.stderr) == (0, "")
    body = " ".join(BODY)
    assert result.stdout == (f"{HEADING}\n\n{body}\n" if apart else f"{HEADING} {body}\n")


@pytest.mark.parametrize("bold, want", [
    # a heading between two paragraphs, chained with both: three paragraphs
    ([False, False, True, False, False], [[0, 1], [2], [3, 4]]),
    # a heading of two lines above its paragraph
    ([True, True, False, False], [[0, 1], [2, 3]]),
    # bold lines that end the block (a paragraph set wholly in bold, or one after a plain one) stay
    ([True, True, True], [[0, 1, 2]]),
    ([False, False, True, True], [[0, 1, 2, 3]]),
])
def test_bold_lines_above_plain_ones_are_cut_off(bold: list[bool], want: list[list[int]], tmp_path: Path) -> None:
    texts = [BODY[k % len(BODY)] for k in range(len(bold))]
    lines = [(t, "Helvetica-Bold" if b else "Helvetica") for t, b in zip(texts, bold)]
    path = write_pdf(tmp_path / "bold.pdf", [Page(_stacked(lines))])
    result = run(path)
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout == "\n\n".join(" ".join(texts[k] for k in block) for block in want) + "\n"


@pytest.mark.parametrize("lines, roles", [
    # one bold line above its paragraph, or between two: a heading
    ([(HEADING, True), *[(t, False) for t in BODY]], ["heading", "paragraph"]),
    ([(BODY[0], False), (BODY[1], False), (HEADING, True), *[(t, False) for t in BODY]],
     ["paragraph", "heading", "paragraph"]),
    # a bold line wider than the line under it (set bold, the first line of the body is): a bold
    # head of a column of cells, not a heading; nor are two bold lines, a bold paragraph's start
    ([(BODY[0], True), (BODY[1], False), (BODY[2], False)], ["paragraph", "paragraph"]),
    ([(HEADING, True), (HEADING, True), *[(t, False) for t in BODY]], ["paragraph", "paragraph"]),
])
def test_a_bold_line_heading_a_paragraph_has_the_role_heading(lines: list[tuple[str, bool]], roles: list[str],
                                                               tmp_path: Path) -> None:
    path = write_pdf(tmp_path / "heading.pdf",
                     [Page(_stacked([(t, "Helvetica-Bold" if b else "Helvetica") for t, b in lines]))])
    blocks = quorlex._text.page_blocks(_only_page(path), {"engine": "auto"})
    assert blocks is not None
    assert [b["role"] for b in blocks] == roles
    # --drop heading leaves the headings out, and only them
    result = run(path, "--drop", "heading")
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout == "\n\n".join(b["text"] for b in blocks if b["role"] != "heading") + "\n"


def _contents(leaders: bool) -> list[Text | Image]:
    """Three chapter entries, their page numbers far right with no leader, each over two section
    entries whose dot leaders (``leaders``; else wide spaces) end at the same right edge."""
    items: list[Text | Image] = []
    y = 700.0
    for chapter in range(1, 4):
        items += [Text(72, y, f"{chapter} Chapter number {chapter}", 10, font="Helvetica-Bold"),
                  Text(495, y, str(chapter + 1), 10)]
        for section in (1, 2):
            y -= 12
            entry = f"{chapter}.{section} Section {section} of chapter {chapter}"
            items += [Text(86, y, entry + (" . . . . . . . . . ." if leaders else ""), 10),
                      Text(495, y, str(chapter + 1), 10)]
        y -= 22
    return items


def test_a_chapters_page_number_with_no_leader_is_read_with_its_entry(tmp_path: Path) -> None:
    # on a page of contents, a page number alone in the column the leaders end at ends the entry
    # on its row; the same page with no leaders (a table of names and numbers) keeps them apart
    contents = write_pdf(tmp_path / "contents.pdf", [Page(_contents(leaders=True))])
    paragraphs = quorlex.text(contents).rstrip("\n").split("\n\n")
    assert [p for p in paragraphs if "Chapter" in p] == [f"{k} Chapter number {k} {k + 1}" for k in (1, 2, 3)]
    assert not any(p.strip().isdigit() for p in paragraphs)
    table = write_pdf(tmp_path / "table.pdf", [Page(_contents(leaders=False))])
    paragraphs = quorlex.text(table).rstrip("\n").split("\n\n")
    assert "1 Chapter number 1" in paragraphs and "2" in paragraphs


@pytest.mark.parametrize("leaders", [True, False])
def test_each_entry_of_a_page_of_contents_is_a_paragraph(leaders: bool) -> None:
    # entries set at the pitch of a paragraph's lines, flush left, one of them over two lines:
    # each line ending in a leader and its page number ends its entry; the same lines without
    # leaders are one paragraph
    entries = [["1. Introduction"], ["2. Using groff for it"], ["3. A title that runs over", "two lines"],
               ["4. The last one"]]
    dots = " . . . . . . . . ."
    # (the last entry leads to a list of pages, as an index's do)
    numbers = ["1", "2", "3", "4, 9\u201311"]
    texts = [line + (f"{dots}{numbers[k]}" if leaders and i == len(entry) - 1 else "")
             for k, entry in enumerate(entries) for i, line in enumerate(entry)]
    page = {"width": 612, "height": 792, "boxes": [dict(box, id=k) for k, box in enumerate(_lines(72, 100, texts))]}
    paragraphs = quorlex.text(page).rstrip("\n").split("\n\n")
    if leaders:
        assert paragraphs == [f"{' '.join(entry)}{dots}{numbers[k]}" for k, entry in enumerate(entries)]
    else:
        assert paragraphs == [" ".join(texts)]


def test_a_line_with_few_letters_or_a_bold_phrase_is_no_heading(tmp_path: Path) -> None:
    numbers = "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19"
    # "Note." in Helvetica-Bold is 25 points wide at 10 points; the line goes on after a space
    items = [Text(40, 712, "Note.", 10, font="Helvetica-Bold"), Text(67.78, 712, BODY[0], 10),
             *_stacked([(t, "Helvetica") for t in BODY[1:]]), Text(40, 400, numbers, 10, font="Helvetica-Bold")]
    path = write_pdf(tmp_path / "phrase.pdf", [Page(items)])
    page = _only_page(path)
    assert [(box["text"], box.get("bold")) for box in page["boxes"]] == [
        ("Note. " + BODY[0], None), (BODY[1], None), (BODY[2], None), (numbers, None)]
    result = run(path)
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout == "Note. " + " ".join(BODY) + f"\n\n{numbers}\n"
