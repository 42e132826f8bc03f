"""Faults that fuzzing found, each kept as a plain test of what the user sees."""

import json
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import quorlex
from quorlex import _native

LARGEST = float(np.finfo(np.float32).max)


@pytest.mark.parametrize(
    "box",
    [
        [LARGEST, LARGEST, LARGEST, LARGEST],  # both sides at the top of the float range
        [-1e39, -1e39, -1e39, LARGEST],  # one finite coordinate per side, the largest
        [LARGEST, 0.0, LARGEST, 10.0],
    ],
)
def test_page_of_boxes_at_the_largest_float_is_valid(box: list[float]) -> None:
    x1, y1, x2, y2 = _native.page_union(np.array([box, box]))
    width = np.float32(x2) - np.float32(x1)
    height = np.float32(y2) - np.float32(y1)
    assert np.isfinite(width) and width > 0 and np.isfinite(height) and height > 0
    assert sorted(quorlex.order([box, box]).tolist()) == [0, 1]


def _run_cli(*args: object) -> "subprocess.CompletedProcess[str]":
    return subprocess.run([sys.executable, "-m", "quorlex", *map(str, args)], capture_output=True, text=True,
                          timeout=120)


@pytest.mark.parametrize("command", [["order"], ["draw", "--compare", "-o", "page.svg"]])
def test_engine_warnings_stay_off_stderr_without_log_level(tmp_path: Path, command: list[str]) -> None:
    # One picture and nothing else: the reference engine logs a warning for it.
    page = tmp_path / "page.json"
    page.write_text(json.dumps({"width": 100, "height": 100, "boxes": [{"bbox": [10, 10, 50, 50], "label": "Picture"}]}))
    args = [command[0], page, *[tmp_path / a if a.endswith(".svg") else a for a in command[1:]]]
    quiet = _run_cli(*args, "--engine", "reference")
    assert (quiet.returncode, quiet.stderr) == (0, "")
    shown = _run_cli(*args, "--engine", "reference", "--log-level", "warning")
    assert shown.returncode == 0 and "quorlexy" in shown.stderr and "WARNING" in shown.stderr


ODD_TEXT = ["\ud800", "a\udc00b", "\x01", "\x00x", "\ufffe", "\uffff", "tab\tand\nnewline"]


@pytest.mark.parametrize("text", ODD_TEXT)
def test_drawing_any_label_and_id_gives_well_formed_svg(tmp_path: Path, text: str) -> None:
    from xml.etree import ElementTree as ET

    from quorlex._draw import page_svg

    boxes: list[dict[str, object]] = [
        {"id": text, "bbox": [10.0, 10.0, 50.0, 50.0], "label": text},
        {"id": 1, "bbox": [10.0, 60.0, 50.0, 90.0], "label": "Text"},
    ]
    page = {"width": 100.0, "height": 100.0, "boxes": boxes}
    root = ET.fromstring(page_svg(page, [(text, [text, 1])]).encode("utf-8"))
    numbers = [e for e in root.iter("{http://www.w3.org/2000/svg}text") if e.get("class") == "order-number"]
    assert len(numbers) == 2
    # Through the command line, with the odd text as an id (labels must be known names).
    boxes[0]["label"] = "Picture"
    path = tmp_path / "page.json"
    path.write_text(json.dumps(page))  # ensure_ascii writes lone surrogates as \u escapes
    result = _run_cli("draw", path, "-o", tmp_path / "page.svg")
    assert (result.returncode, result.stderr) == (0, "")
    ET.parse(tmp_path / "page.svg")


@pytest.mark.parametrize("category_id", [[1], {"id": 1}, True, None])
def test_coco_category_id_of_any_type_is_a_layout_error(tmp_path: Path, category_id: object) -> None:
    path = tmp_path / "coco.json"
    path.write_text(json.dumps({
        "images": [{"id": 1, "width": 100, "height": 100}],
        "categories": [{"id": 1, "name": "Text"}],
        "annotations": [{"image_id": 1, "bbox": [1, 1, 5, 5], "category_id": category_id}],
    }))
    with pytest.raises(quorlex.LayoutError) as raised:
        list(quorlex.load_pages(path))
    assert (raised.value.page, raised.value.field) == (0, "annotations[0].category_id")
    assert str(raised.value).startswith(f"{path}: no category has id ")


def test_written_reading_order_keeps_ids_with_tabs_and_line_breaks() -> None:
    from xml.etree import ElementTree as ET

    from quorlex.formats import page_xml

    ids = ["r&#9;1", "r&#10;2", "r&#13;3", "r&amp;&lt;&quot;4"]
    regions = "".join(f'<TextRegion id="{i}"><Coords points="0,{k} 5,{k + 1}"/></TextRegion>' for k, i in enumerate(ids))
    document = f'<PcGts xmlns="{page_xml.NAMESPACES[0]}"><Page imageWidth="9" imageHeight="9">{regions}</Page></PcGts>'
    wanted = [region.get("id", "") for region in ET.fromstring(document).iter(f"{{{page_xml.NAMESPACES[0]}}}TextRegion")]
    assert wanted == ["r\t1", "r\n2", "r\r3", 'r&<"4']
    written = ET.fromstring(page_xml.with_reading_order(document.encode(), wanted[::-1]))
    refs = [e.get("regionRef") for e in written.iter(f"{{{page_xml.NAMESPACES[0]}}}RegionRefIndexed")]
    assert refs == wanted[::-1]
