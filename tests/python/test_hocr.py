"""hOCR: blocks, lines and words read from Tesseract's XHTML and other producers' HTML, and an order written back."""

import gc
import random
import re
from pathlib import Path
from typing import Any

import pytest

import quorlex
from quorlex.formats import LayoutError, NOT_A_LAYOUT_FILE, layout_files, read_entries
from quorlex.formats.alto import read_alto
from quorlex.formats.hocr import read_hocr, with_order

DATA = Path(__file__).parent / "data" / "hocr"
TWO_COLUMNS = DATA / "two_columns.hocr"  # Tesseract 5's shape: careas, pars, line kinds, a photo, a separator
PAGES = DATA / "pages.hocr"  # three pages: a word with &nbsp;, a bad bbox, a right-to-left paragraph
LINES = DATA / "lines.html"  # HTML5 that is not XML: lines holding their text, no ids, void elements


def _boxes(path: Path, level: str = "region", page: int = 0) -> list[tuple[str, str, str | None]]:
    entries = [e for e in read_hocr(path, level) if not isinstance(e, LayoutError) and e[0] == page]
    return [(box["id"], box["label"], box.get("text")) for box in entries[0][1]["boxes"]]


@pytest.mark.parametrize("level, expected", [
    ("region", [
        ("block_1_1", "ocr_carea", "Rivers & Harbours"),
        ("block_1_2", "ocr_separator", None),
        ("block_1_3", "ocr_carea", "The river's mouth\nsilted early.\nBoats waited."),
        ("block_1_4", "ocr_photo", None),
        ("block_1_5", "ocr_carea", "Figure 1"),
        ("block_1_6", "ocr_carea", "7"),
    ]),
    ("line", [
        ("line_1_1", "ocr_header", "Rivers & Harbours"),
        ("block_1_2", "ocr_separator", None),
        ("line_1_2", "ocr_line", "The river's mouth"),
        ("line_1_3", "ocr_line", "silted early."),
        ("line_1_4", "ocr_line", "Boats waited."),
        ("block_1_4", "ocr_photo", None),
        ("line_1_5", "ocr_caption", "Figure 1"),
        ("line_1_6", "ocr_line", "7"),
    ]),
])
def test_tesseract_blocks_and_lines(level: str, expected: list[tuple[str, str, str | None]]) -> None:
    assert _boxes(TWO_COLUMNS, level) == expected


def test_words_and_geometry() -> None:
    [entry] = list(read_hocr(TWO_COLUMNS, "word"))
    assert not isinstance(entry, LayoutError)
    index, page = entry
    assert (index, page["width"], page["height"]) == (0, 1000.0, 1400.0)
    assert "direction" not in page  # the file gives none
    words = [box for box in page["boxes"] if box["label"] == "ocrx_word"]
    assert [box["text"] for box in words] == ["Rivers", "&", "Harbours", "The", "river's", "mouth", "silted", "early.",
                                            "Boats", "waited.", "Figure", "1", "7"]
    assert words[4] == {"id": "word_1_5", "bbox": [210.0, 160.0, 330.0, 190.0], "label": "ocrx_word", "text": "river's",
                        "region": "block_1_3", "line": "line_1_2"}
    # the photo and the separator are boxes at every level
    assert [box["id"] for box in page["boxes"] if box["label"] != "ocrx_word"] == ["block_1_2", "block_1_4"]


def test_one_bad_page_loses_none_of_the_others() -> None:
    entries = list(read_hocr(PAGES))
    assert [e[0] for e in entries if not isinstance(e, LayoutError)] == [0, 2]
    [error] = [e for e in entries if isinstance(e, LayoutError)]
    assert (error.page, error.field, error.problem) == \
        (1, "ocr_carea 'block_2_1'/@title", "bbox must hold 4 numbers, got 3")
    first, third = (e[1] for e in entries if not isinstance(e, LayoutError))
    assert first["boxes"][0]["text"] == "First page"  # &nbsp;, an entity of XHTML's DTD
    # dir="rtl" on the paragraph holding most of the page's words makes the page right-to-left
    assert "direction" not in first and third["direction"] == "rtl"


def test_html_that_is_not_xml() -> None:
    [entry] = list(read_hocr(LINES))
    assert not isinstance(entry, LayoutError)
    page = entry[1]
    # no careas or paragraphs: the lines are the blocks; no ids: numbered by position in the page
    assert [(b["id"], b["label"], b.get("text")) for b in page["boxes"]] == [
        ("0", "ocr_line", "right column first"),
        ("1", "ocr_line", "left column first"),
        ("2", "ocr_line", "left column second"),
        ("3", "ocr_image", None),
    ]
    assert page["boxes"][3]["bbox"] == [420.0, 140.0, 760.0, 400.0]
    assert _boxes(LINES, "word") == _boxes(LINES, "region")  # lines without words stay whole


