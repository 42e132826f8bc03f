"""Layout file readers: what each format yields, and how bad input is reported."""

from typing import Any
from pathlib import Path
import json
import os
import xml.etree.ElementTree as ET

import pytest

import quorlex
from quorlex.formats import LayoutError, layout_files, read_entries
from quorlex.formats.page_xml import with_reading_order

NS19 = "http://schema.primaresearch.org/PAGE/gts/pagecontent/2019-07-15"
NS13 = "http://schema.primaresearch.org/PAGE/gts/pagecontent/2013-07-15"

PAGE_2019 = f"""<?xml version="1.0" encoding="UTF-8"?>
<PcGts xmlns="{NS19}" pcGtsId="p1">
  <Metadata><Creator>me</Creator></Metadata>
  <Page imageFilename="x.png" imageWidth="1000" imageHeight="2000">
    <TextRegion id="r2" type="paragraph"><Coords points="10,500 400,500 400,900 10,900"/></TextRegion>
    <TextRegion id="r1" type="heading"><Coords points="10,100 990,100 990,200 10,200"/></TextRegion>
    <ImageRegion id="r3"><Coords points="500,500 990,520 980,900 520,880"/></ImageRegion>
  </Page>
</PcGts>
"""

# 2013 file in an older style: Point children and a prefixed namespace.
PAGE_2013 = f"""<?xml version="1.0" encoding="UTF-8"?>
<pc:PcGts xmlns:pc="{NS13}">
  <pc:Page imageWidth="300" imageHeight="400">
    <pc:TextRegion id="a" type="mystery"><pc:Coords><pc:Point x="5" y="6"/><pc:Point x="50" y="60"/></pc:Coords></pc:TextRegion>
  </pc:Page>
</pc:PcGts>
"""

SHAPES = ('expected quorlex pages ({"boxes": [...]}), COCO annotations ({"images", "annotations"}), COCO results '
          '([{"image_id", "category_id", "bbox"}, ...]) or OmniDocBench pages ({"layout_dets"})')
COCO: dict[str, Any] = {
    "images": [{"id": 7, "width": 100, "height": 200, "file_name": "a.png"}, {"id": 8, "width": 50, "height": 50}],
    "annotations": [
        {"id": 1, "image_id": 7, "bbox": [10, 20, 30, 40], "category_id": 2},
        {"id": 2, "image_id": 8, "bbox": [0, 0, 5, 5], "category_id": 1},
        {"id": 3, "image_id": 7, "bbox": [0, 0, 100, 10], "category_id": 1},
    ],
    "categories": [{"id": 1, "name": "title"}, {"id": 2, "name": "text"}],
}


def write(tmp_path: Path, name: str, content: str | bytes) -> str:
    path = tmp_path / name
    path.write_bytes(content if isinstance(content, bytes) else content.encode())
    return str(path)


def summary(page: dict[str, Any]) -> tuple[Any, ...]:
    return (page["width"], page["height"], [(b["id"], b["bbox"], b["label"]) for b in page["boxes"]])


