"""The table of label names: coverage of the common formats, matching, overrides."""

from __future__ import annotations

import itertools
import json
import re
from pathlib import Path
from typing import Any

import pytest

import quorlex
from quorlex import SemanticLabel as L
from quorlex._labels import ROLE_LABELS, labels_of, normalize_label_name, packed_role_label_codes, unknown_label_names


def label_codes(*args: Any, **kwargs: Any) -> Any:
    """The label numbers alone of the packed codes."""
    return labels_of(packed_role_label_codes(*args, **kwargs))

DOCLAYNET = ["Caption", "Footnote", "Formula", "List-item", "Page-footer", "Page-header", "Picture",
             "Section-header", "Table", "Text", "Title"]
PUBLAYNET = ["text", "title", "list", "table", "figure"]
PAGE_XML_REGIONS = ["TextRegion", "ImageRegion", "LineDrawingRegion", "GraphicRegion", "TableRegion",
                    "ChartRegion", "MapRegion", "SeparatorRegion", "MathsRegion", "ChemRegion", "MusicRegion",
                    "AdvertRegion", "NoiseRegion", "UnknownRegion", "CustomRegion"]
PAGE_XML_TEXT_TYPES = ["paragraph", "heading", "caption", "header", "footer", "page-number", "drop-capital",
                       "credit", "floating", "signature-mark", "catch-word", "marginalia", "footnote",
                       "footnote-continued", "endnote", "TOC-entry", "list-label", "other"]
OMNIDOCBENCH = ["title", "text_block", "figure", "figure_caption", "figure_footnote", "table", "table_caption",
                "table_footnote", "equation_isolated", "equation_caption", "header", "footer", "page_number",
                "page_footnote", "abandon"]
EXTRAS = ["title", "heading", "figure", "image", "table", "formula", "caption", "text", "paragraph", "list",
          "header", "footer", "page-number", "footnote"]
DOCLAYNET_17 = DOCLAYNET + ["Code", "Form", "Key-Value Region", "Document Index", "Checkbox-Selected",
                            "Checkbox-Unselected"]
DOCLAYOUT_YOLO = ["title", "plain text", "abandon", "figure", "figure_caption", "table", "table_caption",
                  "table_footnote", "isolate_formula", "formula_caption"]
PP_DOCLAYOUT = ["paragraph_title", "image", "text", "number", "abstract", "content", "figure_title", "formula",
                "table", "table_title", "reference", "doc_title", "footnote", "header", "algorithm", "footer", "seal",
                "chart_title", "chart", "formula_number", "header_image", "footer_image", "aside_text"]
PAGE_XML_GRAPHIC_TYPES = ["logo", "letterhead", "decoration", "frame", "handwritten-annotation", "stamp", "signature",
                          "barcode", "paper-grow", "punch-hole"]
ALTO = ["TextBlock", "TextLine", "String", "Illustration", "GraphicalElement", "ComposedBlock",
        # TYPE values and tag labels that producers write
        "Table", "Advertisement", "Article", "Picture", "Map", "heading", "caption", "footnote", "pagenumber"]
SEGMONTO = ["MainZone", "MarginTextZone", "NumberingZone", "RunningTitleZone", "QuireMarksZone", "DropCapitalZone",
            "GraphicZone", "DecorationZone", "TableZone", "MusicZone", "StampZone", "SealZone", "TitlePageZone",
            "DigitizationArtefactZone", "CustomZone", "DefaultLine", "HeadingLine", "DropCapitalLine",
            "InterlinearLine", "MusicLine", "CustomLine"]
HOCR = ["ocr_page", "ocr_carea", "ocr_par", "ocr_line", "ocr_header", "ocr_caption", "ocr_textfloat", "ocr_separator",
        "ocr_photo", "ocr_image", "ocr_float", "ocr_table", "ocrx_word", "ocr_display", "ocr_pageno", "ocr_footer",
        "ocr_title", "ocr_linedrawing", "ocr_noise", "ocrx_block", "ocrx_line", "ocr_column", "ocr_math"]
# Class names of detectors that users met unknown, in their own spellings.
REPORTED = ["Code", "Form", "Key-Value Region", "Document Index", "Checkbox-Selected", "Checkbox-Unselected",
            "Handwriting", "Table-of-contents", "plain text", "isolate_formula", "formula_caption", "abstract",
            "reference", "content", "doc_title", "paragraph_title", "aside_text", "algorithm", "seal", "stamp", "logo",
            "signature", "header_image", "footer_image", "number", "formula_number"]


