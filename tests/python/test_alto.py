"""ALTO files: the pages read at each level, the problems told, and orders written back."""

import random
import re
import shutil
import subprocess
import sys
from collections.abc import Callable
from pathlib import Path
from typing import Any

import pytest

import quorlex
from quorlex.formats import LayoutError, NOT_A_LAYOUT_FILE, read_entries
from quorlex.formats.alto import LEVELS, read_alto, with_order
from xml_schemas import schema_errors

DATA = Path(__file__).resolve().parent / "data" / "alto"
ABBYY = DATA / "abbyy_v2_mm10.xml"  # ALTO 2 in tenths of millimetres: margins, a hyphen, a composed table
TESSERACT = DATA / "tesseract_v3.xml"  # ALTO 3 in pixels: every text block inside a composed block
ESCRIPTORIUM = DATA / "escriptorium_v4_tags.xml"  # ALTO 4: tags, a ReadingOrder, right-to-left lines
THREE_PAGES = DATA / "three_pages_no_namespace.xml"  # no namespace, inch1200, a bad middle page, no IDs
ALTO4 = "http://www.loc.gov/standards/alto/ns-v4#"


def pages(path: Path | str, level: str = "region") -> list[Any]:
    return [entry if isinstance(entry, LayoutError) else entry[1] for entry in read_alto(path, level)]


def boxes(page: dict[str, Any]) -> list[tuple[str, str, str | None]]:
    return [(box["id"], box["label"], box.get("text")) for box in page["boxes"]]


READ_CASES = {
    "abbyy blocks": (ABBYY, "region", [
        ("Page1_Block1", "TextBlock", "7"),
        ("Page1_Block3", "TextBlock", "Second column"),
        ("Page1_Block2", "TextBlock", "First Fish&Chip-\ns today"),
        ("Page1_Block4", "Illustration", None),
        ("Page1_Block5", "Table", None),  # a composed block of pictures alone is one box, by its TYPE
    ]),
    "abbyy lines": (ABBYY, "line", [
        ("Page1_Block1_Line1", "TextLine", "7"),
        ("Page1_Block3_Line1", "TextLine", "Second column"),
        ("Page1_Block2_Line1", "TextLine", "First Fish&Chip-"),
        ("Page1_Block2_Line2", "TextLine", "s today"),
        ("Page1_Block4", "Illustration", None),
        ("Page1_Block5", "Table", None),
    ]),
    "tesseract blocks": (TESSERACT, "region", [  # the composed blocks opened up
        ("block_0", "TextBlock", "Headline here"),
        ("block_1", "TextBlock", "right one\nright two"),
        ("block_2", "TextBlock", "left one\nleft two"),
    ]),
    "tesseract words": (TESSERACT, "word", [
        (f"string_{k}", "String", word) for k, word in enumerate(
            ["Headline", "here", "right", "one", "right", "two", "left", "one", "left", "two"])
    ]),
    "tags": (ESCRIPTORIUM, "region", [
        ("eSc_textblock_b", "Main", "שלום עולם\nשורה שנייה"),
        ("eSc_textblock_a", "Title", "כותרת"),  # the named entity tag names no block type
        ("eSc_textblock_c", "Commentary", "הערה"),
        ("eSc_rule_1", "GraphicalElement", None),
    ]),
    "tags of lines": (ESCRIPTORIUM, "line", [
        ("eSc_line_b1", "Heading", "שלום עולם"),  # its own tag
        ("eSc_line_b2", "Main", "שורה שנייה"),  # its block's
        ("eSc_line_a1", "Title", "כותרת"),
        ("3", "Commentary", "הערה"),  # no ID: its position
        ("eSc_rule_1", "GraphicalElement", None),
    ]),
}


@pytest.mark.parametrize("path, level, expected", READ_CASES.values(), ids=READ_CASES.keys())
def test_boxes_labels_and_text_at_each_level(path: Path, level: str, expected: list[Any]) -> None:
    (page,) = pages(path, level)
    assert boxes(page) == expected


def test_coordinates_stay_in_the_files_unit() -> None:
    (abbyy,) = pages(ABBYY, "word")
    assert (abbyy["width"], abbyy["height"], abbyy["unit"]) == (2100.0, 2970.0, "mm10")
    assert abbyy["boxes"][3]["bbox"] == [150.0, 400.0, 350.0, 445.0]
    (tesseract,) = pages(TESSERACT)
    assert (tesseract["width"], tesseract["height"], tesseract["unit"]) == (1200.0, 800.0, "pixel")
    assert tesseract["boxes"][1]["bbox"] == [640.0, 160.0, 1120.0, 260.0]
    assert "direction" not in tesseract and "file_order" not in tesseract