@pytest.mark.parametrize(
    "name, content, expected",
    [
        pytest.param(
            "one.json",
            '{"width": 10, "height": 20, "boxes": [{"bbox": [1, 2, 3, 4]}, {"id": 9, "bbox": [0, 0, 1, 1], "label": "Title"}]}',
            [(10.0, 20.0, [(0, [1.0, 2.0, 3.0, 4.0], "Regular"), (9, [0.0, 0.0, 1.0, 1.0], "Title")])],
            id="single page, defaults for id and label",
        ),
        pytest.param(
            "list.json",
            '[{"boxes": []}, {"width": 5, "height": 5, "boxes": [{"id": "x", "bbox": [0, 0, 1, 1]}]}]',
            [(None, None, []), (5.0, 5.0, [("x", [0.0, 0.0, 1.0, 1.0], "Regular")])],
            id="list of pages, size optional, string ids",
        ),
        pytest.param(
            "lines.jsonl",
            '{"boxes": [{"bbox": [0, 0, 1, 1]}]}\n\n{"boxes": [{"bbox": [2, 2, 3, 3], "label": "text"}]}\n',
            [(None, None, [(0, [0.0, 0.0, 1.0, 1.0], "Regular")]), (None, None, [(0, [2.0, 2.0, 3.0, 3.0], "text")])],
            id="JSON Lines, blank lines skipped",
        ),
        pytest.param(
            "coco.json",
            json.dumps(COCO),
            [
                (100.0, 200.0, [(1, [10.0, 20.0, 40.0, 60.0], "text"), (3, [0.0, 0.0, 100.0, 10.0], "title")]),
                (50.0, 50.0, [(2, [0.0, 0.0, 5.0, 5.0], "title")]),
            ],
            id="COCO, one page per image, x/y/w/h converted",
        ),
        pytest.param(
            "p.xml",
            PAGE_2019,
            [(1000.0, 2000.0, [
                ("r2", [10.0, 500.0, 400.0, 900.0], "paragraph"),
                ("r1", [10.0, 100.0, 990.0, 200.0], "heading"),
                ("r3", [500.0, 500.0, 990.0, 900.0], "ImageRegion"),
            ])],
            id="PAGE-XML 2019, polygon bounding boxes",
        ),
        pytest.param(
            "old.xml", PAGE_2013, [(300.0, 400.0, [("a", [5.0, 6.0, 50.0, 60.0], "TextRegion")])],
            id="PAGE-XML 2013, Point children, prefixed namespace, unknown type",
        ),
        pytest.param(
            "noext", '{"boxes": [\n{"bbox": [0, 0, 1, 1]}]}', [(None, None, [(0, [0.0, 0.0, 1.0, 1.0], "Regular")])],
            id="unknown suffix, JSON recognised by content",
        ),
        pytest.param(
            "noext", '{"boxes": []}\n{"boxes": [{"bbox": [0, 0, 1, 1]}]}\n',
            [(None, None, []), (None, None, [(0, [0.0, 0.0, 1.0, 1.0], "Regular")])],
            id="unknown suffix, JSON Lines recognised by content",
        ),
        pytest.param(
            "noext", PAGE_2013, [(300.0, 400.0, [("a", [5.0, 6.0, 50.0, 60.0], "TextRegion")])],
            id="unknown suffix, PAGE-XML recognised by content",
        ),
    ],
)
def test_formats_yield_normalised_pages(
    tmp_path: Path,
    name: str,
    content: str | bytes,
    expected: list[Any],
) -> None:
    pages = list(quorlex.load_pages(write(tmp_path, name, content)))
    assert [summary(p) for p in pages] == expected


def test_other_keys_are_kept(tmp_path: Path) -> None:
    path = write(tmp_path, "p.jsonl", '{"source": "s", "boxes": [{"bbox": [0, 0, 1, 1], "order": 3}]}\n')
    (page,) = quorlex.load_pages(path)
    assert page["source"] == "s" and page["boxes"][0]["order"] == 3