@pytest.mark.parametrize("level", ["region", "line", "word"])
def test_a_file_reads_the_same_as_xhtml_and_as_html(tmp_path: Path, level: str) -> None:
    # The same document made HTML that is not XML (an unclosed <meta>, <br>, no XML declaration)
    # is read by the other parser, to the same pages.
    xhtml = TWO_COLUMNS.read_text(encoding="utf-8")
    html = xhtml.replace("<head>", "<head><meta charset='utf-8'>").replace("</span>\n    </p>", "</span><br>\n    </p>")
    path = tmp_path / "two_columns.html"
    path.write_text(html.replace("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", ""), encoding="utf-8")
    assert "<br>" in path.read_text(encoding="utf-8")
    assert list(read_hocr(path, level)) == list(read_hocr(TWO_COLUMNS, level))


def test_an_element_without_a_bbox_takes_the_extent_of_what_it_holds(tmp_path: Path) -> None:
    path = tmp_path / "a.hocr"
    path.write_text("<html><body><div class='ocr_page' title='bbox 0 0 100 100'><p class='ocr_par'>"
                    "<span class='ocrx_word' title='bbox 10 20 30 40'>a</span>"
                    "<span class='ocrx_word' title='bbox 35 15 60 38'>b</span></p></div>"
                    "<div class='ocr_page'><p class='ocr_par' id='empty'></p></div></body></html>", encoding="utf-8")
    [entry, error] = list(read_hocr(path))
    assert not isinstance(entry, LayoutError)
    assert entry[1]["boxes"][0] == {"id": "0", "bbox": [10.0, 15.0, 60.0, 40.0], "label": "ocr_par", "text": "a b"}
    assert isinstance(error, LayoutError)
    assert str(error).endswith(
        "no bbox in the title of the element or of any inside it (page 1, ocr_par 'empty'/@title)")


def _inline(tmp_path: Path, body: str, attributes: str = "") -> Path:
    path = tmp_path / "inline.hocr"
    path.write_text(f"<html{attributes}><body><div class='ocr_page' title='bbox 0 0 100 100'>{body}</div>"
                    "</body></html>", encoding="utf-8")
    return path


def _word(name: str, dir_or_lang: str = "") -> str:
    return f"<span class='ocrx_word' id='{name}' title='bbox 1 1 2 2'{dir_or_lang}>{name}</span> "


@pytest.mark.parametrize("body, level, expected", [
    # a line kind used as a block (a header holding lines) is divided into its lines
    ("<div class='ocr_header' id='h'><span class='ocr_line' id='l1' title='bbox 1 1 9 9'>" + _word("a") + "</span>"
     "<span class='ocr_line' id='l2' title='bbox 1 1 9 9'>" + _word("b") + "</span></div>", "line",
     [("l1", "a"), ("l2", "b")]),
    # containers are looked through; a word outside any line is a box of its own at line level
    ("<div class='ocr_float'><div class='ocr_carea' id='c' title='bbox 1 1 9 9'>"
     "<span class='ocr_line' id='l' title='bbox 1 1 9 9'>" + _word("a") + _word("b") + "</span></div></div>"
     + _word("stray"), "line", [("l", "a b"), ("stray", "stray")]),
    # a region: its lines joined by line breaks, across its paragraphs
    ("<div class='ocr_carea' id='c' title='bbox 1 1 9 9'><p class='ocr_par'><span class='ocr_line'>" + _word("a")
     + "</span></p><p class='ocr_par'><span class='ocr_line'>" + _word("b") + _word("c") + "</span></p></div>",
     "region", [("c", "a\nb c")]),
])
def test_structures_at_levels(tmp_path: Path, body: str, level: str, expected: list[tuple[str, str]]) -> None:
    assert [(box_id, text) for box_id, _, text in _boxes(_inline(tmp_path, body), level)] == expected


@pytest.mark.parametrize("words, root, direction", [
    ([_word("a", " dir='rtl'"), _word("b", " dir='rtl'"), _word("c")], "", "rtl"),
    ([_word("a", " lang='heb'"), _word("b", " lang='ar-EG'"), _word("c")], "", "rtl"),  # by the language
    ([_word("a", " lang='eng'"), _word("b")], "", None),  # a language written left to right gives none
    ([_word("a", " dir='rtl'"), _word("b"), _word("c")], "", "ltr"),  # most words: left to right by default
    ([_word("a"), _word("b"), _word("c", " dir='ltr'")], " dir='rtl'", "rtl"),  # inherited from the root
    ([_word("سلام"), _word("عالم"), _word("c")], "", "rtl"),  # no dir or lang: the script of the words
    ([_word("abcdef"), _word("عالم")], "", None),  # mostly left-to-right letters: nothing said
])
def test_direction_is_the_one_most_words_have(tmp_path: Path, words: list[str], root: str,
                                              direction: str | None) -> None:
    body = "<span class='ocr_line' title='bbox 1 1 9 9'>" + "".join(words) + "</span>"
    [entry] = list(read_hocr(_inline(tmp_path, body, root)))
    assert not isinstance(entry, LayoutError)
    assert entry[1].get("direction") == direction


