"""PAGE-XML below its regions: text lines and words as boxes, their text, the page's direction,
ordering boxes that nest, and writing an order of lines back into the file."""

from __future__ import annotations

import base64
import io
import json
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path
from typing import Any

import pytest
from lxml import etree  # type: ignore[import-untyped, unused-ignore]

import quorlex
from quorlex.formats import LayoutError, read_entries
from quorlex.formats.page_xml import with_order

DATA = Path(__file__).parent / "data"
TWO_COLUMNS = DATA / "page_xml" / "two_columns.xml"
ARABIC = DATA / "page_xml" / "arabic_manuscript.xml"
NS19 = "http://schema.primaresearch.org/PAGE/gts/pagecontent/2019-07-15"
NS13 = "http://schema.primaresearch.org/PAGE/gts/pagecontent/2013-07-15"


def page_of(path: Path, **kwargs: Any) -> dict[str, Any]:
    (page,) = quorlex.load_pages(path, **kwargs)
    return page


def boxes(page: dict[str, Any]) -> list[tuple[Any, ...]]:
    """Each box as (id, label, region, text), the keys a level decides."""
    return [(b["id"], b["label"], b.get("region"), b.get("text")) for b in page["boxes"]]


# Boxes that are regions at every level: a picture, a rule, a caption given as the region's own text.
PICTURE = ("r_img", "ImageRegion", None, None)
RULE = ("r_sep", "SeparatorRegion", None, None)
CAPTION = ("r_cap", "caption", None, "Figure 1. A river.")


def _below(box: tuple[Any, ...]) -> tuple[Any, ...]:
    # a region box read below regions names itself as its region
    return (box[0], box[1], box[0], box[3])


@pytest.mark.parametrize("level, want", [
    ("region", [
        ("r_pn", "page-number", None, "7"),
        # no text of its own: its lines' (the lowest TextEquiv index; words joined where the line has none)
        ("r1", "paragraph", None, "The first column be-\ngins here\nand ends."),
        ("r_head", "heading", None, "On Reading"),
        ("r2", "paragraph", None, "The second column\nfollows it."),
        RULE, PICTURE, CAPTION]),
    ("line", [
        # a page number's and a heading's lines keep their region's role; running text is TextLine
        ("l_pn", "page-number", "r_pn", "7"),
        ("l1", "TextLine", "r1", "The first column be-"),
        ("l2", "TextLine", "r1", "gins here"),
        ("l3", "TextLine", "r1", "and ends."),
        ("l_head", "heading", "r_head", "On Reading"),
        ("l4", "TextLine", "r2", "The second column"),
        ("l5", "TextLine", "r2", "follows it."),
        _below(RULE), _below(PICTURE), _below(CAPTION)]),
    ("word", [
        ("l_pn", "page-number", "r_pn", "7"),
        *[(f"w{k}", "TextLine", "r1", word) for k, word in
          enumerate(["The", "first", "column", "be-", "gins", "hore", "and", "ends."], 1)],
        # lines without words stay lines
        ("l_head", "heading", "r_head", "On Reading"),
        ("l4", "TextLine", "r2", "The second column"),
        ("l5", "TextLine", "r2", "follows it."),
        _below(RULE), _below(PICTURE), _below(CAPTION)]),
])
def test_levels_give_regions_lines_or_words_with_their_text(level: str, want: list[tuple[Any, ...]]) -> None:
    page = page_of(TWO_COLUMNS, level=level)
    assert boxes(page) == want
    assert (page["width"], page["height"], page["direction"]) == (1000.0, 1400.0, "ltr")
    by_id = {b["id"]: b for b in page["boxes"]}
    assert by_id["r_img"]["bbox"] == [100.0, 450.0, 900.0, 900.0]
    if level == "word":
        assert by_id["w5"]["line"] == "l2" and by_id["w5"]["bbox"] == [100.0, 260.0, 200.0, 300.0]
        assert page["nesting"] == ["line"]
    else:
        assert "nesting" not in page
    if level == "line":
        assert by_id["l2"]["bbox"] == [100.0, 260.0, 480.0, 300.0]