@pytest.mark.parametrize(
    "name, content, good_pages, error",
    [
        ("a.json", '{"boxes": [', [], "a.json: malformed JSON: Expecting value (line 1, column 12)"),
        ("a.json", "42", [], f"a.json: not a known layout JSON: a number; {SHAPES}"),
        ("a.json", '[{"boxes": []}, {"boxes": [{"bbox": [0, 0, 1]}]}, {"boxes": []}]', [0, 2],
         "a.json: expected 4 numbers, got 3 (page 1, boxes[0].bbox)"),
        ("a.json", '[{"boxes": [{"bbox": [0, 0, 1, "2"]}]}]', [],
         "a.json: expected a number, got string (page 0, boxes[0].bbox[3])"),
        ("a.json", '[{"boxes": [{"bbox": [0, true, 1, 2]}]}]', [],
         "a.json: expected a number, got boolean (page 0, boxes[0].bbox[1])"),
        ("a.json", '[{"boxes": [{"bbox": {"a": 1, "b": 2, "c": 3, "d": 4}}]}]', [],
         "a.json: expected an array of 4 numbers, got object (page 0, boxes[0].bbox)"),
        ("a.json", '[{"boxes": [{"bbox": [0, 0, 1, NaN]}]}]', [],
         "a.json: expected a finite number, got nan (page 0, boxes[0].bbox[3])"),
        ("a.json", '[{"boxes": [{"bbox": [0, 0, 1, 1e400]}]}]', [],
         "a.json: expected a finite number, got inf (page 0, boxes[0].bbox[3])"),
        # beyond the 32-bit floats that the engines read, refused like 1e400
        *[(name, content, [], f"{name}: expected a number within the 32-bit float range (below 3.4e38), got {shown} "
           f"({where})") for name, content, shown, where in [
            ("a.json", '[{"boxes": [{"bbox": [0, 0, 1, 1e39]}]}]', "1e+39", "page 0, boxes[0].bbox[3]"),
            ("a.json", '[{"boxes": [{"bbox": [0, -3.4028236e38, 1, 1]}]}]', "-3.4028236e+38", "page 0, boxes[0].bbox[1]"),
            ("a.json", '[{"boxes": [{"bbox": [0, 0, 1, ' + str(2**128) + ']}]}]', str(2**128),
             "page 0, boxes[0].bbox[3]"),
            ("a.json", '{"width": 1e39, "height": 5, "boxes": []}', "1e+39", "page 0, width"),
            ("a.jsonl", '{"boxes": [{"bbox": [1e39, 0, 1, 1]}]}\n', "1e+39", "page 0, line 1, boxes[0].bbox[0]"),
            ("p.xml", PAGE_2019.replace("990,520", "990,1e39"), "'1e39'", "page 0, ImageRegion 'r3'/Coords/@points"),
            ("p.xml", PAGE_2019.replace('imageHeight="2000"', 'imageHeight="4e38"'), "'4e38'",
             "page 0, Page/@imageHeight"),
        ]],
        ("c.json", json.dumps({**COCO, "annotations": [{"image_id": 7, "bbox": [0, 0, 1, 1e39], "category_id": 1}]}),
         [1], "c.json: expected a number within the 32-bit float range (below 3.4e38), got 1e+39 "
         "(page 0, annotations[0].bbox[3])"),
        ("c.json", json.dumps({**COCO, "annotations": [{"image_id": 7, "bbox": [3e38, 0, 1e38, 1], "category_id": 1}]}),
         [1], "c.json: expected a number within the 32-bit float range (below 3.4e38), got x + width = 4e+38 "
         "(page 0, annotations[0].bbox)"),
        ("a.json", '[{"boxes": [{"bbox": [0, 0, 1, 3.4028235e38]}]}, {"boxes": [{"bbox": [0, 0, 1, 1e400]}]}]', [0],
         "a.json: expected a finite number, got inf (page 1, boxes[0].bbox[3])"),
        ("a.json", '[{"boxes": [{"bbox": [0, 0, 1, 1' + "0" * 400 + ']}]}]', [],
         "a.json: expected a finite number, got an integer too large (page 0, boxes[0].bbox[3])"),
        ("a.jsonl", '{"boxes": []}\n[' + "[" * 100000 + '\n', [0], "a.jsonl: malformed JSON: nested too deeply (page 1, line 2)"),
        ("a.json", "1" * 5000, [], "a.json: malformed JSON: Exceeds the limit (4300 digits) for integer string "
         "conversion: value has 5000 digits; use sys.set_int_max_str_digits() to increase the limit"),
        ("a.json", '[{"boxes": [{"id": 1, "bbox": [0, 0, 1, 1]}, {"id": 1, "bbox": [0, 0, 1, 1]}]}]', [],
         "a.json: duplicate id 1 (first at boxes[0]) (page 0, boxes[1].id)"),
        ("a.json", '[{"boxes": [{"id": -1, "bbox": [0, 0, 1, 1]}]}]', [],
         "a.json: must not be negative, got -1 (page 0, boxes[0].id)"),
        ("a.json", '[{"boxes": [{"bbox": [0, 0, 1, 1], "label": 3}]}]', [],
         "a.json: expected a string, got number (page 0, boxes[0].label)"),
        ("a.json", '[{"width": 0, "height": 5, "boxes": []}]', [], "a.json: must be positive, got 0 (page 0, width)"),
        ("a.json", '[{"width": 5, "boxes": []}]', [], "a.json: width is given without height (page 0, height)"),
        # JSON of no known shape is told so, with the shapes that are read
        ("a.json", '[{"width": 5, "height": 5}]', [],
         f'a.json: not a known layout JSON: an array whose first item is an object with "width", "height"; {SHAPES}'),
        ("a.json", '{"width": 5, "height": 5, "regions": []}', [],
         f'a.json: not a known layout JSON: an object with "width", "height", "regions"; {SHAPES}'),
        ("a.json", '[{"boxes": []}, {"width": 5, "height": 5}]', [0], 'a.json: no "boxes" list (page 1)'),
        ("a.jsonl", '{"boxes": []}\n{"box": []}\n', [0], 'a.jsonl: no "boxes" list (page 1, line 2)'),
        # content that is none of the formats, whatever the name says
        *[(name, content, [], f"{name}: not a layout file: expected quorlex JSON or JSON Lines, COCO, "
           "detector results, PAGE-XML, ALTO, hOCR, PDF")
          for name, content in [("a.json", "hello"), ("a.json", ""), ("a.json", b"\x89PNG\r\n\x1a\n\0\0"),
                                ("p.xml", "width,height\n1,2\n"), ("a.txt", "hello"), ("a", b"\xef\xbb\xbfx")]],
        ("a.jsonl", '{"boxes": []}\n{"boxes": [}\n{"boxes": []}\n', [0, 2],
         "a.jsonl: malformed JSON: Expecting value (page 1, line 2, column 12)"),
        ("a.jsonl", '{"boxes": []}\n[]\n', [0], "a.jsonl: a page must be an object, got array (page 1, line 2)"),
        ("a.json", b'{"boxes": [], "x": "\xff"}', [], "a.json: not UTF-8 text (byte 20)"),
        ("c.json", json.dumps({**COCO, "annotations": COCO["annotations"] + [
            {"image_id": 8, "bbox": [0, 0, -1, 5], "category_id": 1}]}), [0],
         "c.json: width and height must not be negative (page 1, annotations[3].bbox)"),
        ("c.json", json.dumps({**COCO, "annotations": [{"image_id": 9, "bbox": [0, 0, 1, 1], "category_id": 1}]}),
         [0, 1], "c.json: no image has id 9 (annotations[0].image_id)"),
        ("c.json", json.dumps({**COCO, "annotations": [{"image_id": 7, "bbox": [0, 0, 1, 1], "category_id": 5}]}),
         [1], "c.json: no category has id 5 (page 0, annotations[0].category_id)"),
        ("c.json", json.dumps({**COCO, "categories": [{"id": 1}]}), [], "c.json: missing (categories[0].name)"),
        ("p.xml", "<PcGts><Page>", [], "p.xml: malformed XML: no element found (line 1, column 14)"),
        *[("p.xml", f'<?xml version="1.0" encoding="{encoding}"?><PcGts/>', [], f"p.xml: unsupported XML encoding: {why}")
          for encoding, why in [("UTF-9", "unknown encoding: UTF-9"),
                                ("rot13", "'rot13' is not a text encoding; use codecs.decode() to handle arbitrary codecs"),
                                ("UTF-32", "multi-byte encodings are not supported")]],
        ("p.xml", "<html/>", [], "p.xml: not a PAGE-XML file: the root element is 'html', expected PcGts"),
        ("p.xml", PAGE_2019.replace(f' xmlns="{NS19}"', ""), [],
         f'p.xml: PcGts has no namespace; PAGE-XML needs xmlns="{NS19}" (or the 2013-07-15 one)'),
        ("p.xml", PAGE_2019.replace(NS19, "urn:x"), [],
         f"p.xml: PcGts is in the namespace 'urn:x'; PAGE-XML needs xmlns=\"{NS19}\" (or the 2013-07-15 one)"),
        ("p.xml", PAGE_2019.replace('imageHeight="2000"', ""), [], "p.xml: missing (page 0, Page/@imageHeight)"),
        ("p.xml", PAGE_2019.replace("990,520", "990,x"), [],
         "p.xml: expected a number, got 'x' (page 0, ImageRegion 'r3'/Coords/@points)"),
        ("p.xml", PAGE_2019.replace(' id="r1"', ""), [], "p.xml: missing (page 0, TextRegion[1]/@id)"),
        ("p.xml", PAGE_2019.replace('id="r3"', 'id="r1"'), [],
         "p.xml: duplicate id 'r1' (first at boxes[1]) (page 0, boxes[2].id)"),
    ],
)
def test_bad_input_names_file_page_and_field(
    tmp_path: Path,
    name: str,
    content: str | bytes,
    good_pages: list[int],
    error: str,
) -> None:
    path = write(tmp_path, name, content)
    entries = list(read_entries(path))
    errors = [e for e in entries if isinstance(e, LayoutError)]
    assert [str(e) for e in errors] == [f"{tmp_path}{os.sep}{error}"]
    assert [e[0] for e in entries if not isinstance(e, LayoutError)] == good_pages
    with pytest.raises(LayoutError) as raised:
        list(quorlex.load_pages(path))
    assert str(raised.value) == f"{tmp_path}{os.sep}{error}"
    reported: list[LayoutError] = []
    assert len(list(quorlex.load_pages(path, on_error=reported.append))) == len(good_pages)
    assert [str(e) for e in reported] == [f"{tmp_path}{os.sep}{error}"]