@pytest.mark.parametrize("name, content, problem", [
    ("plain.html", "<!DOCTYPE html><html><body><p>Hello</p></body></html>", "not hOCR: no element of class ocr_page"),
    ("alto.hocr", "<?xml version='1.0'?><alto><Layout/></alto>",
     "not hOCR: the root element is <alto>, expected <html>"),
    ("binary.hocr", "\x00\x01garbage", NOT_A_LAYOUT_FILE),
    ("latin.hocr", None, "not utf-8 text"),
])
def test_files_that_are_not_hocr_are_one_clear_error(tmp_path: Path, name: str, content: str | None,
                                                     problem: str) -> None:
    path = tmp_path / name
    if content is None:  # declared UTF-8 (by default), not UTF-8: also not XML, so html.parser meets it
        path.write_bytes(b"<html><body><div class='ocr_page' title='bbox 0 0 9 9'>caf\xe9</div></body></html>")
    else:
        path.write_text(content, encoding="utf-8")
    entries = list(read_hocr(path))
    assert [(e.problem, e.page) for e in entries if isinstance(e, LayoutError)] == [(problem, None)]


def test_bad_level_is_refused() -> None:
    with pytest.raises(ValueError, match="level must be one of region, line, word, got 'block'"):
        read_hocr(TWO_COLUMNS, "block")


def test_found_by_suffix_or_content(tmp_path: Path) -> None:
    data = TWO_COLUMNS.read_bytes()
    expected = list(read_hocr(TWO_COLUMNS))
    for name in ("page.html", "page.xml", "page.txt"):
        (tmp_path / name).write_bytes(data)
        assert list(read_entries(tmp_path / name)) == expected, name
    assert [p["boxes"][0]["id"] for p in quorlex.load_pages(TWO_COLUMNS)] == ["block_1_1"]
    assert list(layout_files([DATA])) == [str(PAGES), str(TWO_COLUMNS)]  # .hocr; .html only when named


# -- writing an order back ---------------------------------------------------------


def _ids(path_or_data: Path | bytes, level: str, tmp_path: Path) -> list[list[str]]:
    if isinstance(path_or_data, bytes):
        path = tmp_path / "written.hocr"
        path.write_bytes(path_or_data)
    else:
        path = path_or_data
    return [[box["id"] for box in e[1]["boxes"]] for e in read_hocr(path, level) if not isinstance(e, LayoutError)]


def _span(data: bytes, first: bytes, last: bytes) -> tuple[int, int]:
    # From the start of the line that holds `first` to the end of the line that holds `last`.
    start = data.rindex(b"\n", 0, data.index(first)) + 1
    return start, data.index(b"\n", data.index(last))


@pytest.mark.parametrize("level, order, expected", [
    # blocks: the photo and its caption first, the heading last
    ("region", ["block_1_4", "block_1_5", "block_1_3", "block_1_2", "block_1_6", "block_1_1"], None),
    # lines: within their paragraph; the paragraphs and blocks holding them follow their first line
    ("line", ["line_1_4", "line_1_3", "line_1_2", "line_1_1", "block_1_2", "block_1_4", "line_1_5", "line_1_6"],
     ["line_1_4", "line_1_3", "line_1_2", "line_1_1", "block_1_2", "block_1_4", "line_1_5", "line_1_6"]),
    # an order the nesting cannot follow exactly: a line of one paragraph between two of another
    ("line", ["line_1_2", "line_1_4", "line_1_3", "line_1_1", "block_1_2", "block_1_4", "line_1_5", "line_1_6"],
     ["line_1_2", "line_1_3", "line_1_4", "line_1_1", "block_1_2", "block_1_4", "line_1_5", "line_1_6"]),
])
def test_order_written_reads_back_and_only_the_moved_elements_change(
        tmp_path: Path, level: str, order: list[str], expected: list[str] | None) -> None:
    data = TWO_COLUMNS.read_bytes()
    written = with_order(data, [order])
    assert _ids(written, level, tmp_path) == [expected or order]
    # before the first element of the page and after its last, byte for byte the same; inside, the
    # same lines (each element and the whitespace around it), moved
    start, end = _span(data, b"id='block_1_1'", b"id='word_1_13'")
    assert written[:start] == data[:start] and written[end:] == data[end:]
    assert sorted(written[start:end].split(b"\n")) == sorted(data[start:end].split(b"\n"))
    # the text of every element is as it was
    assert sorted(map(str, _boxes_of(written, "word", tmp_path))) == sorted(map(str, _boxes_of(data, "word", tmp_path)))


def _boxes_of(data: bytes, level: str, tmp_path: Path) -> list[dict[str, Any]]:
    path = tmp_path / "boxes.hocr"
    path.write_bytes(data)
    return [box for e in read_hocr(path, level) if not isinstance(e, LayoutError) for box in e[1]["boxes"]]


@pytest.mark.parametrize("path", [TWO_COLUMNS, LINES])
@pytest.mark.parametrize("level", ["region", "line", "word"])
def test_the_file_order_writes_the_file_unchanged(tmp_path: Path, path: Path, level: str) -> None:
    assert with_order(path.read_bytes(), _ids(path, level, tmp_path)) == path.read_bytes()