def test_marginalia_keep_their_type_as_label() -> None:
    region = page_of(ARABIC)
    assert [(b["id"], b["label"], b["type"]) for b in region["boxes"]] == [
        ("r_margin", "marginalia", "marginalia"), ("r_main", "paragraph", "paragraph")]


def _page(regions: str, page_attributes: str = "", namespace: str = NS19) -> str:
    return (f'<PcGts xmlns="{namespace}"><Page imageWidth="100" imageHeight="100" {page_attributes}>'
            f"{regions}</Page></PcGts>")


def _region(text: str = "", attributes: str = "", rid: str = "r") -> str:
    equiv = f"<TextEquiv><Unicode>{text}</Unicode></TextEquiv>" if text else ""
    return f'<TextRegion id="{rid}" {attributes}><Coords points="0,0 10,0 10,10 0,10"/>{equiv}</TextRegion>'


@pytest.mark.parametrize("content, direction", [
    # as the file says: the page, else most of its text regions
    (_page(_region("abc"), 'readingDirection="right-to-left"'), "rtl"),
    (_page(_region("abc", 'readingDirection="left-to-right"', "a") + _region("", 'readingDirection="right-to-left"', "b")
           + _region("", 'readingDirection="right-to-left"', "c")), "rtl"),
    (_page(_region("שלום", 'readingDirection="left-to-right"')), "ltr"),
    # vertical: top to bottom, or lines that follow each other across the page from the right
    (_page(_region("天地玄黃", 'readingDirection="top-to-bottom"')), "ttb"),
    (_page(_region("天地玄黃", 'textLineOrder="right-to-left"')), "ttb"),
    # lines that follow from the left: no direction of the package reads them so
    (_page(_region("abc", 'readingDirection="top-to-bottom" textLineOrder="left-to-right"')), None),
    # else the script of the text
    (_page(_region("بسم الله") + _region("p. 3", rid="n")), "rtl"),
    (_page(_region("שלום עולם")), "rtl"),
    (_page(_region("ܫܠܡܐ")), "rtl"),  # Syriac
    (_page(_region("Le livre")), "ltr"),
    (_page(_region("天地玄黃")), "ltr"),  # Chinese is vertical only when the file says so
    (_page(_region("123")), None),
    (_page(_region()), None),
])
def test_direction_from_the_file(tmp_path: Path, content: str, direction: str | None) -> None:
    path = tmp_path / "p.xml"
    path.write_text(content, encoding="utf-8")
    assert page_of(path).get("direction") == direction
    # the caller's direction wins
    assert page_of(path, direction="ttb")["direction"] == "ttb"


def test_regions_in_regions_and_regions_without_lines(tmp_path: Path) -> None:
    # a table of cells (text regions with lines) and an empty cell: the lines name their cell
    cell = ('<TextRegion id="c{k}"><Coords points="{x},0 {x2},0 {x2},10 {x},10"/>{line}</TextRegion>')
    line = '<TextLine id="c{k}l"><Coords points="{x},0 {x2},0 {x2},5 {x},5"/><TextEquiv><Unicode>{k}</Unicode></TextEquiv></TextLine>'
    cells = "".join(cell.format(k=k, x=10 * k, x2=10 * k + 9, line=line.format(k=k, x=10 * k, x2=10 * k + 9) if k else "")
                    for k in range(3))
    path = tmp_path / "table.xml"
    path.write_text(_page(f'<TableRegion id="t"><Coords points="0,0 30,0 30,10 0,10"/>{cells}</TableRegion>'),
                    encoding="utf-8")
    assert boxes(page_of(path)) == [("t", "TableRegion", None, None)]
    assert boxes(page_of(path, level="line")) == [
        ("c0", "TextRegion", "c0", None), ("c1l", "TextLine", "c1", "1"), ("c2l", "TextLine", "c2", "2")]