@pytest.mark.parametrize("name, problem", [("missing.json", "no such file"), ("dir.json", "is a directory")])
def test_unreadable_files(tmp_path: Path, name: str, problem: str) -> None:
    (tmp_path / "dir.json").mkdir()
    (error,) = read_entries(tmp_path / name)
    assert str(error) == f"{tmp_path / name}: {problem}"


def test_directories_are_searched_recursively_in_sorted_order(tmp_path: Path) -> None:
    for name in ["b/2.json", "b/1.jsonl", "a.xml", "c/d/e.ndjson", "notes.txt", ".hidden/x.json", "b/.x.json"]:
        (tmp_path / name).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / name).write_text("")
    explicit = str(tmp_path / "notes.txt")
    assert list(layout_files([tmp_path])) == [str(tmp_path / n) for n in ["a.xml", "b/1.jsonl", "b/2.json", "c/d/e.ndjson"]]
    assert list(layout_files([explicit, "nowhere"])) == [explicit, "nowhere"]


def test_json_lines_are_read_lazily(tmp_path: Path) -> None:
    path = tmp_path / "many.jsonl"
    path.write_text('{"boxes": []}\n' * 3)
    pages = quorlex.load_pages(path)
    next(pages)
    # A line appended after the first page was read still arrives: the file
    # is read as the pages are consumed, not all at once.
    with open(path, "a") as file:
        file.write('{"boxes": [{"bbox": [0, 0, 1, 1]}]}\n' * 2)
    assert len(list(pages)) == 4