def test_every_page_gets_its_own_order(tmp_path: Path) -> None:
    # the page with a bad bbox too: writing needs the ids only
    written = with_order(PAGES.read_bytes(), [["line_1_1"], ["line_2_1"], ["line_3_2", "line_3_1"]])
    path = tmp_path / "pages.hocr"
    path.write_bytes(written)
    assert _ids(path, "line", tmp_path) == [["line_1_1"], ["line_2_1"], ["line_3_2", "line_3_1"]]
    # an empty order leaves its page as it is
    assert with_order(PAGES.read_bytes(), [[], [], []]) == PAGES.read_bytes()
    assert with_order(PAGES.read_bytes(), [[], [], ["block_3_2", "block_3_1"]]) == written


def test_html_that_is_not_xml_is_written_too(tmp_path: Path) -> None:
    written = with_order(LINES.read_bytes(), [["1", "2", "0", "3"]])  # ids by position, as the reader gives them
    path = tmp_path / "lines.html"
    path.write_bytes(written)
    assert [text for _, _, text in _boxes(path)] == ["left column first", "left column second", "right column first",
                                                      None]
    assert written.count(b"<br>") == 3 and written.endswith(b"</div>\n</body>\n</html>\n")


@pytest.mark.parametrize("orders, message", [
    ([["block_1_1", "no_such_box"]], "page 0: the order must name boxes of the page at one level"),
    ([["line_1_1", "block_1_2", "line_1_2", "line_1_3", "line_1_4", "block_1_4", "line_1_5", "line_1_5"]],
     r"page 0: the order must name boxes .* each once"),
    ([_ids(TWO_COLUMNS, "region", Path())[0]] * 2, "orders gives 2 pages, the document has 1"),
])
def test_orders_that_do_not_fit_the_document_are_refused(orders: list[list[str]], message: str) -> None:
    with pytest.raises(ValueError, match=message):
        with_order(TWO_COLUMNS.read_bytes(), orders)


def test_documents_in_another_encoding_are_refused() -> None:
    data = TWO_COLUMNS.read_bytes().replace(b'encoding="UTF-8"', b'encoding="ISO-8859-1"')
    with pytest.raises(ValueError, match="encoding ISO-8859-1 is not supported for writing"):
        with_order(data, _ids(TWO_COLUMNS, "region", Path()))


def test_a_file_found_not_to_be_xml_midway_gives_each_page_once(tmp_path: Path) -> None:
    # The first pages are read with the XML parser before the last shows HTML that is not XML
    # (<br>): the file is read again as HTML from the start, past the pages already given.
    def page(name: str) -> str:
        words = "".join(f"<span class='ocrx_word' title='bbox {k} 0 {k + 1} 9'>w{k}</span> " for k in range(2000))
        return f"<div class='ocr_page'><span class='ocr_line' id='{name}' title='bbox 0 0 2001 9'>{words}</span></div>"

    path = tmp_path / "mixed.hocr"
    path.write_text(f"<html><body>{page('a')}{page('b')}<div class='ocr_page'>"
                    "<span class='ocr_line' id='c' title='bbox 0 0 9 9'>x<br>y</span></div></body></html>",
                    encoding="utf-8")
    entries = list(read_hocr(path, "line"))
    assert [(e[0], [b["id"] for b in e[1]["boxes"]]) for e in entries if not isinstance(e, LayoutError)] == \
        [(0, ["a"]), (1, ["b"]), (2, ["c"])]
    assert len(entries) == 3


@pytest.mark.parametrize("within_regions", [False, True])
def test_words_name_their_block_and_line_and_read_within_them(within_regions: bool) -> None:
    path = DATA / "two_columns.hocr"
    (page,) = quorlex.load_pages(path, level="word", within_regions=within_regions)
    first = page["boxes"][0]
    assert (first["region"], first["line"]) == ("block_1_1", "line_1_1")
    # the words of a line stay together: the words come in the order the lines give them
    words = quorlex.text(path, level="word", within_regions=within_regions).split()
    assert words == quorlex.text(path, level="line").split()


def test_boxes_an_order_leaves_out_keep_their_places(tmp_path: Path) -> None:
    # written orders leave the separators out: the separator stays where it is, the rest move
    ids = _ids(TWO_COLUMNS, "region", Path())[0]
    assert "block_1_4" in ids
    kept = [box_id for box_id in ids if box_id != "block_1_4"]
    path = tmp_path / "out.hocr"
    path.write_bytes(with_order(TWO_COLUMNS.read_bytes(), [kept[::-1]]))
    written = _ids(path, "region", Path())[0]
    assert written.index("block_1_4") == ids.index("block_1_4")
    assert [box_id for box_id in written if box_id != "block_1_4"] == kept[::-1]


def _as_html(xhtml: str) -> str:
    # The same document made HTML that is not XML: no XML declaration, a <meta> without its end.
    return re.sub(r"<\?xml[^>]*\?>", "", xhtml).replace("<head>", "<head><meta charset='utf-8'>", 1)