@pytest.mark.parametrize(
    "name", sorted(set(DOCLAYNET_17 + PUBLAYNET + PAGE_XML_REGIONS + PAGE_XML_TEXT_TYPES + OMNIDOCBENCH + EXTRAS
                       + DOCLAYOUT_YOLO + PP_DOCLAYOUT + REPORTED + PAGE_XML_GRAPHIC_TYPES + ALTO + SEGMONTO + HOCR
                       + list(quorlex.ROLES)))
)
def test_every_name_of_the_common_formats_is_known(name: str) -> None:
    assert normalize_label_name(name) in quorlex.LABEL_NAMES


@pytest.mark.parametrize(
    ("name", "label"),
    [
        ("Title", L.Regular), ("Section-header", L.Regular), ("heading", L.Regular),
        ("horizontal-title", L.HorizontalTitle), ("Picture", L.Vision), ("figure", L.Vision), ("Table", L.Vision), ("Formula", L.Vision),
        ("equation_isolated", L.Vision), ("ImageRegion", L.Vision), ("TableRegion", L.Vision),
        ("Text", L.Regular), ("List-item", L.Regular), ("Caption", L.Regular), ("Page-header", L.Regular),
        ("Page-footer", L.Regular), ("page-number", L.Regular), ("TextRegion", L.Regular),
        ("CrossLayout", L.CrossLayout), ("VerticalTitle", L.VerticalTitle),
    ],
)
def test_names_map_to_their_label(name: str, label: L) -> None:
    assert quorlex.LABEL_NAMES[normalize_label_name(name)] is label


@pytest.mark.parametrize("spelling", ["Equation-isolated", "equation_isolated", "EQUATION ISOLATED", " equation-Isolated "])
def test_names_match_whatever_the_case_and_separator(spelling: str) -> None:
    assert label_codes([spelling], 1).tolist() == [int(L.Vision)]
    assert label_codes([spelling, spelling], 2).tolist() == [int(L.Vision)] * 2  # a second time, remembered


def test_the_table_is_read_only_and_keyed_by_normalised_names() -> None:
    assert all(key == normalize_label_name(key) for key in quorlex.LABEL_NAMES)
    with pytest.raises(TypeError):
        quorlex.LABEL_NAMES["x"] = L.Regular  # type: ignore[index]


def test_label_map_adds_and_overrides_names_without_changing_the_table() -> None:
    extra = {"Sidebar": L.Vision, "page_header": L.CrossLayout}
    codes = label_codes(["sidebar", "Page-Header", "Picture"], 3, extra)
    assert codes.tolist() == [int(L.Vision), int(L.CrossLayout), int(L.Vision)]
    assert label_codes(["Page-Header"], 1).tolist() == [int(L.Regular)]  # only for that call
    assert quorlex.LABEL_NAMES["page-header"] is L.Regular
    assert "sidebar" not in quorlex.LABEL_NAMES
    # ...and reaches the ordering: three stacked titles read bottom-up, as text top-down.
    boxes = [[0, 0, 100, 20], [0, 50, 100, 70], [0, 100, 100, 120]]
    as_titles = quorlex.order(boxes, ["Sidebar"] * 3, page=(200, 300), engine="reference",
                              label_map={"sidebar": L.HorizontalTitle})
    assert as_titles.tolist() == [2, 1, 0]