# -- writing the reading order into PAGE-XML ---------------------------------

def reading_order_of(document: bytes) -> tuple[list[str], list[str | None], str | None]:
    root = ET.fromstring(document)
    ns = root.tag[1:].partition("}")[0]
    page = root.find(f"{{{ns}}}Page")
    assert page is not None
    children = [c.tag.rpartition("}")[2] for c in page]
    groups = page.findall(f"{{{ns}}}ReadingOrder/{{{ns}}}OrderedGroup")
    assert len(groups) == 1
    refs = groups[0].findall(f"{{{ns}}}RegionRefIndexed")
    assert [r.get("index") for r in refs] == [str(i) for i in range(len(refs))]
    return children, [r.get("regionRef") for r in refs], groups[0].get("id")


def test_reading_order_is_inserted_before_the_regions_and_nothing_else_changes() -> None:
    original = PAGE_2019.encode()
    written = with_reading_order(original, ["r1", "r2", "r3"])
    children, refs, group_id = reading_order_of(written)
    assert children == ["ReadingOrder", "TextRegion", "TextRegion", "ImageRegion"]
    assert refs == ["r1", "r2", "r3"] and group_id == "ro1"
    start = written.index(b"<ReadingOrder>")
    end = written.index(b"</ReadingOrder>") + len(b"</ReadingOrder>\n    ")
    assert written[:start] + written[end:] == original
    assert b'\n    <ReadingOrder>\n      <OrderedGroup' in written