def _generated_pages(seed: int, pages: int) -> str:
    """Pages of random shapes: what expat's handlers and the plain bbox reading take short cuts on, and
    what they must hand on to the general code (directions, void elements, odd or bad titles)."""
    rng = random.Random(seed)
    titles = ["bbox 1 2 30 40", "bbox 1 2 30 40; x_wconf 93", "x_wconf 93; bbox 1 2 30 40", "bbox  1\t2 30 40 ",
              'image "a;b.png"; bbox 0 0 50 50', 'bbox 1 2 3 "4"', "bbox 1 2 3", "bbox 1 2 3 x", "bbox 1 2 3 nan",
              "bbox 1 2 3 1e39", "bbox -1.5 2e1 30 40", "baseline 0 -2", ""]
    extras = ["", "", "", " dir='rtl'", " lang='ara'", " lang='eng'", " xml:lang='he'", " dir='ltr'"]

    def element(tag: str, cls: str, inside: str, k: int) -> str:
        ident = f" id='{cls}_{k}'" if rng.random() < 0.8 else ""
        title = rng.choice(titles) if rng.random() < 0.15 else f"bbox {k} {k} {k + 9} {k + 9}"
        return f"<{tag} class='{cls}'{ident} title='{title}'{rng.choice(extras)}>{inside}</{tag}>"

    out = []
    for p in range(pages):
        blocks = []
        for b in range(rng.randrange(1, 5)):
            lines = []
            for n in range(rng.randrange(0, 4)):
                words = [element("span", "ocrx_word", rng.choice(["a", "b &amp; c", "\u0633\u0644\u0627\u0645",
                                                                  "<em>x</em>y", ""]), 100 * b + 10 * n + w)
                         for w in range(rng.randrange(0, 4))]
                kind = rng.choice(["ocr_line", "ocr_line ocrx_line", "ocr_caption", "ocr_header"])
                lines.append(element("span", kind, "\n ".join(words) + rng.choice(["", "<br/>", " loose"]), n))
            if rng.random() < 0.2:
                lines.append(element("div", "ocr_separator", "", b))
            block = element("p", "ocr_par", "".join(lines), b)
            blocks.append(element("div", rng.choice(["ocr_carea", "ocr_float", "plain"]), block, b))
        out.append(f"<div class='ocr_page' id='page_{p}' title='bbox 0 0 999 999'>{''.join(blocks)}</div>\n")
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns='http://www.w3.org/1999/xhtml'>"
            f"<head><title></title></head><body>\n{''.join(out)}</body></html>\n")


def _readings(path: Path, level: str) -> list[object]:
    return [e if not isinstance(e, LayoutError) else (e.page, e.field, e.problem) for e in read_hocr(path, level)]


@pytest.mark.parametrize("level", ["region", "line", "word"])
@pytest.mark.parametrize("source", [TWO_COLUMNS, PAGES, 1, 2, 3])
def test_expat_and_html_parser_read_the_same_pages(tmp_path: Path, source: Path | int, level: str) -> None:
    # XHTML is read with expat's own handlers; the same document that is not XML goes through
    # html.parser and the general builder: both give the same pages and errors.
    xhtml = source.read_text(encoding="utf-8") if isinstance(source, Path) else _generated_pages(source, 30)
    as_xml, as_html = tmp_path / "a.hocr", tmp_path / "a.html"
    as_xml.write_text(xhtml, encoding="utf-8")
    as_html.write_text(_as_html(xhtml), encoding="utf-8")
    read = _readings(as_xml, level)
    assert read == _readings(as_html, level)
    assert any(isinstance(entry, tuple) and isinstance(entry[1], dict) for entry in read)


@pytest.mark.parametrize("title, expected", [
    ("bbox 1 2 30 40; x_wconf 93", [1.0, 2.0, 30.0, 40.0]),
    ("x_wconf 93; bbox -1.5 2e1 30 40", [-1.5, 20.0, 30.0, 40.0]),
    ('image "a;b.png"; bbox 0 0 50 50', [0.0, 0.0, 50.0, 50.0]),  # a quoted ";" does not end a property
    ("bbox  1\t2 30 40 ", [1.0, 2.0, 30.0, 40.0]),
    ("bbox 1 2 3 4 5", "bbox must hold 4 numbers, got 5"),
    ('bbox 1 2 3 "4"', "bbox: expected a number, got '\"4\"'"),
    ("bbox 1 2 3 x; x_wconf 9", "bbox: expected a number, got 'x'"),
    ("bbox 1 2 3 nan", "expected a finite number, got 'nan'"),
    ("bbox 1 2 3 -1e39", "expected a number within the 32-bit float range (below 3.4e38), got '-1e39'"),
])
def test_bbox_of_a_title(tmp_path: Path, title: str, expected: list[float] | str) -> None:
    [entry] = read_hocr(_inline(tmp_path, f"<div class='ocr_carea' id='c' title='{title}'>{_word('a')}</div>"))
    if isinstance(expected, str):
        assert isinstance(entry, LayoutError)
        assert (entry.field, entry.problem) == ("ocr_carea 'c'/@title", expected)
    else:
        assert not isinstance(entry, LayoutError)
        assert entry[1]["boxes"][0]["bbox"] == expected


ALTO = Path(__file__).parent / "data" / "alto"