@pytest.mark.parametrize("content, error", [
    (_page('<TextRegion id="r"><Coords points="0,0 9,9"/><TextLine><Coords points="0,0 9,9"/></TextLine></TextRegion>'),
     "missing (page 0, TextRegion 'r'/TextLine[0]/@id)"),
    (_page('<TextRegion id="r"><Coords points="0,0 9,9"/><TextLine id="l"/></TextRegion>'),
     "missing (page 0, TextLine 'l'/Coords)"),
    (_page('<TextRegion id="r"><Coords points="0,0 9,9"/><TextLine id="l"><Coords points="0,0 9,9"/>'
           '<TextEquiv index="first"><Unicode>x</Unicode></TextEquiv></TextLine></TextRegion>'),
     "expected an integer, got 'first' (page 0, TextLine 'l'/TextEquiv[0]/@index)"),
])
def test_bad_lines_name_the_field(tmp_path: Path, content: str, error: str) -> None:
    path = tmp_path / "p.xml"
    path.write_text(content, encoding="utf-8")
    with pytest.raises(LayoutError) as raised:
        page_of(path, level="line")
    assert str(raised.value) == f"{path}: {error}"


@pytest.mark.parametrize("kwargs, error", [
    ({"level": "glyph"}, (ValueError, "level: expected one of 'region', 'line', 'word', got 'glyph'")),
    ({"within_regions": True}, (ValueError, "within_regions: reads lines or words within their regions")),
    ({"level": "line", "within_regions": 1}, (TypeError, "within_regions: expected a bool, got int")),
])
def test_bad_level_arguments(kwargs: dict[str, Any], error: tuple[type[Exception], str]) -> None:
    with pytest.raises(error[0], match=re.escape(error[1])):
        page_of(TWO_COLUMNS, **kwargs)


def test_a_level_below_regions_of_a_json_file_is_an_error(tmp_path: Path) -> None:
    for name in ("p.json", "p.data"):
        path = tmp_path / name
        path.write_text('{"boxes": []}', encoding="utf-8")
        assert [str(e) for e in read_entries(path, level="word")] == [
            f"{path}: level word is for PAGE-XML, ALTO and hOCR files; a JSON file holds its boxes at one level"]


# -- ordering ------------------------------------------------------------------

OTHERS = ["r_img", "r_cap", "l_pn", "r_sep"]


@pytest.mark.parametrize("kwargs, want", [
    ({}, ["r_head", "r1", "r2", "r_img", "r_cap", "r_pn", "r_sep"]),
    ({"level": "line"}, ["l_head", "l1", "l2", "l3", "l4", "l5", *OTHERS]),
    ({"level": "line", "within_regions": True}, ["l_head", "l1", "l2", "l3", "l4", "l5", *OTHERS]),
    # the words of a line follow each other, and the line comes where it is read: ordered freely,
    # the right column's first line would fall among the left one's words
    ({"level": "word"}, ["l_head", "w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8", "l4", "l5", *OTHERS]),
])
def test_orders_at_each_level(kwargs: dict[str, Any], want: list[str]) -> None:
    page = page_of(TWO_COLUMNS, **kwargs)
    plain = page_of(TWO_COLUMNS)
    assert list(quorlex.order_pages([page])) == [want]
    # through an executor, among pages that do not nest: the same
    with ThreadPoolExecutor(2) as executor:
        assert list(quorlex.order_pages([plain, page, plain], executor=executor, chunksize=2))[1] == want


@pytest.mark.parametrize("kwargs, want", [
    # Arabic: the main text (on the right) before the note in the left margin, and a line's words from the right
    ({"level": "word", "within_regions": True}, ["t1w1", "t1w2", "t1w3", "t1w4", "t2", "t3", "m1", "m2"]),
    ({"level": "line", "within_regions": True}, ["t1", "t2", "t3", "m1", "m2"]),
    ({"level": "word", "within_regions": True, "direction": "ltr"},
     ["t1w4", "t1w3", "t1w2", "t1w1", "t2", "t3", "m1", "m2"]),
])
def test_right_to_left_lines_and_words(kwargs: dict[str, Any], want: list[str]) -> None:
    page = page_of(ARABIC, **kwargs)
    assert page["direction"] == kwargs.get("direction", "rtl")
    assert page["nesting"] == ["region", "line"] if kwargs["level"] == "word" else ["region"]
    assert list(quorlex.order_pages([page])) == [want]


# -- writing the order back ------------------------------------------------------


def _valid(document: bytes) -> None:
    schema = etree.XMLSchema(etree.parse(str(DATA / "schemas" / "pagecontent-2019-07-15.xsd")))
    schema.assertValid(etree.fromstring(document))