def test_existing_reading_order_is_replaced_in_place() -> None:
    original = PAGE_2019.replace(
        "<TextRegion id=\"r2\"",
        '<ReadingOrder><OrderedGroup id="order_7"><RegionRefIndexed index="0" regionRef="r3"/></OrderedGroup>'
        '</ReadingOrder>\n    <TextRegion id="r2"',
    ).encode()
    written = with_reading_order(original, ["r2", "r1", "r3"])
    children, refs, group_id = reading_order_of(written)
    assert children == ["ReadingOrder", "TextRegion", "TextRegion", "ImageRegion"]
    assert refs == ["r2", "r1", "r3"] and group_id == "order_7"  # the group keeps its id
    assert written.count(b"ReadingOrder>") == 2
    # nothing to order: no ReadingOrder at all (an empty group is not valid
    # PAGE-XML), the old one gone with its line
    assert with_reading_order(original, []) == PAGE_2019.encode()
    assert with_reading_order(PAGE_2019.encode(), []) == PAGE_2019.encode()


def test_reading_order_keeps_prefix_and_schema_order() -> None:
    # Layers comes after ReadingOrder in the schema; Border before it. The
    # group id must not clash with an id already in the document.
    original = PAGE_2013.replace(
        '<pc:TextRegion id="a" type="mystery">',
        '<pc:Border><pc:Coords points="0,0 1,1"/></pc:Border>\n    <pc:Layers/>\n'
        '    <pc:TextRegion id="a"><pc:TextLine id="ro1"/>',
    ).encode()
    written = with_reading_order(original, ["a"])
    children, refs, group_id = reading_order_of(written)
    assert children == ["Border", "ReadingOrder", "Layers", "TextRegion"]
    assert refs == ["a"] and group_id == "ro2"
    assert b"<pc:ReadingOrder>" in written and b"<pc:RegionRefIndexed" in written


def test_reading_order_keeps_windows_line_ends() -> None:
    original = PAGE_2019.replace("\n", "\r\n").encode()
    written = with_reading_order(original, ["r1", "r2", "r3"])
    assert reading_order_of(written)[1] == ["r1", "r2", "r3"]
    assert written.count(b"\n") == written.count(b"\r\n")


def test_reading_order_into_a_page_without_regions_goes_last() -> None:
    original = f'<PcGts xmlns="{NS19}">\n  <Page imageWidth="1" imageHeight="1">\n  </Page>\n</PcGts>\n'.encode()
    children, refs, _ = reading_order_of(with_reading_order(original, ["x"]))
    assert children == ["ReadingOrder"] and refs == ["x"]