def test_direction_and_the_files_own_order() -> None:
    (page,) = pages(ESCRIPTORIUM)
    assert page["direction"] == "rtl"
    # ElementRefs in document order, those of no box of the page left out
    assert page["file_order"] == ["eSc_textblock_b", "eSc_textblock_a", "eSc_textblock_c"]
    (lines,) = pages(ESCRIPTORIUM, "line")
    assert "file_order" not in lines  # the file orders blocks, not lines


def test_a_bad_page_loses_no_other_page() -> None:
    first, bad, third = pages(THREE_PAGES)
    assert boxes(first) == [("p1b1", "TextBlock", "One")] and first["unit"] == "inch1200"
    assert isinstance(bad, LayoutError)
    assert str(bad) == f"{THREE_PAGES}: missing (page 1, TextBlock 'p2b1'/@VPOS)"
    assert boxes(third) == [("0", "TextBlock", "Three"), ("1", "TextBlock", "Top")]
    with pytest.raises(ValueError, match="level must be one of region, line, word, got 'block'"):
        pages(THREE_PAGES, "block")


ALTO_HEAD = f'<alto xmlns="{ALTO4}"><Description><MeasurementUnit>{{unit}}</MeasurementUnit></Description><Layout>'
BAD_FILES = {
    "html": (b"<html><body><p>hello</p></body></html>", "not ALTO: root element is <html>", None),
    "namespace": (b'<alto xmlns="http://example.com/alto"><Layout/></alto>',
                  "not ALTO: <alto> in the namespace 'http://example.com/alto'; expected "
                  "http://www.loc.gov/standards/alto/ns-v2# (or ns-v3#, ns-v4#)", None),
    "unit": ((ALTO_HEAD.format(unit="furlong") + '<Page ID="p" PHYSICAL_IMG_NR="1"/></Layout></alto>').encode(),
             "unknown MeasurementUnit 'furlong'; expected pixel, mm10, inch1200", "Description/MeasurementUnit"),
    "no page": ((ALTO_HEAD.format(unit="pixel") + "</Layout></alto>").encode(), "no page", "alto/Layout/Page"),
    "truncated": ((DATA / "truncated.xml").read_bytes(), "malformed XML: unclosed token", "line 41, column 7"),
    "binary": (b"\x89PNG\r\n\x1a\n\0\0", NOT_A_LAYOUT_FILE, None),
}


def one_block(tmp_path: Path, page: str, block: str) -> list[Any]:
    path = tmp_path / "in.xml"
    path.write_text(ALTO_HEAD.format(unit="pixel") + f'<Page ID="p" PHYSICAL_IMG_NR="1"{page}><PrintSpace>'
                    f'<TextBlock ID="b" {block}/></PrintSpace></Page></Layout></alto>')
    return pages(path)


BAD_VALUES = {
    "no number": ('', 'HPOS="x" VPOS="0" WIDTH="1" HEIGHT="1"', "expected a number, got 'x'", "TextBlock 'b'/@HPOS"),
    "missing": ('', 'VPOS="0" WIDTH="1" HEIGHT="1"', "missing", "TextBlock 'b'/@HPOS"),
    "nan": ('', 'HPOS="0" VPOS="nan" WIDTH="1" HEIGHT="1"', "expected a finite number, got 'nan'",
            "TextBlock 'b'/@VPOS"),
    "far edge": ('', 'HPOS="3e38" VPOS="0" WIDTH="3e38" HEIGHT="1"',
                 "expected a number within the 32-bit float range (below 3.4e38), got 6e+38", "TextBlock 'b'/@WIDTH"),
    "page size": (' WIDTH="100" HEIGHT="0"', 'HPOS="0" VPOS="0" WIDTH="1" HEIGHT="1"', "must be positive, got '0'",
                  "Page/@HEIGHT"),
    "half a size": (' WIDTH="100"', 'HPOS="0" VPOS="0" WIDTH="1" HEIGHT="1"', "missing", "Page/@HEIGHT"),
}


@pytest.mark.parametrize("page, block, problem, field", BAD_VALUES.values(), ids=BAD_VALUES.keys())
def test_a_bad_value_names_its_attribute(tmp_path: Path, page: str, block: str, problem: str, field: str) -> None:
    (error,) = one_block(tmp_path, page, block)
    assert isinstance(error, LayoutError) and (error.problem, error.page, error.field) == (problem, 0, field)


@pytest.mark.parametrize("level, strings, problem, field", [
    # two strings of one ID; a string without one, numbered by its place as another's ID is
    ("word", '<String ID="w" {box}/><String ID="w" {box}/>', "duplicate id 'w' (first at boxes[0])", "boxes[1].id"),
    ("word", '<String ID="1" {box}/><String {box}/>', "duplicate id '1' (first at boxes[0])", "boxes[1].id"),
    ("line", '<String ID="b" {box}/>', None, None),  # ids of other levels are no concern
])
def test_ids_used_twice_are_told(tmp_path: Path, level: str, strings: str, problem: str | None,
                                 field: str | None) -> None:
    box = 'HPOS="0" VPOS="0" WIDTH="1" HEIGHT="1"'
    path = tmp_path / "in.xml"
    path.write_text(ALTO_HEAD.format(unit="pixel") + f'<Page ID="p"><PrintSpace><TextBlock ID="b" {box}>'
                    f'<TextLine ID="l" {box}>{strings.format(box=box)}</TextLine></TextBlock></PrintSpace></Page>'
                    '</Layout></alto>')
    (page,) = pages(path, level)
    if problem is None:
        assert [box["id"] for box in page["boxes"]] == ["l"]
    else:
        assert isinstance(page, LayoutError) and (page.problem, page.page, page.field) == (problem, 0, field)