def _without_order(document: bytes) -> bytes:
    """``document`` without its ReadingOrder element (and its line) and its TextLine indices."""
    document = re.sub(rb"\n *<ReadingOrder>.*?</ReadingOrder>", b"", document, flags=re.S)
    return re.sub(rb'(<TextLine id="[^"]*") index="\d+"', rb"\1", document)


def _region_refs(document: bytes) -> list[str]:
    return [m.decode() for m in re.findall(rb'regionRef="([^"]*)"', document)]


def _line_indices(document: bytes) -> dict[str, int]:
    return {m[0].decode(): int(m[1]) for m in re.findall(rb'<TextLine id="([^"]*)" index="(\d+)"', document)}


@pytest.mark.parametrize("level", ["line", "word"])
def test_line_order_written_back(level: str, tmp_path: Path) -> None:
    data = TWO_COLUMNS.read_bytes()
    ids = next(iter(quorlex.order_pages([page_of(TWO_COLUMNS, level=level)])))
    # a made-up order: the second column first, its lines upside down, then the rest
    order = ["l5", "l4", *[i for i in ids if i not in ("l4", "l5")]]
    written = with_order(data, [order])
    _valid(written)
    assert _without_order(written) == data
    assert _region_refs(written) == ["r2", "r_head", "r1", "r_img", "r_cap", "r_pn", "r_sep"]
    assert _line_indices(written) == {"l_pn": 0, "l1": 0, "l2": 1, "l3": 2, "l_head": 0, "l5": 0, "l4": 1}
    # read again, the file gives the same boxes
    saved = tmp_path / "ordered.xml"
    saved.write_bytes(written)
    assert boxes(page_of(saved, level=level)) == boxes(page_of(TWO_COLUMNS, level=level))


def test_line_indices_are_replaced_and_regions_written_as_before() -> None:
    data = TWO_COLUMNS.read_bytes().replace(b'<TextLine id="l4">', b"<TextLine index='9' id=\"l4\">")
    written = with_order(data, [["l5", "l4"]])
    assert b"<TextLine index='1' id=\"l4\">" in written and b'<TextLine id="l5" index="0">' in written
    # region ids alone: the ReadingOrder as with_reading_order writes it, nothing else
    regions = with_order(data, [["r2", "r1"]])
    assert _region_refs(regions) == ["r2", "r1"] and _without_order(regions) == data
    with pytest.raises(ValueError, match="a PAGE-XML file holds one page, got orders for 2"):
        with_order(data, [["r1"], ["r2"]])


def test_a_2013_file_gets_the_region_order_alone() -> None:
    data = TWO_COLUMNS.read_bytes().replace(NS19.encode(), NS13.encode())
    written = with_order(data, [["l4", "l1", "l2"]])
    assert _region_refs(written) == ["r2", "r1"]
    assert _line_indices(written) == {}


def test_cli_level_and_within_regions(tmp_path: Path) -> None:
    def run(*args: object) -> subprocess.CompletedProcess[str]:
        return subprocess.run([sys.executable, "-m", "quorlex", "order", *map(str, args)], capture_output=True,
                              text=True, timeout=120)

    result = run(ARABIC, "--level", "word", "--within-regions")
    assert result.returncode == 0, result.stderr
    assert json.loads(result.stdout)["order"] == ["t1w1", "t1w2", "t1w3", "t1w4", "t2", "t3", "m1", "m2"]
    # the lines' order written back, with the regions'
    target = tmp_path / "ordered.xml"
    written = run(ARABIC, "--level", "line", "--within-regions", "--write-page-xml", target)
    assert json.loads(written.stdout)["order"] == ["t1", "t2", "t3", "m1", "m2"]
    document = target.read_bytes()
    _valid(document)
    assert _region_refs(document) == ["r_main", "r_margin"]
    assert _line_indices(document) == {"m1": 0, "m2": 1, "t1": 0, "t2": 1, "t3": 2}
    bad = run(ARABIC, "--within-regions")
    assert bad.returncode == 2 and "error: --within-regions needs --level line or word" in bad.stderr
    json_file = tmp_path / "p.json"
    json_file.write_text('{"boxes": []}', encoding="utf-8")
    level = run(json_file, "--level", "line")
    assert level.returncode == 2 and level.stderr == (
        f"quorlex: {json_file}: level line is for PAGE-XML, ALTO and hOCR files; a JSON file holds its boxes at one "
        "level\n")