@pytest.mark.parametrize("enabled", [True, False])
@pytest.mark.parametrize("read, path", [
    (read_hocr, PAGES), (read_hocr, LINES), (read_alto, ALTO / "three_pages_no_namespace.xml"),
    (read_alto, ALTO / "truncated.xml"),
])
def test_readers_leave_the_garbage_collector_as_it_was(read: Any, path: Path, enabled: bool) -> None:
    # The readers pause the cyclic collector while they build a page, never while the caller has it.
    (gc.enable if enabled else gc.disable)()
    try:
        seen = []
        for entry in read(path, "word"):  # every page, bad ones and malformed files included
            seen.append(gc.isenabled())
        pages = read(path, "word")
        next(pages)
        seen.append(gc.isenabled())
        pages.close()  # a caller that stops early
        assert seen and set(seen) == {enabled} and gc.isenabled() == enabled
    finally:
        gc.enable()


def test_a_file_cut_short_is_told_and_the_pages_before_are_kept(tmp_path: Path) -> None:
    # Tesseract's XHTML cut off (a copy broken off, a full disk) is no HTML to read leniently
    data = PAGES.read_bytes()
    cut = tmp_path / "cut.hocr"
    cut.write_bytes(data[:data.rindex(b"ocr_page") + 20])  # inside the last page's start tag
    entries = list(read_hocr(cut))
    assert [e[0] for e in entries[:-1] if not isinstance(e, LayoutError)] == [0]
    last = entries[-1]
    assert isinstance(last, LayoutError) and last.page is None
    assert str(last).startswith(f"{cut}: malformed XML: unclosed token (line ")


def _tesseract_pages(seed: int, pages: int) -> str:
    """Pages in Tesseract's own shape, which the reader takes from their markup, each now and then
    with something that shape does not allow (and that goes to the general reader), or that the
    page's markup alone does not tell (a direction from around the page)."""
    rng = random.Random(seed)
    words = ["a", "b &amp; c", "&quot;q&#39;s&lt;&gt;&apos;", "<strong>B</strong>", "<em>i</em>", "", " sp  aced ",
             "<strong><em>bi</em></strong>", "\u05e9\u05dc\u05d5\u05dd", "\u0633\u0644\u0627\u0645", "&#65;", "x]y",
             "t\tab", "\u00a0n\u2003b\u3000s\x85p "]
    par_attributes = [("", " lang='eng'"), ("", ""), (" dir='rtl'", " lang='heb'"), ("", " lang='ara'"),
                      (" dir='ltr'", " lang='eng'")]
    word_attributes = ["", "", "", " lang='jpn'", " dir='rtl'", " lang='ara' dir='ltr'", " dir='up'"]
    word_titles, line_titles = ["", "", "", '; x_font "Times"'], ["", "", "; x_font 'Times'"]  # the other quote
    odd = ["", "", "", "", "<!-- a comment -->", "<span class='ocr_line' id='empty' title=\"bbox 1 1 2 2\"></span>",
           "<br/>", "<div class='ocr_carea' title=\"bbox 1 1 2 2\"></div>"]
    count = 0

    def box() -> str:
        nonlocal count
        count += 1
        return f"bbox {count} {count + 1} {count + 40} {count + 20}"

    out = []
    for p in range(pages):
        plain = rng.random() < 0.5  # half the pages as Tesseract writes a Latin page: no direction in them
        blocks = []
        for b in range(rng.randrange(0, 5)):
            if rng.random() < 0.2:
                kind = rng.choice(["ocr_separator", "ocr_photo"])
                blocks.append(f"   <div class='{kind}' id='block_{p}_{b}' title=\"{box()}\"></div>\n")
                continue
            pars = []
            for n in range(rng.randrange(1, 3)):
                lines = []
                for k in range(rng.randrange(1, 3)):
                    spans = [f"<span class='ocrx_word' id='word_{p}_{b}_{n}_{k}_{w}' title='{box()}; x_wconf 9"
                             f"{w}{rng.choice(word_titles)}'{'' if plain else rng.choice(word_attributes)}>"
                             f"{rng.choice(words)}</span>"
                             for w in range(rng.randrange(1, 4))]
                    kind = rng.choice(["ocr_line", "ocr_line", "ocr_header", "ocr_caption", "ocr_textfloat"])
                    lines.append(f"     <span class='{kind}' id='line_{p}_{b}_{n}_{k}' title=\"{box()}; baseline 0 "
                                 f"-3{rng.choice(line_titles)}\">\n      "
                                 + "\n      ".join(spans) + "\n     </span>\n")
                direction, lang = rng.choice(par_attributes[:2] if plain else par_attributes)
                pars.append(f"    <p class='ocr_par'{direction} id='par_{p}_{b}_{n}'{lang} title=\"{box()}\">\n"
                            + "".join(lines) + "    </p>\n")
            blocks.append(f"   <div class='ocr_carea' id='block_{p}_{b}' title=\"{box()}\">\n" + "".join(pars)
                          + "   </div>\n")
        if blocks and not plain:
            at = rng.randrange(len(blocks))
            blocks[at] = blocks[at].replace("\n", "\n" + rng.choice(odd), 1)
        image = rng.choice(["", "image \"p.png\"; ", "image \"a;b>c.png\"; "])
        direction = "" if plain else rng.choice(["", " dir='rtl'", " lang='he'"])
        out.append(f"  <div class='ocr_page' id='page_{p}' title='{image}bbox 0 0 999 999; ppageno {p}'"
                   f"{direction}>\n{''.join(blocks)}  </div>\n")
    body = "<body dir='rtl'>" if seed % 3 == 2 else "<body>"
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns='http://www.w3.org/1999/xhtml'>\n"
            f" <head><title></title></head>\n {body}\n{''.join(out)} </body>\n</html>\n")