def test_a_page_without_size_and_edges_near_the_float_limit(tmp_path: Path) -> None:
    # WIDTH and HEIGHT are optional: the page is as large as its boxes, as in quorlex JSON
    (page,) = one_block(tmp_path, "", 'HPOS="1e38" VPOS="1e38" WIDTH="1e38" HEIGHT="1e38"')
    assert (page["width"], page["height"], page["boxes"][0]["bbox"]) == (None, None, [1e38, 1e38, 2e38, 2e38])


@pytest.mark.parametrize("content, problem, field", BAD_FILES.values(), ids=BAD_FILES.keys())
def test_a_file_that_is_no_alto_is_one_error(tmp_path: Path, content: bytes, problem: str, field: str | None) -> None:
    path = tmp_path / "in.xml"
    path.write_bytes(content)
    (error,) = pages(path)
    assert (error.problem, error.page, error.field) == (problem, None, field)


def test_alto_files_are_known_by_their_content(tmp_path: Path) -> None:
    # an .xml file and one of another name go to the ALTO reader by the root element
    renamed = tmp_path / "scan.ocr"
    renamed.write_bytes(TESSERACT.read_bytes())
    for path in (TESSERACT, renamed):
        assert [page["boxes"] for page in quorlex.load_pages(path)] == [page["boxes"] for page in pages(TESSERACT)]
    assert [entry for entry in read_entries(THREE_PAGES) if isinstance(entry, LayoutError)][0].page == 1