@pytest.mark.parametrize(
    ("name", "role"),
    [
        ("Title", "title"), ("Section-header", "heading"), ("heading", "heading"), ("Text", "paragraph"),
        ("TextRegion", "paragraph"), ("List-item", "list-item"), ("TOC-entry", "list-item"), ("Caption", "caption"),
        ("table_footnote", "caption"), ("Picture", "picture"), ("ImageRegion", "picture"), ("Table", "table"),
        ("TableRegion", "table"), ("Formula", "formula"), ("equation_isolated", "formula"),
        ("Page-header", "page-header"), ("header", "page-header"), ("Page-footer", "page-footer"),
        ("catch-word", "page-footer"), ("page_number", "page-number"), ("Footnote", "footnote"),
        ("page_footnote", "footnote"), ("SeparatorRegion", "separator"), ("HorizontalTitle", "heading"),
        ("Regular", "paragraph"), ("Vision", "picture"),
        ("Code", "paragraph"), ("Form", "table"), ("Key-Value Region", "paragraph"), ("Document Index", "list-item"),
        ("Checkbox-Selected", "picture"), ("Handwriting", "paragraph"), ("Table-of-contents", "list-item"),
        ("plain text", "paragraph"), ("isolate_formula", "formula"), ("formula_caption", "caption"),
        ("doc_title", "title"), ("paragraph_title", "heading"), ("content", "list-item"), ("seal", "picture"),
        ("header_image", "page-header"), ("footer_image", "page-footer"), ("number", "page-number"),
        ("formula_number", "formula"), ("chart_title", "caption"), ("stamp", "picture"),
        # PAGE-XML: a marginal note is a note, a photo's credit its caption
        ("marginalia", "footnote"), ("credit", "caption"), ("drop-capital", "paragraph"), ("letterhead", "picture"),
        ("signature-mark", "page-footer"),
        # ALTO: a GraphicalElement is a rule between blocks, a String a word
        ("TextBlock", "paragraph"), ("ComposedBlock", "paragraph"), ("String", "paragraph"), ("TextLine", "line"),
        ("Illustration", "picture"), ("GraphicalElement", "separator"), ("Advertisement", "picture"),
        ("pagenumber", "page-number"),
        # SegmOnto, as ALTO tags
        ("MainZone", "paragraph"), ("MarginTextZone", "footnote"), ("NumberingZone", "page-number"),
        ("RunningTitleZone", "page-header"), ("QuireMarksZone", "page-footer"), ("GraphicZone", "picture"),
        ("TableZone", "table"), ("DefaultLine", "line"), ("HeadingLine", "heading"),
        # hOCR: Tesseract's ocr_header (a block across its columns) and ocr_textfloat (one outside them)
        # are lines of text, neither running heads nor headings
        ("ocr_carea", "paragraph"), ("ocr_par", "paragraph"), ("ocr_line", "line"), ("ocrx_word", "paragraph"),
        ("ocr_header", "line"), ("ocr_caption", "caption"), ("ocr_textfloat", "line"),
        ("ocr_separator", "separator"), ("ocr_photo", "picture"), ("ocr_image", "picture"), ("ocr_float", "picture"),
        ("ocr_table", "table"), ("ocr_display", "formula"), ("ocr_pageno", "page-number"),
        ("ocr_footer", "page-footer"), ("ocr_title", "title"),
    ],
)
def test_names_have_their_role(name: str, role: str) -> None:
    assert quorlex.LABEL_ROLES[normalize_label_name(name)] == role
    assert packed_role_label_codes([name], 1).tolist() == [quorlex.ROLES.index(role) << 3 | int(quorlex.LABEL_NAMES[normalize_label_name(name)])]


def test_every_name_has_a_role_and_every_role_a_label() -> None:
    assert set(quorlex.LABEL_ROLES) == set(quorlex.LABEL_NAMES)
    assert set(quorlex.LABEL_ROLES.values()) == set(quorlex.ROLES)
    for name, role in quorlex.LABEL_ROLES.items():
        if name not in ("cross-layout", "crosslayout", "horizontal-title", "horizontaltitle", "vertical-title",
                        "verticaltitle"):
            assert quorlex.LABEL_NAMES[name] is ROLE_LABELS[role], name


@pytest.mark.parametrize(
    ("target", "role", "label"),
    [
        ("heading", "heading", L.Regular),          # a role
        ("separator", "separator", L.Vision),
        ("Page-footer", "page-footer", L.Regular),  # a name the table knows
        ("equation_isolated", "formula", L.Vision),
        (L.Vision, "picture", L.Vision),            # a SemanticLabel
        (L.HorizontalTitle, "heading", L.HorizontalTitle),
    ],
)
def test_label_map_takes_a_role_a_known_name_or_a_semantic_label(target: object, role: str, label: L) -> None:
    entries = packed_role_label_codes(["Sidebar", "Text"], 2, {"Sidebar": target})  # type: ignore[dict-item]
    assert (entries >> 3).tolist() == [quorlex.ROLES.index(role), quorlex.ROLES.index("paragraph")]
    assert (entries & 7).tolist() == [int(label), int(L.Regular)]