@pytest.mark.parametrize("level", ["region", "line", "word"])
@pytest.mark.parametrize("seed", range(6))
def test_pages_in_tesseracts_shape_read_as_the_general_reader_reads_them(
        tmp_path: Path, monkeypatch: pytest.MonkeyPatch, seed: int, level: str) -> None:
    # Pages written as Tesseract writes them are read from their markup without the element tree;
    # the same document made HTML goes through html.parser and the tree: the pages are the same.
    from quorlex.formats import _hocr_tesseract

    xhtml = _tesseract_pages(seed, 40)
    as_xml, as_html = tmp_path / "a.hocr", tmp_path / "a.html"
    newline = "\r\n" if seed % 2 else "\n"  # as written on Windows: line breaks that expat counts as one
    as_xml.write_text(xhtml, encoding="utf-8", newline=newline)
    as_html.write_text(_as_html(xhtml), encoding="utf-8", newline=newline)
    taken = []
    page_boxes = _hocr_tesseract.page_boxes

    def counted(*args: Any) -> Any:
        taken.append(args[0])
        return page_boxes(*args)

    monkeypatch.setattr(_hocr_tesseract, "page_boxes", counted)
    read = _readings(as_xml, level)
    assert 0 < len(taken) < 40  # most pages read from their markup, some not in the shape
    assert read == _readings(as_html, level)  # the HTML's pages in the shape read from their markup too
    assert len(read) == 40
    monkeypatch.setattr(_hocr_tesseract, "PAGE", re.compile("(?!)"))  # the element tree alone
    assert repr(_readings(as_html, level)) == repr(read)  # the boxes' keys in the same order too


def test_a_page_in_tesseracts_shape_inside_a_script_is_no_page(tmp_path: Path,
                                                               monkeypatch: pytest.MonkeyPatch) -> None:
    # html.parser takes a script's content as text: a page written there is none, with or without the short cut
    from quorlex.formats import _hocr_tesseract

    page = _TESSERACT_DUPLICATES.format(word="word_2", line="line_2")
    body = page[page.index("  <div class='ocr_page'"):page.index(" </body>")]
    path = tmp_path / "a.html"
    path.write_text(f"<!DOCTYPE html>\n<html><head><meta charset='utf-8'></head><body>\n<script>\n{body}</script>\n"
                    f"{body.replace('page_1', 'page_2')}</body></html>\n", encoding="utf-8")
    read = _readings(path, "word")
    assert [(entry[0], [box["id"] for box in entry[1]["boxes"]]) for entry in read_hocr(path, "word")
            if not isinstance(entry, LayoutError)] == [(0, ["word_1", "word_2", "word_3"])]
    monkeypatch.setattr(_hocr_tesseract, "PAGE", re.compile("(?!)"))
    assert _readings(path, "word") == read