@pytest.mark.parametrize("page, error", [
    ({"nesting": ["line"], "boxes": [{"line": "a"}]}, (ValueError, "missing (boxes[0].bbox)")),
    ({"nesting": ["line"], "boxes": [{"bbox": [0, 0, 1, 1], "line": "a", "text": 3},
                                     {"bbox": [2, 0, 3, 1], "line": "a", "text": "x"}]},
     (TypeError, "expected a string, got int (boxes[0].text)")),
    ({"nesting": "line", "boxes": []}, (ValueError, "nesting: expected a list of 'region', 'line', got 'line'")),
])
def test_a_bad_nesting_page_is_refused_as_any_bad_page(page: dict[str, Any],
                                                       error: tuple[type[Exception], str]) -> None:
    with pytest.raises(error[0], match=re.escape(error[1])):
        list(quorlex.order_pages([page]))
    with pytest.raises(error[0], match=re.escape(error[1])):
        quorlex.text(page)


@pytest.mark.parametrize("ids, want", [
    ([], "<Page {a}></Page>"),
    (["r1"], "<Page {a}><ReadingOrder>{ro}</ReadingOrder></Page>"),
])
def test_an_empty_reading_order_just_before_the_end_of_its_page(ids: list[str], want: str) -> None:
    # "<ReadingOrder/></Page>": the end of the empty element and the start of "</Page>" are one
    # offset to the parser; replacing or removing it must leave "</Page>" in place
    from quorlex.formats.page_xml import with_reading_order

    ns = "http://schema.primaresearch.org/PAGE/gts/pagecontent/2019-07-15"
    attributes = 'imageFilename="a.png" imageWidth="10" imageHeight="10"'
    document = f'<PcGts xmlns="{ns}"><Page {attributes}><ReadingOrder/></Page></PcGts>'.encode()
    written = with_reading_order(document, ids).decode()
    ro = ('\n  <OrderedGroup id="ro1" caption="Regions reading order">\n'
          '    <RegionRefIndexed index="0" regionRef="r1"/>\n  </OrderedGroup>\n')
    assert written == f'<PcGts xmlns="{ns}">' + want.format(a=attributes, ro=ro) + "</PcGts>"


def test_a_page_is_drawn_over_its_image_beside_the_file(tmp_path: Path) -> None:
    # imageFilename names the scan: drawn under the boxes, stretched over the page; one that cannot be
    # read is told and the page drawn on white
    image = pytest.importorskip("PIL.Image")
    source = tmp_path / TWO_COLUMNS.name
    source.write_bytes(TWO_COLUMNS.read_bytes())
    scan = image.new("RGB", (500, 700), "white")
    scan.paste((0, 0, 0), (0, 0, 250, 350))  # the top left quarter black
    scan.save(tmp_path / "two_columns.png")

    def draw() -> tuple[str, str]:
        out = tmp_path / "page.svg"
        done = subprocess.run([sys.executable, "-m", "quorlex", "draw", str(source), "-o", str(out)],
                              capture_output=True, text=True, timeout=120)
        assert done.returncode == 0, done.stderr
        return done.stderr, out.read_text(encoding="utf-8")

    told, svg = draw()
    found = re.search(r'<image id="page-image" x="0" y="0" width="1000" height="1400" preserveAspectRatio="none" '
                      r'href="data:image/png;base64,([^"]+)"', svg)
    assert told == "" and found is not None
    with image.open(io.BytesIO(base64.b64decode(found.group(1)))) as drawn:
        width, height = drawn.size
        grey = drawn.convert("L")
        assert grey.getpixel((width // 4, height // 4)) == 0 and grey.getpixel((3 * width // 4, height // 4)) == 255
    (tmp_path / "two_columns.png").write_bytes(b"\x89PNG\r\n\x1a\n cut short")
    told, svg = draw()
    assert "page-image" not in svg
    assert told.startswith(f"quorlex: {tmp_path / 'two_columns.png'}: cannot read the image (")
    assert told.endswith("): drawn without it\n")