def test_unknown_names_raise_or_read_as_text() -> None:
    with pytest.raises(ValueError, match="unknown label name: 'Marginal-box'"):
        quorlex.order([[0, 0, 10, 10]], ["Marginal-box"])
    boxes = [[0, 0, 100, 20], [0, 50, 100, 70]]
    assert quorlex.order(boxes, ["Marginal-box", "Mystery"], unknown_labels="text").tolist() == [0, 1]
    assert label_codes(["Marginal-box", "Title"], 2, unknown_labels="text").tolist() == [int(L.Regular)] * 2
    assert unknown_label_names(["Marginal-box", "Title", "marginal_box", "Sidebar"], {"sidebar": "paragraph"}) == {"Marginal-box", "marginal_box"}


def test_the_documented_table_gives_every_name_the_role_the_package_gives_it() -> None:
    page = (Path(__file__).resolve().parents[2] / "docs" / "labels.md").read_text()
    table = page[page.index("| source | names, by role |"):]
    rows = list(itertools.takewhile(lambda line: line.startswith("|"), table.splitlines()[2:]))
    assert len(rows) >= 9
    documented = 0
    for row in rows:
        source, names = [cell.strip() for cell in row.strip("|").split("|")]
        if source == "`SemanticLabel` names":
            continue
        for part in names.split("; "):
            role, _, listed = part.partition(": ")
            for name in re.findall(r"`([^`]+)`", listed):
                assert quorlex.LABEL_ROLES.get(normalize_label_name(name)) == role, (source, name)
                documented += 1
    for name in DOCLAYOUT_YOLO + PP_DOCLAYOUT + DOCLAYNET_17:
        assert f"`{name}`" in table, name
    assert documented > len(set(quorlex.LABEL_NAMES)) // 2


@pytest.mark.parametrize("role", quorlex.ROLES)
def test_role_names_are_label_names_in_any_case(role: str) -> None:
    spellings = [role, role.upper(), role.title(), role.replace("-", "_").capitalize()]
    codes = packed_role_label_codes(spellings, len(spellings))
    assert (codes >> 3).tolist() == [quorlex.ROLES.index(role)] * len(spellings)
    assert (codes & 7).tolist() == [int(ROLE_LABELS[role])] * len(spellings)
    # ...and as what a name maps to
    mapped = packed_role_label_codes(["Sidebar"], 1, {"Sidebar": role.upper()})
    assert (mapped >> 3).tolist() == [quorlex.ROLES.index(role)]


def test_role_names_in_a_file_and_on_the_command_line(tmp_path: Path) -> None:
    from quorlex._cli import main

    page = {"width": 100, "height": 100, "boxes": [
        {"id": "rule", "bbox": [0, 48, 100, 49], "label": "SEPARATOR"},
        {"id": "body", "bbox": [0, 52, 100, 90], "label": "Sidebar"},
        {"id": "head", "bbox": [0, 10, 100, 40], "label": "Heading"},
    ]}
    path = tmp_path / "page.json"
    path.write_text(json.dumps(page))
    out = tmp_path / "out.jsonl"
    # nothing unknown, even with --strict-labels; the rule is read after the text
    assert main(["order", str(path), "--strict-labels", "--label-map", "Sidebar=Paragraph", "-o", str(out)]) == 0
    assert json.loads(out.read_text())["order"] == ["head", "body", "rule"]


@pytest.mark.parametrize("given_first", [True, False])
def test_a_watermark_is_read_last_and_leaves_the_order_of_the_text_it_crosses(given_first: bool) -> None:
    # two columns of lines, a running head and a watermark across both columns: the ordering (which
    # has no role number of its own for it) reads it after the rest, the rest as without it
    head = [72, 40, 540, 52]
    columns = [[x, 100 + 14 * k, x + 224, 110 + 14 * k] for x in (72, 316) for k in range(12)]
    text = [head, *columns]
    text_labels = ["Page-header"] + ["TextLine"] * len(columns)
    watermark = [120, 90, 480, 260]
    without = quorlex.order(text, text_labels, page=(612, 792), engine="auto").tolist()
    for name, label_map in (("Watermark", None), ("Wasserzeichen", {"Wasserzeichen": "watermark"})):
        boxes = [watermark, *text] if given_first else [*text, watermark]
        labels = [name, *text_labels] if given_first else [*text_labels, name]
        at = 0 if given_first else len(text)
        got = quorlex.order(boxes, labels, page=(612, 792), engine="auto", label_map=label_map).tolist()
        assert got[-1] == at
        assert [i - given_first for i in got[:-1]] == without  # the text's indices, shifted past it
    assert ROLE_LABELS["watermark"] is L.Vision