@pytest.mark.parametrize("seed", range(4))
def test_a_file_in_tesseracts_shape_cut_short_is_told_where_the_general_reader_tells_it(
        tmp_path: Path, monkeypatch: pytest.MonkeyPatch, seed: int) -> None:
    # The pages read from their markup go to expat as blanks of the same lines and last column: where a
    # cut-off file stops, past them, is told at the same line and column as by expat reading them whole
    from quorlex.formats import _hocr_tesseract

    data = _tesseract_pages(seed, 12).encode("utf-8")
    if seed % 2:
        data = data.replace(b"\n", b"\r\n")
    rng = random.Random(seed)
    page_ends = [found.end() for found in re.finditer(rb"</div>(?=\r?\n  <div class='ocr_page')", data)]
    # cut anywhere, or just past a page's end tag (where the column told counts what the page's last line held)
    for k, end in enumerate([rng.randrange(len(data) // 3, len(data) - 30) for _ in range(4)] + page_ends[-3:]):
        cut = tmp_path / f"cut{k}.hocr"
        cut.write_bytes(data[:end])
        read = _readings(cut, "line")
        with monkeypatch.context() as general:
            general.setattr(_hocr_tesseract, "PAGE", re.compile("(?!)"))  # no page takes the short cut
            assert read == _readings(cut, "line")
        assert isinstance(read[-1], tuple) and str(read[-1][2]).startswith("malformed XML")


_TESSERACT_DUPLICATES = """<?xml version="1.0" encoding="UTF-8"?>
<html xmlns='http://www.w3.org/1999/xhtml'>
 <head><title></title></head>
 <body>
  <div class='ocr_page' id='page_1' title='bbox 0 0 999 999; ppageno 0'>
   <div class='ocr_carea' id='block_1' title="bbox 1 1 90 60">
    <p class='ocr_par' id='par_1' lang='eng' title="bbox 1 1 90 60">
     <span class='ocr_line' id='line_1' title="bbox 1 1 90 20; baseline 0 -3">
      <span class='ocrx_word' id='word_1' title='bbox 1 1 40 20; x_wconf 90'>a</span>
      <span class='ocrx_word' id='{word}' title='bbox 50 1 90 20; x_wconf 90'>b</span>
     </span>
     <span class='ocr_line' id='{line}' title="bbox 1 30 90 50; baseline 0 -3">
      <span class='ocrx_word' id='word_3' title='bbox 1 30 40 50; x_wconf 90'>c</span>
     </span>
    </p>
   </div>
  </div>
 </body>
</html>
"""


@pytest.mark.parametrize("level", ["region", "line", "word"])
def test_a_box_in_digits_of_another_script_reads_as_the_general_reader_reads_it(
        tmp_path: Path, monkeypatch: pytest.MonkeyPatch, level: str) -> None:
    # float() reads Arabic-Indic digits; the words' native scanner reads ASCII digits alone, so such a
    # page is left to the general reader
    from quorlex.formats import _hocr_tesseract

    path = tmp_path / "a.hocr"
    page = _TESSERACT_DUPLICATES.format(word="word_2", line="line_2")
    path.write_text(page.replace("bbox 50 1 90 20", "bbox \u0665\u0660 1 90 20"), encoding="utf-8")
    read = _readings(path, level)
    assert isinstance(read[0], tuple) and len(read) == 1
    monkeypatch.setattr(_hocr_tesseract, "PAGE", re.compile("(?!)"))  # no page takes the short cut
    assert _readings(path, level) == read


@pytest.mark.parametrize("level", ["region", "line", "word"])
def test_a_word_that_decodes_to_a_lone_surrogate_reads_as_the_general_reader_reads_it(
        tmp_path: Path, monkeypatch: pytest.MonkeyPatch, level: str) -> None:
    # HTML in UTF-7 can hold what no UTF-8 can: the page is left to the general reader (the words'
    # native scanner reads UTF-8), not refused with a UnicodeEncodeError
    from quorlex.formats import _hocr_tesseract

    path = tmp_path / "a.html"
    html = _as_html(_TESSERACT_DUPLICATES.format(word="word_2", line="line_2"))
    path.write_bytes(html.replace("charset='utf-8'", "charset='utf-7'").replace(">b<", ">+2D0-<").encode("ascii"))
    read = _readings(path, level)
    assert len(read) == 1 and r"\ud83d" in repr(read)  # the word kept as decoded
    monkeypatch.setattr(_hocr_tesseract, "PAGE", re.compile("(?!)"))  # no page takes the short cut
    assert _readings(path, level) == read


@pytest.mark.parametrize("word, line, level, field, first", [
    ("word_1", "line_2", "word", "boxes[1].id", 0),
    ("word_2", "line_1", "line", "boxes[1].id", 0),
    ("word_3", "line_2", "word", "boxes[2].id", 1),
])
def test_ids_used_twice_in_tesseracts_shape_are_told_as_the_general_reader_tells_them(
        tmp_path: Path, monkeypatch: pytest.MonkeyPatch, word: str, line: str, level: str, field: str,
        first: int) -> None:
    # the boxes read from the markup are checked for nothing but their ids being unique: those that are
    # not are told in the words and at the box that the checks of each box give
    from quorlex.formats import _hocr_tesseract

    path = tmp_path / "a.hocr"
    path.write_text(_TESSERACT_DUPLICATES.format(word=word, line=line), encoding="utf-8")
    assert _hocr_tesseract.PAGE.search(path.read_text(encoding="utf-8")) is not None  # in the shape
    read = _readings(path, level)
    duplicate = word if level == "word" else line
    assert read == [(0, field, f"duplicate id {duplicate!r} (first at boxes[{first}])")]
    monkeypatch.setattr(_hocr_tesseract, "PAGE", re.compile("(?!)"))  # no page takes the short cut
    assert _readings(path, level) == read


def test_pages_in_tesseracts_shape_before_html_that_is_not_xml_are_each_given_once(
        tmp_path: Path, monkeypatch: pytest.MonkeyPatch) -> None:
    # the pages read with expat come first; past a <br> the file is read again as HTML, each page in
    # Tesseract's shape from its markup there too: the same pages as element by element, each once
    from quorlex.formats import _hocr_tesseract

    last = ("<div class='ocr_page' id='last' title='bbox 0 0 9 9'><span class='ocr_line' id='l' "
            "title='bbox 0 0 9 9'>x<br>y</span></div>\n </body>")
    path = tmp_path / "a.hocr"
    path.write_text(_tesseract_pages(3, 150).replace(" </body>", last), encoding="utf-8")
    assert path.stat().st_size > 3 * (1 << 16)  # pages given before expat meets the <br>
    read = _readings(path, "word")
    assert [entry[0] for entry in read if isinstance(entry, tuple)] == list(range(151)) and len(read) == 151
    monkeypatch.setattr(_hocr_tesseract, "PAGE", re.compile("(?!)"))
    assert _readings(path, "word") == read
