"""Pictures of the reading order, checked by parsing the SVG."""

from typing import Any
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

import pytest

import quorlex
from quorlex._cli import main
from quorlex._draw import label_colour, page_svg

SVG = "{http://www.w3.org/2000/svg}"
EXAMPLES = Path(__file__).resolve().parents[2] / "examples" / "pages"


def attr(element: ET.Element, name: str) -> str:
    value = element.get(name)
    assert value is not None, f"{element.tag} has no {name}"
    return value


def panels_of(
    svg: str,
) -> tuple[ET.Element, list[tuple[str, dict[str, ET.Element], list[ET.Element], list[ET.Element]]], list[str | None]]:
    root = ET.fromstring(svg)
    panels = []
    for panel in root.iter(f"{SVG}g"):
        if panel.get("class") != "panel":
            continue
        title = panel.find(f"{SVG}text[@class='panel-title']")
        boxes = {attr(r, "data-id"): r for r in panel.iter(f"{SVG}rect") if r.get("class") == "box"}
        numbers = [t for t in panel.iter(f"{SVG}text") if t.get("class") == "order-number"]
        arrows = [a for a in panel.iter(f"{SVG}line") if a.get("class") == "arrow"]
        panels.append((title.text or "" if title is not None else "", boxes, numbers, arrows))
    legend = [t.text for t in root.iter(f"{SVG}text") if t.get("class") == "legend-label"]
    return root, panels, legend


PAGE: dict[str, Any] = {"width": 600.0, "height": 800.0, "boxes": [
    {"id": 3, "bbox": [50.0, 400.0, 290.0, 700.0], "label": "Text"},
    {"id": 1, "bbox": [50.0, 50.0, 550.0, 100.0], "label": "Title"},
    {"id": 2, "bbox": [310.0, 150.0, 550.0, 700.0], "label": "Text"},
    {"id": 0, "bbox": [50.0, 150.0, 290.0, 380.0], "label": "Picture"},
]}


def test_one_number_per_box_in_reading_order_at_its_top_left() -> None:
    order = [1, 0, 3, 2]
    _, [(title, boxes, numbers, arrows)], legend = panels_of(page_svg(PAGE, [("", order)]))
    assert title == ""
    assert [t.text for t in numbers] == ["1", "2", "3", "4"]
    assert [int(attr(t, "data-id")) for t in numbers] == order
    by_id = {b["id"]: b["bbox"] for b in PAGE["boxes"]}
    for text in numbers:
        x1, y1, x2, y2 = by_id[int(attr(text, "data-id"))]
        assert x1 <= float(attr(text, "x")) <= x1 + 40 and y1 <= float(attr(text, "y")) <= y1 + 40
    # Boxes outlined in their label's colour; arrows join consecutive centres.
    assert {k: r.get("stroke") for k, r in boxes.items()} == {
        str(b["id"]): label_colour(b["label"]) for b in PAGE["boxes"]}
    centres = [((by_id[i][0] + by_id[i][2]) / 2, (by_id[i][1] + by_id[i][3]) / 2) for i in order]
    assert [(float(attr(a, "x1")), float(attr(a, "y1")), float(attr(a, "x2")), float(attr(a, "y2"))) for a in arrows] == [
        (*a, *b) for a, b in zip(centres, centres[1:])]
    assert legend == ["Text", "Title", "Picture"]


@pytest.mark.parametrize(("compare", "engines"), [
    ([], ["auto", "reference"]),
    (["auto,reference,density"], ["auto", "reference", "density"]),
    (["density"], ["density"]),
])
def test_compare_draws_the_named_engines_side_by_side(tmp_path: Path, compare: list[str], engines: list[str]) -> None:
    out = tmp_path / "cmp.svg"
    page_file = EXAMPLES / "newspaper.jsonl"
    assert main(["draw", str(page_file), "--compare", *compare, "-o", str(out)]) == 0
    (page,) = quorlex.load_pages(page_file)
    root, panels, _ = panels_of(out.read_text())
    assert [p[0] for p in panels] == engines
    for (engine, boxes, numbers, arrows) in panels:
        expected = next(quorlex.order_pages([page], engine=engine))
        assert [int(attr(t, "data-id")) for t in numbers] == expected
        assert len(boxes) == len(page["boxes"]) and len(arrows) == len(expected) - 1
    offsets = [g.get("transform") for g in root.iter(f"{SVG}g") if g.get("class") == "panel"]
    assert len(set(offsets)) == len(engines)


@pytest.mark.parametrize(("value", "message"), [
    ("auto,xy", "--compare: unknown engine 'xy' (engines: reference, density, auto)"),
    ("auto,,density", "--compare: an empty engine name (engines: reference, density, auto)"),
    ("reference,auto,reference", "--compare: engine 'reference' named twice"),
])
def test_compare_names_a_bad_engine_in_one_line(tmp_path: Path, value: str, message: str) -> None:
    out = tmp_path / "cmp.svg"
    result = subprocess.run([sys.executable, "-m", "quorlex", "draw", str(EXAMPLES / "newspaper.jsonl"),
                             "--compare", value, "-o", str(out)], capture_output=True, text=True, timeout=120)
    assert (result.returncode, result.stdout, result.stderr) == (2, "", f"quorlex: {message}\n")
    assert not out.exists()


def test_png_of_every_bundled_example(tmp_path: Path) -> None:
    pytest.importorskip("cairosvg")
    for source in sorted(EXAMPLES.iterdir()):
        out = tmp_path / (source.stem + ".png")
        assert main(["draw", str(source), "-o", str(out)]) == 0
        data = out.read_bytes()
        assert data[:8] == b"\x89PNG\r\n\x1a\n"
        width, height = struct.unpack(">II", data[16:24])
        assert max(width, height) == 1400


def test_draw_errors(tmp_path: Path, capsys: pytest.CaptureFixture[str]) -> None:
    source = str(EXAMPLES / "two_column_article.json")
    assert main(["draw", source, "-o", str(tmp_path / "x.svg"), "--page", "3"]) == 2
    assert capsys.readouterr().err == f"quorlex: {source}: no page 3 (the file has 1)\n"
    with pytest.raises(SystemExit) as usage:
        main(["draw", source, "-o", str(tmp_path / "x.pdf")])
    assert usage.value.code == 2
    assert "-o: the picture's name must end in .svg or .png, got" in capsys.readouterr().err
    assert list(tmp_path.iterdir()) == []