def test_text_command_reads_alto_in_order() -> None:
    result = subprocess.run([sys.executable, "-m", "quorlex", "text", str(TESSERACT), str(ABBYY)],
                            capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    # the left column before the right one, though the file holds them the other way round;
    # the word broken at the end of a line joined again
    assert result.stdout.split("\f") == [
        "Headline here\n\nleft one left two\n\nright one right two\n",
        "7\n\nFirst Fish&Chips today\n\nSecond column\n",
    ]


# -- writing -----------------------------------------------------------------


def without_reading_order(document: bytes) -> bytes:
    return re.sub(rb"<ReadingOrder>.*?</ReadingOrder>\s*", b"", document, flags=re.S)


def changed_span(before: bytes, after: bytes) -> tuple[int, int]:
    """Where ``after`` differs from ``before``, which it permutes: the start and end of the difference."""
    start = next((k for k, (a, b) in enumerate(zip(before, after)) if a != b), len(before))
    end = next((k for k, (a, b) in enumerate(zip(before[::-1], after[::-1])) if a != b), len(before))
    return start, len(before) - end


def assert_only_reordered(before: bytes, after: bytes, first: bytes, last: bytes) -> None:
    """``after`` is ``before`` with lines moved between the start of ``first`` and the end of ``last``."""
    before, after = without_reading_order(before), without_reading_order(after)
    assert len(before) == len(after) and sorted(before.splitlines()) == sorted(after.splitlines())
    start, end = changed_span(before, after)
    assert before.index(first) <= start and end <= before.index(last) + len(last)


def read_document(tmp_path: Path, document: bytes, level: str = "region") -> list[Any]:
    path = tmp_path / "written.xml"
    path.write_bytes(document)
    return pages(path, level)


def computed_order(page: dict[str, Any]) -> list[str]:
    ids = [box["id"] for box in page["boxes"]]
    return [ids[i] for i in quorlex.order(page["boxes"], engine="auto", direction=page.get("direction", "ltr"),
                                          page=(page["width"], page["height"]), unknown_labels="text")]


def test_written_blocks_follow_the_order_and_validate(tmp_path: Path) -> None:
    data = ESCRIPTORIUM.read_bytes()
    (page,) = pages(ESCRIPTORIUM)
    order = computed_order(page)
    assert order != [box["id"] for box in page["boxes"]]
    written = with_order(data, [order])
    assert schema_errors(data, "alto-4-4.xsd") == [] and schema_errors(written, "alto-4-4.xsd") == []
    (again,) = read_document(tmp_path, written)
    assert [box["id"] for box in again["boxes"]] == order == again["file_order"]
    assert_only_reordered(data, written, b'<TextBlock ID="eSc_textblock_b"', b'WIDTH="10" HEIGHT="300"/>')
    # the file's ReadingOrder replaced where it stood, indented as its neighbours
    head = data[:data.index(b"<ReadingOrder>")]
    refs = "".join(f'      <ElementRef ID="ro_{k}" REF="{ref}"/>\n' for k, ref in enumerate(order, start=1))
    assert written.startswith(head + f'<ReadingOrder>\n    <OrderedGroup ID="ro">\n{refs}    </OrderedGroup>\n'
                                     "  </ReadingOrder>\n  <Layout>".encode())


def swapped(data: bytes, first: bytes, second: bytes) -> bytes:
    """``data`` with the two byte strings ``first`` and ``second`` (each there once) in each other's place."""
    a, b = data.index(first), data.index(second)
    assert a + len(first) <= b
    return data[:a] + second + data[a + len(first):b] + first + data[b + len(second):]


def test_lines_move_within_their_blocks_and_alto_3_gets_no_reading_order(tmp_path: Path) -> None:
    data = TESSERACT.read_bytes()
    order = ["line_0", "line_3", "line_4", "line_2", "line_1"]
    written = with_order(data, [order])
    assert b"ReadingOrder" not in written  # ALTO 3 has no such element: the elements' order is the order
    (again,) = read_document(tmp_path, written, "line")
    assert [box["id"] for box in again["boxes"]] == order
    assert_only_reordered(data, written, b'<ComposedBlock ID="cblock_1"', b"</ComposedBlock>\n\t\t\t</PrintSpace>")
    # words move among the places of words, the spaces between them staying put
    headline = b'<String ID="string_0" HPOS="80" VPOS="60" WIDTH="300" HEIGHT="60" WC="0.96" CONTENT="Headline"/>'
    here = b'<String ID="string_1" HPOS="400" VPOS="60" WIDTH="200" HEIGHT="60" WC="0.95" CONTENT="here"/>'
    assert with_order(data, [["string_1", "string_0"]]) == swapped(data, headline, here)


def test_alto_2_blocks_and_pages_without_ids(tmp_path: Path) -> None:
    data = ABBYY.read_bytes()
    (page,) = pages(ABBYY)
    order = computed_order(page)
    written = with_order(data, [order])
    assert b"ReadingOrder" not in written
    assert [box["id"] for box in read_document(tmp_path, written)[0]["boxes"]] == order
    assert_only_reordered(data, written, b'<TextBlock ID="Page1_Block3"', b"</ComposedBlock>")
    # blocks without IDs by their positions; a page with no order (here a bad one) as it was
    data = THREE_PAGES.read_bytes()
    written = with_order(data, [["p1b1"], [], ["1", "0"]])
    top, three = (data[data.index(b'<TextBlock HPOS="1200" VPOS="%d"' % y):] for y in (1200, 6000))
    top, three = (block[:block.index(b"</TextBlock>") + 12] for block in (top, three))
    assert written == swapped(data, three, top)


def prefixed(document: str, prefix: str) -> bytes:
    """``document`` (ALTO 4 in the default namespace) with its elements under ``prefix``, if one is given."""
    if prefix:
        document = re.sub(r"<(/?)(\w+)", rf"<\1{prefix}:\2", document)
        document = document.replace("xmlns=", f"xmlns:{prefix}=")
    return document.encode()


@pytest.mark.parametrize("prefix", ["", "alto"])
def test_reading_order_ids_are_new_and_a_one_line_file_stays_on_one_line(tmp_path: Path, prefix: str) -> None:
    def page(page_id: str, blocks: str) -> str:
        return (f'<Page ID="{page_id}" PHYSICAL_IMG_NR="1" WIDTH="100" HEIGHT="100"><PrintSpace>{blocks}</PrintSpace>'
                "</Page>")

    block = '<TextBlock ID="{}" HPOS="0" VPOS="{}" WIDTH="90" HEIGHT="9"/>'
    # the first page's ID is the one the group would have had
    head = ALTO_HEAD.format(unit="pixel")
    data = prefixed(head + page("ro", block.format("b", 50) + block.format("a", 10))
                    + page("ro_page2", block.format("c", 10)) + "</Layout></alto>", prefix)
    written = with_order(data, [["a", "b"], ["c"]])
    assert schema_errors(written, "alto-4-4.xsd") == []
    # (text blocks without lines are boxes at every level)
    assert [box["id"] for box in read_document(tmp_path, written, "line")[0]["boxes"]] == ["a", "b"]
    reading_order = ('<ReadingOrder><OrderedGroup ID="ro_2"><OrderedGroup ID="ro_page1">'
                     '<ElementRef ID="ro_page1_1" REF="a"/><ElementRef ID="ro_page1_2" REF="b"/></OrderedGroup>'
                     '<OrderedGroup ID="ro_page2_2"><ElementRef ID="ro_page2_2_1" REF="c"/></OrderedGroup>'
                     "</OrderedGroup></ReadingOrder>")
    expected = (head.replace("<Layout>", reading_order + "<Layout>")
                + page("ro", block.format("a", 10) + block.format("b", 50))
                + page("ro_page2", block.format("c", 10)) + "</Layout></alto>")
    assert written == prefixed(expected, prefix)


def test_a_new_reading_order_goes_before_layout_indented_as_it_is() -> None:
    # an ALTO 4 file with tabs and CRLF line ends and no ReadingOrder yet
    data = TESSERACT.read_bytes().replace(b"ns-v3#", b"ns-v4#").replace(b"\n", b"\r\n")
    written = with_order(data, [["block_0", "block_2", "block_1"]])
    assert schema_errors(written, "alto-4-4.xsd") == []
    layout = data.index(b"<Layout>")
    refs = b"".join(b'\t\t\t<ElementRef ID="ro_%d" REF="%s"/>\r\n' % (k, ref)
                    for k, ref in enumerate((b"block_0", b"block_2", b"block_1"), start=1))
    assert written[:layout] == data[:layout]
    assert written[layout:].startswith(b'<ReadingOrder>\r\n\t\t<OrderedGroup ID="ro">\r\n' + refs
                                       + b"\t\t</OrderedGroup>\r\n\t</ReadingOrder>\r\n\t<Layout>")


def test_nothing_to_refer_to_leaves_no_reading_order() -> None:
    data = ESCRIPTORIUM.read_bytes()
    start, end = data.index(b"  <ReadingOrder>"), data.index(b"</ReadingOrder>\n") + 16
    assert with_order(data, [[]]) == data[:start] + data[end:]


WRITE_ERRORS = {
    "orders": (ESCRIPTORIUM.read_bytes(), [[], []], "2 orders for 1 pages"),
    "id": (TESSERACT.read_bytes(), [["block_0", "nowhere"]], "page 1: 'nowhere' is no block, line or word of the page"),
    "mixed levels": (TESSERACT.read_bytes(), [["block_0", "line_1"]],
                     "page 1: 'line_1' is not a block as 'block_0' is"),
    "html": (b"<html><body/></html>", [[]], "not ALTO: root element is <html>"),
    "utf-16": (TESSERACT.read_bytes().replace(b"UTF-8", b"UTF-16").decode().encode("utf-16"), [[]],
               "encoding UTF-16 is not supported for writing (only UTF-8)"),
}


@pytest.mark.parametrize("data, orders, message", WRITE_ERRORS.values(), ids=WRITE_ERRORS.keys())
def test_what_cannot_be_written_is_refused(data: bytes, orders: list[list[str]], message: str) -> None:
    with pytest.raises(ValueError) as caught:
        with_order(data, orders)
    assert str(caught.value) == message


@pytest.mark.parametrize("level, within_regions", [("line", False), ("word", False), ("word", True)])
def test_lines_and_words_name_their_blocks_and_read_together(level: str, within_regions: bool) -> None:
    # the file lists the right column first; its words must not run into the left column's lines
    (page,) = quorlex.load_pages(TESSERACT, level=level, within_regions=within_regions)
    first = page["boxes"][2]
    assert first["region"] == "block_1" and first.get("line") == ("line_1" if level == "word" else None)
    text = quorlex.text(TESSERACT, level=level, within_regions=within_regions)
    assert text == "Headline here\n\nleft one left two\n\nright one right two\n"


@pytest.mark.parametrize("content, direction", [("مرحبا بالعالم", "rtl"), ("hello world", None)])
def test_a_right_to_left_script_sets_the_direction_the_file_does_not_give(tmp_path: Path, content: str,
                                                                         direction: str | None) -> None:
    # Tesseract's ALTO has no BASEDIRECTION: an Arabic page must still read right to left
    path = tmp_path / "page.xml"
    path.write_text(ALTO_HEAD.format(unit="pixel") + '<Page ID="p" WIDTH="100" HEIGHT="100"><PrintSpace>'
                    '<TextBlock ID="b" HPOS="1" VPOS="1" WIDTH="50" HEIGHT="9"><TextLine ID="l" HPOS="1" VPOS="1" '
                    f'WIDTH="50" HEIGHT="9"><String CONTENT="{content}" HPOS="1" VPOS="1" WIDTH="50" HEIGHT="9"/>'
                    "</TextLine></TextBlock></PrintSpace></Page></Layout></alto>", encoding="utf-8")
    (page,) = pages(path)
    assert page.get("direction") == direction


def test_idnext_follows_the_order_written(tmp_path: Path) -> None:
    # IDNEXT names the block next in reading order: a file that chains its blocks so gets the chain of
    # the order written (the last block ordered has none next); blocks the order leaves out keep theirs
    data = ESCRIPTORIUM.read_bytes()
    for block, following in ((b'"eSc_textblock_b"', b'"eSc_textblock_a"'), (b'"eSc_textblock_a"', b"'eSc_textblock_c'"),
                             (b'"eSc_textblock_c"', b'"eSc_rule_1"'), (b'"eSc_rule_1"', b'"eSc_textblock_b"')):
        data = data.replace(b"ID=" + block, b"ID=" + block + b" IDNEXT =" + following, 1)
    written = with_order(data, [["eSc_textblock_a", "eSc_textblock_b", "eSc_textblock_c"]])
    assert re.findall(rb"<(?:TextBlock|GraphicalElement) ID=\S+(?: IDNEXT =\S+)?", written) == [
        b'<TextBlock ID="eSc_textblock_a" IDNEXT =\'eSc_textblock_b\'',
        b'<TextBlock ID="eSc_textblock_b" IDNEXT ="eSc_textblock_c"',
        b'<TextBlock ID="eSc_textblock_c"',
        b'<GraphicalElement ID="eSc_rule_1" IDNEXT ="eSc_textblock_b"',
    ]
    assert schema_errors(written, "alto-4-4.xsd") == []
    # beside the chain, only the order changed
    plain = re.sub(rb" IDNEXT =\S+", b"", written)
    assert plain == with_order(ESCRIPTORIUM.read_bytes(), [["eSc_textblock_a", "eSc_textblock_b", "eSc_textblock_c"]])


def plain_pages(seed: int, pages: int) -> str:
    """ALTO pages in the shapes Tesseract and ABBYY write, which the reader takes from their markup, each
    now and then with something those shapes do not allow (and that goes to the general reader)."""
    rng = random.Random(seed)
    contents = ["a", "b &amp; c", "&quot;q&#39;s&lt;&gt;&apos;", "", "\u0633\u0644\u0627\u0645", "x]y", "1.5"]
    word_rests = ['WC="0.96" CONTENT="{c}"', 'CONTENT="{c}" WC="0.9"', 'CONTENT="{c}"',
                  'CONTENT="{c}" SUBS_TYPE="HypPart1" SUBS_CONTENT="{c}s"', 'STYLEREFS="f0" CONTENT="{c}"',
                  'STYLEREFS="f0 CONTENT=" CONTENT="{c}"', 'CONTENT="a=b CONTENT=" WC="1"']
    odd = ["", "", "", "", "<!-- a note -->", '<SP WIDTH="1" VPOS="2" HPOS="3" WC="1"/>', "<Shape/>",
           '<String ID="s_bad" HPOS="1" VPOS="x" WIDTH="3" HEIGHT="4" CONTENT="x"/>',
           '<TextLine ID="l_tagged" HPOS="1" VPOS="2" WIDTH="3" HEIGHT="4" BASEDIRECTION="rtl"/>',
           # digits of another script, which float() reads too
           '<TextLine ID="l_digits" HPOS="\u0661" VPOS="2" WIDTH="3" HEIGHT="4"/>']
    count = 0
    TYPES = ["", "", ' TYPE="Table"', ' TYPE="a&amp;b"']

    def box(ident: str) -> str:
        nonlocal count
        count += 1
        number = rng.choice([f"{count}", f"{count}.5", f"-{count}"])
        return f'ID="{ident}" HPOS="{number}" VPOS="{count + 1}" WIDTH="{count % 40 + 3}" HEIGHT="20"'

    out = []
    for p in range(pages):
        blocks = []
        for b in range(rng.randrange(0, 5)):
            ident = f"b{p}_{b}" + rng.choice(["", "", "&amp;x"])
            if rng.random() < 0.2:
                kind = rng.choice(["Illustration", "GraphicalElement"])
                blocks.append(f'<{kind} {box(ident)}{rng.choice(TYPES)}/>\n')
                continue
            lines = []
            for k in range(rng.randrange(0, 3)):
                words = []
                for w in range(rng.randrange(0, 4)):
                    rest = rng.choice(word_rests).format(c=rng.choice(contents))
                    words.append(f'<String {box(f"{ident}_{k}_{w}")} {rest}/>')
                    words.append(rng.choice(["", '<SP WIDTH="10" VPOS="1" HPOS="2"/>']))
                if rng.random() < 0.2:  # a closing hyphen, alone in its line now and then
                    words.append(f'<HYP CONTENT="{rng.choice(["-", "&amp;lt;-"])}" WIDTH="5" VPOS="1" HPOS="2"/>')
                lines.append(f'<TextLine {box(f"{ident}_{k}")}>\n' + "\n".join(words) + "\n</TextLine>\n")
            block = (f'<TextBlock {box(ident)}{rng.choice(TYPES)}>\n' + "".join(lines)
                     + "</TextBlock>\n")
            if rng.random() < 0.4:  # Tesseract's wrapping, or a group of pictures
                inside = block if rng.random() < 0.7 else f'<Illustration {box(ident + "_i")}/>\n'
                composed = box("c" + ident).replace(" HPOS", rng.choice(["", ' TYPE="Table"']) + " HPOS")
                block = f'<ComposedBlock {composed}>\n{inside}</ComposedBlock>\n'
            blocks.append(block)
        if blocks and rng.random() < 0.5:
            at = rng.randrange(len(blocks))
            blocks[at] = blocks[at].replace("\n", "\n" + rng.choice(odd), 1)
        space = rng.choice(["PrintSpace", "PrintSpace", "TopMargin"])
        out.append(f'<Page ID="page_{p}" WIDTH="999" HEIGHT="999">\n<{space} HPOS="0" VPOS="0" WIDTH="999" '
                   f'HEIGHT="999">\n{"".join(blocks)}</{space}>\n</Page>\n')
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n<alto xmlns="{ALTO4}">\n<Description><MeasurementUnit>'
            f'pixel</MeasurementUnit></Description>\n<Layout>\n{"".join(out)}</Layout>\n</alto>\n')


