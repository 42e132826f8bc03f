"""The table of label names: coverage of the common formats, matching, overrides."""

from __future__ import annotations

import pytest

import quorlex
from quorlex import SemanticLabel as L
from quorlex._labels import label_codes, normalize_label_name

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


@pytest.mark.parametrize(
    "name", sorted(set(DOCLAYNET + PUBLAYNET + PAGE_XML_REGIONS + PAGE_XML_TEXT_TYPES + OMNIDOCBENCH + EXTRAS))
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
