"""The native line building of the PDF reader against its Python reference (``pdf_lines_reference``).

For every page of a PDF both read the same text page of pdfium: the boxes
(exact floats), their texts and the page's direction must be the same.
The PDFs are the small files the reader's tests write (gutters, justified
lines, columns, turned and cropped pages, right-to-left and vertical
writing, a scan) and documents typeset by the real engines, one of each
family, where the engines are installed.
"""

from __future__ import annotations

import ctypes
import math
import os
import unicodedata
from pathlib import Path

import pypdfium2 as pdfium  # type: ignore[import-untyped, unused-ignore]
import pytest

import pdf_lines_reference as reference
from pdf_files import Column, Image, Page, Text, write_pdf
from quorlex import _native
from quorlex.formats import pdf

ARABIC = "مرحبا بالعالم 2024 في القاهرة"


def _pages() -> list[Page]:
    turned = [Page([Text(300, 400, "Upright words here", 12, matrix=m), Text(300, 380, "and more", 12, matrix=m)],
                   rotate=r, crop=(10, 20, 600, 780))
              for r, m in ((0, (1, 0, 0, 1)), (90, (0, 1, -1, 0)), (180, (-1, 0, 0, -1)), (270, (0, -1, 1, 0)))]
    return [
        # gutters and stretched spaces, in one text object per line
        Page([Text(72, 700 - 12 * k, f"Left words {k}\tright words {k}", 10, tab=gap)
              for gap in (5.0, 12.0, 30.0) for k in range(3)]),
        Page([Text(72, 700, "A lone\tline", 10, tab=30.0), Text(72, 500, "two\trows", 10, tab=12.0),
              Text(72, 488, "of a\ttable", 10, tab=12.0)]),
        # two columns drawn line by line, a line in two pieces, a word drawn apart
        Page([Text(x, 700 - 12 * k, f"column {x} line {k}", 10) for k in range(4) for x in (72, 320)]
             + [Text(72, 640, "one line", 10), Text(111.7, 640, "in two pieces", 10), Text(200, 500, "x", 30)]),
        *turned,
        Page([Text(300, 700, ARABIC[::-1], 12), Text(300, 680, "שלום עולם", 12), Text(72, 660, "English (and) عربي", 10)]),
        Page([Column(400, 700, "縦書きの文です"), Column(380, 700, "二列目です"), Text(72, 100, "a footer", 8)]),
        # gaps from a kerned pair to a gutter, with and without lines above and below
        Page([Text(72 + 250 * (k % 2), 760 - 13 * (k // 2), "word\tnext", 10, tab=0.25 * k - 1.0) for k in range(100)]),
        Page([Column(500 - 20 * k, 700, "縦書きの文", 12, step=11 + 0.5 * k) for k in range(12)]),
        # a word raised a little more on each line: one baseline, then two
        Page([item for k in range(12) for item in (Text(72, 700 - 24 * k, "base", 10),
                                                   Text(94.2, 700 - 24 * k + 0.9 * k, "raised", 10))]),
        Page([Image(0, 0, 612, 792)]),
        Page([Text(72, 700, "tiny", 1), Text(72, 699.5, "overlapping text", 10), Text(-50, 10, "off the page", 10)]),
    ]


def _differences(path: Path) -> list[str]:
    """Where the native lines differ from the reference, page by page (empty when they agree)."""
    found = []
    pages = 0
    with pdfium.PdfDocument(str(path)) as document:
        for index in range(len(document)):
            page = document[index]
            try:
                view = pdf._view(page)
                native = pdf._text_boxes(page, view)
                textpage = page.get_textpage()
                try:
                    expected = reference.text_boxes(textpage, view)
                finally:
                    textpage.close()
            finally:
                page.close()
            pages += 1
            if native != expected:
                found.append(f"page {index}: native {native!r} != reference {expected!r}")
    assert pages > 0
    return found


def test_the_test_files_read_as_the_reference_reads_them(tmp_path: Path) -> None:
    path = write_pdf(tmp_path / "all.pdf", _pages())
    assert _differences(path) == []
    # the files hold what the comparison should cover
    pages = list(pdf.read_pdf(path))
    directions = [entry[1].get("direction") for entry in pages if not isinstance(entry, Exception)]
    assert {"ltr", "rtl", "ttb", None} <= set(directions)


def test_a_piece_of_a_line_is_joined_to_one_piece_on_its_left(tmp_path: Path) -> None:
    # a justified line whose words stand a wide space apart, each a piece of its own; "mid" is
    # drawn over the end of "piece", a little higher (a line of its own); both end a justified
    # space before "right", which goes with the nearer end only
    words = [Text(72, 300, "long", 10), Text(103, 300, "left", 10), Text(131, 300, "piece", 10),
             Text(135, 302, "mid", 10), Text(167, 301, "right", 10), Text(201, 301, "end", 10)]
    path = write_pdf(tmp_path / "two.pdf", [Page(words)])
    assert _differences(path) == []
    [entry] = pdf.read_pdf(path)
    assert not isinstance(entry, Exception)
    assert [box["text"] for box in entry[1]["boxes"]] == ["long left piece right end", "mid"]


@pytest.mark.parametrize("rows, cells, expected", [
    # two cells of a two-row table in one column: the gap between them stands out from their
    # word spaces (three heights against a quarter) and lines up from row to row: two lines a row
    (2, [(72, "first cell words"), (172, "next cell here")], ["first cell words", "next cell here"] * 2),
    # the same gap on a lone line may be a wide space (a quad in a formula): one line
    (1, [(72, "first cell words"), (172, "next cell here")], ["first cell words next cell here"]),
    # a justified line whose spaces are all stretched alike is one line, even where one of
    # them is a little wider than the others
    (1, [(72, "wide"), (100, "spaces"), (140, "alike")], ["wide spaces alike"]),
])
def test_a_wide_gap_is_joined_unless_it_stands_out_and_lines_up(
        rows: int, cells: list[tuple[float, str]], expected: list[str], tmp_path: Path) -> None:
    texts = [Text(x, 300 - 14 * row, text, 10) for row in range(rows) for x, text in cells]
    path = write_pdf(tmp_path / "row.pdf", [Page(texts)])
    assert _differences(path) == []
    [entry] = pdf.read_pdf(path)
    assert not isinstance(entry, Exception)
    assert [box["text"] for box in entry[1]["boxes"]] == expected


@pytest.mark.parametrize("rows, right_x, expected", [
    # a page of contents: titles, spaced dots ending on a grid, page numbers flush right at a
    # fixed place, so that the gaps before them line up down the page like a table's
    ([(f"{k}.1 Entry number {k} . . . . . . . . . .", str(10 + k)) for k in range(1, 6)], 300,
     [f"{k}.1 Entry number {k} . . . . . . . . . . {10 + k}" for k in range(1, 6)]),
    # dots set close, a gap far wider than any stretched space, roman numbers
    ([(f"Part {k} ..........", "xiv"[:k]) for k in range(1, 4)], 400,
     [f"Part {k} .......... {'xiv'[:k]}" for k in range(1, 4)]),
    # a leader of katakana middle dots, as Japanese contents set it
    ([(f"第{k}章・・・・・・", str(10 + k)) for k in range(1, 4)], 300, [f"第{k}章・・・・・・ {10 + k}" for k in range(1, 4)]),
    # three dots are an ellipsis, not a leader: a column of lines ending in one beside a
    # column of numbers stays two columns
    ([(f"Row {k} words and so on...", str(10 + k)) for k in range(1, 6)], 300,
     [f"Row {k} words and so on..." for k in range(1, 6)] + [str(10 + k) for k in range(1, 6)]),
    # an index whose leaders run to the edge of their column (the numbers on the next line):
    # the entries of the next column are no page numbers, and stay apart
    ([(f"entry{k} . . . . . . . . . .", f"other{k} 12, 14") for k in range(1, 4)], 240,
     [f"entry{k} . . . . . . . . . ." for k in range(1, 4)] + [f"other{k} 12, 14" for k in range(1, 4)]),
])
def test_a_dot_leader_joins_the_page_number_it_leads_to(
        rows: list[tuple[str, str]], right_x: float, expected: list[str], tmp_path: Path) -> None:
    texts = [item for k, (left, right) in enumerate(rows, start=1)
             for item in (Text(72, 700 - 14 * k, left, 10), Text(right_x, 700 - 14 * k, right, 10))]
    path = write_pdf(tmp_path / "contents.pdf", [Page(texts)])
    assert _differences(path) == []
    [entry] = pdf.read_pdf(path)
    assert not isinstance(entry, Exception)
    assert sorted(box["text"] for box in entry[1]["boxes"]) == sorted(expected)


_TITLES = ["مقدمة الكتاب", "تحميل الحزمة", "أوامر أخرى"]
_CODE = [("int x = 1;", "/* one */"), ("x += 22;", "/* more */"), ("return x;", "/* back */"), ("exit(x);", "/* done */")]


@pytest.mark.parametrize("rows, expected", [
    # code in a monospaced font, its comments aligned by runs of spaces at one column: the
    # blank before them runs down the listing as a gutter does, but every piece stands on the
    # grid of the font's glyphs, so each line stays one
    ([[(72, left, "Courier"), (72 + 6 * 13, right, "Courier")] for left, right in _CODE],
     [f"{left} {right}" for left, right in _CODE]),
    # the same pieces half a glyph off the grid are two columns side by side, and so are
    # pieces of a proportional font
    ([[(72, left, "Courier"), (72 + 6 * 13 + 2.5, right, "Courier")] for left, right in _CODE],
     [text for row in _CODE for text in row]),
    ([[(72, left, "Helvetica"), (72 + 6 * 13, right, "Helvetica")] for left, right in _CODE],
     [text for row in _CODE for text in row]),
    # a contents page: section numbers in a column of their own, titles after them
    ([[(72, f"2.{k}", "Helvetica"), (100, f"Loading the package {k}", "Helvetica")] for k in range(1, 4)],
     [f"2.{k} Loading the package {k}" for k in range(1, 4)]),
    # the same right to left: the numbers on the right of titles that end in Arabic letters
    ([[(72, title[::-1], "Helvetica"), (160, f"2.{k}", "Helvetica")] for k, title in enumerate(_TITLES, start=1)],
     [f"2.{k} {title}" for k, title in enumerate(_TITLES, start=1)]),
    # a listing's plain line numbers in a column beside its lines are no section numbers
    ([[(72, str(k), "Helvetica"), (100, f"call the thing {k}", "Helvetica")] for k in range(1, 4)],
     [text for k in range(1, 4) for text in (str(k), f"call the thing {k}")]),
    # titles, and the dot leader with its page number drawn apart from them
    ([[(72, f"Entry {k} here", "Helvetica"), (140, ". . . . . . . . . .", "Helvetica"), (260, str(k), "Helvetica")]
      for k in range(1, 4)],
     [f"Entry {k} here . . . . . . . . . . {k}" for k in range(1, 4)]),
    # a row of dots with no page number after it (an ellipsis in a listing beside it) is no leader
    ([[(72, f"Entry {k} here", "Helvetica"), (140, ". . . . . . . . . .", "Helvetica")] for k in range(1, 4)],
     [text for k in range(1, 4) for text in (f"Entry {k} here", ". . . . . . . . . .")]),
    # a page number ending a line is no section number: the column beside it stays apart
    ([[(72, f"Chapter {k}", "Helvetica"), (200, str(k), "Helvetica"), (222, f"next column words {k}", "Helvetica")]
      for k in range(1, 4)],
     [text for k in range(1, 4) for text in (f"Chapter {k}", str(k), f"next column words {k}")]),
])
def test_pieces_that_line_up_down_the_page_but_are_one_line(
        rows: list[list[tuple[float, str, str]]], expected: list[str], tmp_path: Path) -> None:
    texts = [Text(x, 700 - 12 * k, text, 10, font=font) for k, row in enumerate(rows) for x, text, font in row]
    path = write_pdf(tmp_path / "grid.pdf", [Page(texts)])
    assert _differences(path) == []
    [entry] = pdf.read_pdf(path)
    assert not isinstance(entry, Exception)
    assert sorted(box["text"] for box in entry[1]["boxes"]) == sorted(expected)


def test_code_points_beyond_the_basic_plane_are_asked_for_once() -> None:
    # the facts of an astral code point come from unicodedata, as for the others
    assert pdf._astral_facts(0x1D400) == pdf._LEFT_TO_RIGHT  # MATHEMATICAL BOLD CAPITAL A
    assert pdf._astral_facts(0x10FFFF) == pdf._DROPPED  # a noncharacter: unassigned
    assert pdf._astral_facts(0x10900) == pdf._RIGHT_TO_LEFT  # PHOENICIAN LETTER ALF
    assert pdf._astral_facts(ord(" ")) == pdf._SPACE and pdf._astral_facts(ord("5")) == pdf._NUMBER


@pytest.mark.parametrize("code, facts", [
    (0x0590, "right_to_left"),  # unassigned, in the Hebrew block
    (0x05FF, "right_to_left"),  # unassigned, in the Hebrew block
    (0x1E8D7, "right_to_left"),  # unassigned, in the Mende Kikakui block
    (0x0378, "none"),  # unassigned, in the Greek block: no direction
    (0x0041, "left_to_right"),
])
def test_unassigned_code_points_take_their_blocks_default_direction(code: int, facts: str) -> None:
    assert unicodedata.bidirectional(chr(code)) == ("" if facts != "left_to_right" else "L")
    want = {"right_to_left": pdf._RIGHT_TO_LEFT, "left_to_right": pdf._LEFT_TO_RIGHT, "none": 0}[facts]
    assert pdf._facts(code) == want


def test_the_facts_table_is_filled_in_as_pages_hold_code_points(tmp_path: Path) -> None:
    # A table that knows nothing yet, a read-only one that knows everything: the same lines; the
    # first is filled in with the facts of the code points the pages hold, and with no other.
    path = write_pdf(tmp_path / "scripts.pdf", _pages()[7:9])
    unknown = _native.PDF_UNKNOWN_FACTS
    table = bytearray([unknown]) * 0x10000
    complete = bytes(map(pdf._facts, range(0x10000)))
    with pdfium.PdfDocument(str(path)) as document:
        for index in range(len(document)):
            page = document[index]
            view = pdf._view(page)
            textpage = page.get_textpage()
            address = int(ctypes.cast(textpage.raw, ctypes.c_void_p).value or 0)
            read = [_native.pdf_lines(pdf._text_functions(), address, view, facts, pdf._astral_facts)
                    for facts in (table, complete)]
            textpage.close()
            assert read[0] == read[1]
    known = [code for code in range(0x10000) if table[code] != unknown]
    assert {chr(code) for code in known} >= set("縦書きの文二列目afooter")
    assert all(table[code] == complete[code] for code in known)
    assert len(known) < 100


@pytest.mark.parametrize("arguments, error, message", [
    ((1, 2, 3), TypeError, "takes 5 positional arguments but 3 were given"),
    (((1, 2, 3), 1, (0.0, 0.0, 1.0, 1.0, 0), b"\0" * 0x10000, int), TypeError, "functions must be a tuple of 9"),
    (((1, 2, 3, 4, 5, 6, 7, 8, 9), 0, (0.0, 0.0, 1.0, 1.0, 0), b"\0" * 0x10000, int), ValueError, "textpage must not be a null"),
    (((1, 2, 3, 4, 5, 6, 7, 8, 9), 1, (0.0, 0.0, 1.0, 1.0, 45), b"\0" * 0x10000, int), ValueError, "rotation must be 0, 90"),
    (((1, 2, 3, 4, 5, 6, 7, 8, 9), 1, (0.0, 0.0, 1.0, 1.0, 0), b"\0" * 10, int), ValueError, "bmp_facts must hold 65536"),
    (((1, 2, 3, 4, 5, 6, 7, 8, 9), 1, (0.0, 0.0, 1.0, 1.0, 0), b"\0" * 0x10000, None), TypeError, "astral_facts must be callable"),
])
def test_bad_arguments_are_refused_before_pdfium_is_called(
        arguments: tuple[object, ...], error: type[Exception], message: str) -> None:
    with pytest.raises(error, match=message):
        _native.pdf_lines(*arguments)  # type: ignore[arg-type]


def _engine_or_skip(engine: str) -> None:
    from quorlex_tools import typeset

    if not typeset.available(engine):
        if os.environ.get("CI") == "true":  # the test command installs every engine
            pytest.fail(f"{typeset._render.PROGRAMS[engine]} is not installed")
        pytest.skip(f"{engine} is not installed")


@pytest.mark.parametrize("family", ["latex-onecol", "latex-twocol", "html-magazine", "html-rtl", "html-vertical",
                                    "writer"])
def test_typeset_documents_read_as_the_reference_reads_them(family: str, tmp_path: Path) -> None:
    from quorlex_tools import typeset

    _engine_or_skip(typeset.ENGINES[family])
    built = typeset.build(family, 1_000_003, tmp_path)
    assert _differences(built.pdf) == []


def test_right_to_left_words_from_chromium_stay_whole_in_their_lines(tmp_path: Path) -> None:
    # Chromium draws right-to-left text glyph run by glyph run, so the file may draw one word from
    # its left end and the next from its right end, and its boxes hold only each glyph's ink (a
    # final yeh hanging below the baseline overlaps its neighbours little). Such a word or letter
    # was once a line of its own ("ظث" out of "كثظ", a lone "ي"), and a full stop whose loose box
    # touches the next word glued the two ("خشز.ذحنطش"); on these seeds every word of every line
    # is now a word of the document.
    from quorlex_tools import typeset
    from quorlex_tools.typeset._truth import word_index

    _engine_or_skip("chromium")
    for seed in (3, 5, 8):
        built = typeset.build("html-rtl", seed, tmp_path / str(seed))
        assert built.document.script == "arabic"
        words = set(word_index(built.document))
        assert _differences(built.pdf) == []
        found = [w.strip(".,:;!?()") for entry in pdf.read_pdf(built.pdf) if not isinstance(entry, Exception)
                 for box in entry[1]["boxes"] for w in box["text"].split()]
        assert len(found) > 100
        assert [w for w in found if w and not w.isdigit() and w.lower() not in words] == []


def test_a_latin_phrase_in_a_chromium_arabic_line_keeps_its_space(tmp_path: Path) -> None:
    # Chromium draws the phrase "PDFium 2024" of a right-to-left line run by run from its right end
    # ("2024", then "PDFium"), with a space of no width between them in the file and a gap smaller
    # than a word gap on the page: the file's break is the space ("PDFium2024" before).
    from quorlex_tools.typeset._render import render

    _engine_or_skip("chromium")
    html = ('<html dir="rtl" lang="ar"><head><meta charset="utf-8"><style>body{font-family:"Noto Naskh Arabic",'
            'serif;font-size:16pt}</style></head><body><p>يقرأ البرنامج ملفات PDFium 2024 في القاهرة.</p>'
            '<p>النص العربي مع الرقم 12345 والاسم LibreOffice Writer داخل السطر.</p></body></html>')
    path = render("chromium", "phrase", html, tmp_path, suffix=".html")
    assert _differences(path) == []
    [entry] = list(pdf.read_pdf(path))
    assert not isinstance(entry, Exception)
    assert [box["text"] for box in entry[1]["boxes"]] == [
        "يقرأ البرنامج ملفات PDFium 2024 في القاهرة.", "النص العربي مع الرقم 12345 والاسم LibreOffice Writer داخل السطر."]


def _turned(degrees: float) -> tuple[float, float, float, float]:
    # the text matrix of a line drawn at ``degrees`` counterclockwise
    a = math.radians(degrees)
    return math.cos(a), math.sin(a), -math.sin(a), math.cos(a)


@pytest.mark.parametrize("first", [True, False])
def test_a_watermark_drawn_across_the_page_is_a_line_of_its_own(first: bool, tmp_path: Path) -> None:
    # "DRAFT" at 90 points and -45 degrees over an exam's rows of answers, drawn before the page's
    # text (as LaTeX's watermark packages draw it) or after: its letters once joined the lines they
    # crossed ("DAddis Abeba", "ChinaR") and cut a row of answers in three lines
    rows = [Text(72, 700 - 14 * k, f"Question {k} A Accra B Addis Abeba C Ankara D Apia", 10) for k in range(30)]
    watermark = Text(150, 600, "DRAFT", 90, matrix=_turned(-45))
    path = write_pdf(tmp_path / "draft.pdf", [Page([watermark, *rows] if first else [*rows, watermark])])
    assert _differences(path) == []
    [entry] = pdf.read_pdf(path)
    assert not isinstance(entry, Exception)
    texts = [box["text"] for box in entry[1]["boxes"]]
    assert sorted(texts) == sorted(["DRAFT"] + [row.text for row in rows])
    [draft] = [box for box in entry[1]["boxes"] if box["text"] == "DRAFT"]
    x1, y1, x2, y2 = draft["bbox"]
    assert x2 - x1 > 200 and y2 - y1 > 200  # the union of the letters' boxes, across the rows
    # the watermark's line says it is slanted; the upright rows say nothing
    assert [box["text"] for box in entry[1]["boxes"] if box.get("slanted")] == ["DRAFT"]
    assert all("slanted" not in box for box in entry[1]["boxes"] if box["text"] != "DRAFT")


@pytest.mark.parametrize("degrees, expected", [
    # a text layer a little askew (a scan) stays in its lines, as upright text
    (1.5, ["first line of words", "second line of words", "third line of words"]),
    # synthetic italics (a skew, as Chromium draws an oblique face) slant the glyphs, not the baseline
    (None, ["first line of words", "second line of words", "third line of words"]),
    # lines set at a slant are a line each, in the file's order, however far they run
    (30, ["first line of words", "second line of words", "third line of words"]),
    (150, ["first line of words", "second line of words", "third line of words"]),
])
def test_text_set_at_a_slant_keeps_its_lines_apart(degrees: float | None, expected: list[str],
                                                   tmp_path: Path) -> None:
    matrix = _turned(degrees) if degrees is not None else (1.0, 0.0, 0.25, 1.0)
    # each line starts one line's height further along the normal to its baseline
    items = [Text(300 + 16 * k * matrix[1], 400 - 16 * k * matrix[0], text, 12, matrix=matrix)
             for k, text in enumerate(expected)]
    path = write_pdf(tmp_path / "slant.pdf", [Page(items)])
    assert _differences(path) == []
    [entry] = pdf.read_pdf(path)
    assert not isinstance(entry, Exception)
    assert [box["text"] for box in entry[1]["boxes"]] == expected


def test_a_word_turned_a_little_in_a_line_stays_in_it(tmp_path: Path) -> None:
    # a line whose middle word is turned by 10 degrees (as a line set along a wave): the word's box is
    # a little taller than the line, and it joins the line as an upright word would
    items = [Text(72, 400, "words before", 12), Text(148, 400, "turned", 12, matrix=_turned(10)),
             Text(190, 407, "words after", 12), Text(72, 300, "DRAFT", 90, matrix=_turned(10))]
    path = write_pdf(tmp_path / "wave.pdf", [Page(items)])
    assert _differences(path) == []
    [entry] = pdf.read_pdf(path)
    assert not isinstance(entry, Exception)
    assert [box["text"] for box in entry[1]["boxes"]] == ["words before turned words after", "DRAFT"]