def readings(path: Path, level: str) -> list[Any]:
    return [e if not isinstance(e, LayoutError) else (e.page, e.field, e.problem) for e in read_alto(path, level)]


@pytest.mark.parametrize("level", LEVELS)
@pytest.mark.parametrize("seed", range(6))
def test_pages_in_the_plain_shape_read_as_the_general_reader_reads_them(
        tmp_path: Path, monkeypatch: pytest.MonkeyPatch, seed: int, level: str) -> None:
    # Pages in the plain shape are read from their markup without the element tree; with the short cut
    # taken by no page, the element tree gives the same pages (and errors)
    from quorlex.formats import _alto_shape

    path = tmp_path / "a.xml"
    path.write_text(plain_pages(seed, 40), encoding="utf-8", newline="\r\n" if seed % 2 else "\n")
    taken = []
    page_boxes = _alto_shape.page_boxes

    def counted(*args: Any) -> Any:
        taken.append(args[0])
        return page_boxes(*args)

    monkeypatch.setattr(_alto_shape, "page_boxes", counted)
    read = readings(path, level)
    assert 0 < len(taken) < 40 and len(read) == 40  # most pages read from their markup, some not in the shape
    monkeypatch.setattr(_alto_shape, "BODY", re.compile("(?!)"))
    assert repr(readings(path, level)) == repr(read)  # the boxes' keys in the same order too


@pytest.mark.parametrize("level", LEVELS)
@pytest.mark.parametrize("path", [ABBYY, TESSERACT])
def test_the_files_of_ocr_engines_read_the_same_from_their_markup(monkeypatch: pytest.MonkeyPatch, path: Path,
                                                                   level: str) -> None:
    from quorlex.formats import _alto_shape

    page = re.search(r"<Page[^>]*>(.*?)</Page>", path.read_text(encoding="utf-8"), re.DOTALL)
    assert page is not None and _alto_shape.BODY.match(page.group(1)) is not None  # a page in the plain shape
    read = readings(path, level)
    monkeypatch.setattr(_alto_shape, "BODY", re.compile("(?!)"))
    assert readings(path, level) == read


@pytest.mark.parametrize("seed", range(4))
def test_a_file_in_the_plain_shape_cut_short_is_told_where_the_general_reader_tells_it(
        tmp_path: Path, monkeypatch: pytest.MonkeyPatch, seed: int) -> None:
    # the pages read from their markup go to the parser as blanks of the same lines and last column: where a
    # cut-off file stops, past them, is told at the same line and column as by the parser reading them whole
    from quorlex.formats import _alto_shape

    data = plain_pages(seed, 12).encode("utf-8")
    if seed % 2:
        data = data.replace(b"\n", b"\r\n")
    rng = random.Random(seed)
    page_ends = [found.end() for found in re.finditer(rb"</Page>", data)]
    for k, end in enumerate([rng.randrange(len(data) // 3, len(data) - 30) for _ in range(4)] + page_ends[-3:]):
        cut = tmp_path / f"cut{k}.xml"
        cut.write_bytes(data[:end])
        read = readings(cut, "line")
        with monkeypatch.context() as general:
            general.setattr(_alto_shape, "BODY", re.compile("(?!)"))  # no page takes the short cut
            assert read == readings(cut, "line")
        assert len(read[-1]) == 3 and str(read[-1][2]).startswith("malformed XML")


def test_a_page_in_another_namespace_or_on_one_line_reads_as_the_element_tree_reads_it(
        tmp_path: Path, monkeypatch: pytest.MonkeyPatch) -> None:
    # a page in the plain shape that is no ALTO page is passed by, its body with it, and the pages after it
    # find their own bodies; a body on one line (no room for the blanks' number) is read from the tree
    from quorlex.formats import _alto_shape

    def page(number: int, newline: str = "\n", namespace: str = "") -> str:
        return (f'<Page{namespace} ID="p{number}" WIDTH="9" HEIGHT="9">{newline}<PrintSpace>{newline}<TextBlock '
                f'ID="b{number}" HPOS="1" VPOS="1" WIDTH="2" HEIGHT="2"/>{newline}</PrintSpace>{newline}</Page>\n')

    path = tmp_path / "a.xml"
    foreign = page(2, namespace=' xmlns="urn:x"')
    path.write_text(f'<alto xmlns="{ALTO4}"><Layout>\n{page(1)}{foreign}'
                    f'{page(3, newline="")}{page(4)}</Layout></alto>\n', encoding="utf-8")
    read = readings(path, "region")
    assert [[box["id"] for box in entry[1]["boxes"]] for entry in read] == [["b1"], ["b3"], ["b4"]]
    monkeypatch.setattr(_alto_shape, "BODY", re.compile("(?!)"))
    assert readings(path, "region") == read


def test_tesseracts_own_files_read_the_same_from_their_markup(tmp_path: Path, monkeypatch: pytest.MonkeyPatch) -> None:
    # Tesseract run on a page of two columns and a heading: its ALTO and hOCR pages are in the shapes read
    # from their markup, and give at every level what the element by element readers give
    from quorlex.formats import _alto_shape, _hocr_tesseract
    from quorlex.formats.hocr import read_hocr

    if shutil.which("tesseract") is None:
        pytest.skip("tesseract is not installed")
    image = pytest.importorskip("PIL.Image")
    font = pytest.importorskip("PIL.ImageFont").load_default(size=30)
    scan = image.new("L", (1400, 900), 255)
    draw = pytest.importorskip("PIL.ImageDraw").Draw(scan)
    draw.text((80, 60), "A heading & its \"quotes\" <here>", font=font, fill=0)
    for column, left in enumerate((80, 760)):
        for row in range(5):
            draw.text((left, 200 + 50 * row), f"column {column + 1} line {row + 1} of text", font=font, fill=0)
    scan.save(tmp_path / "page.png")
    subprocess.run(["tesseract", "page.png", "page", "-l", "eng", "alto", "hocr"], cwd=tmp_path, check=True,
                   capture_output=True, timeout=120)

    def read_all() -> list[Any]:
        return [readings(tmp_path / "page.xml", level) for level in LEVELS] + \
            [list(read_hocr(tmp_path / "page.hocr", level)) for level in LEVELS]

    taken: list[str] = []

    def counted(page_boxes: Callable[..., Any]) -> Callable[..., Any]:
        def count(*args: Any) -> Any:
            taken.append(args[0])
            return page_boxes(*args)
        return count

    for module in (_alto_shape, _hocr_tesseract):
        monkeypatch.setattr(module, "page_boxes", counted(module.page_boxes))
    read = read_all()
    assert len(taken) == 6 and "&amp;" in "".join(taken)  # every page of both files read from its markup
    words = [box["text"] for box in read[2][0][1]["boxes"]]
    assert {"&", "column", "text"} <= set(words) and len(words) > 30
    monkeypatch.setattr(_alto_shape, "BODY", re.compile("(?!)"))
    monkeypatch.setattr(_hocr_tesseract, "PAGE", re.compile("(?!)"))
    assert read_all() == read


def test_a_page_over_many_chunks_of_the_file_reads_as_the_element_tree_reads_it(
        tmp_path: Path, monkeypatch: pytest.MonkeyPatch) -> None:
    # the reader takes the file 64 KiB at a time: a page held over several of them is read from its markup whole
    from quorlex.formats import _alto_shape

    block = ('<TextBlock ID="b{k}" HPOS="{k}" VPOS="1" WIDTH="9" HEIGHT="9">\n<TextLine ID="l{k}" HPOS="{k}" '
             'VPOS="1" WIDTH="9" HEIGHT="9">\n' + "".join(f'<String ID="w{{k}}_{w}" HPOS="{{k}}" VPOS="1" WIDTH="2" '
                                                         f'HEIGHT="9" WC="0.9" CONTENT="w{w}"/>\n' for w in range(8))
             + "</TextLine>\n</TextBlock>\n")
    page = f'<Page ID="p" WIDTH="9999" HEIGHT="99">\n<PrintSpace>\n{"".join(block.format(k=k) for k in range(800))}' \
           "</PrintSpace>\n</Page>\n"
    path = tmp_path / "a.xml"
    other = page.replace('ID="', 'ID="x')
    path.write_text(f'<alto xmlns="{ALTO4}"><Layout>\n{page}{other}</Layout></alto>\n', encoding="utf-8")
    assert path.stat().st_size > 8 * (1 << 16)
    assert _alto_shape.BODY.match(page[page.index(">") + 1:page.rindex("</Page>")]) is not None  # in the shape
    read = [readings(path, level) for level in LEVELS]
    assert [len(entry[1]["boxes"]) for entry in read[2]] == [6400, 6400]
    monkeypatch.setattr(_alto_shape, "BODY", re.compile("(?!)"))
    assert [readings(path, level) for level in LEVELS] == read
