"""Drawing PDF pages over their rendering by PDFium, and the limit on boxes.

The PDFs are small fixtures written byte by byte (``pdf_files``); the
pictures are checked by parsing the SVG and by reading the PNG's pixels.
"""

from __future__ import annotations

import base64
import io
import json
import os
import subprocess
import sys
import xml.etree.ElementTree as ET
from pathlib import Path
from typing import Any

import numpy as np
import pytest

import quorlex
from pdf_files import Image, Page, Text, tree_pdf_bytes, write_pdf
from quorlex._cli import main

SVG = "{http://www.w3.org/2000/svg}"
PNG_MAGIC = b"\x89PNG\r\n\x1a\n"


def run(*args: object, env: dict[str, str] | None = None) -> subprocess.CompletedProcess[str]:
    return subprocess.run([sys.executable, "-m", "quorlex", *map(str, args)], capture_output=True, text=True,
                          timeout=120, env=env)


def pixels(png: bytes) -> np.ndarray[Any, Any]:
    """The RGB pixels of PNG bytes, as rows of columns."""
    from PIL import Image as PILImage

    return np.asarray(PILImage.open(io.BytesIO(png)).convert("RGB")).astype(np.int32)


def fixture(tmp_path: Path, rotate: int = 0, crop: tuple[float, float, float, float] | None = None) -> Path:
    # A line of large black letters (turned against the page's rotation, so that it reads upright) and a
    # grey picture (PDFium draws the picture's one grey pixel over its whole rectangle), inside any crop.
    matrix, start = {0: ((1, 0, 0, 1), (120, 600)), 90: ((0, 1, -1, 0), (300, 200)),
                     270: ((0, -1, 1, 0), (300, 600))}[rotate]
    page = Page([Text(*start, "MWMW inked", 40, matrix=matrix), Image(100, 100, 200, 150)], rotate=rotate, crop=crop)
    return write_pdf(tmp_path / f"page{rotate}.pdf", [page])


def panel_frame(svg: str) -> tuple[float, float, float, float]:
    """The first panel's left and top in picture pixels, the pixels per page unit, and the page's height."""
    root = ET.fromstring(svg)
    scale = float(root.get("width", "")) / float(root.get("viewBox", "").split()[2])
    panel = next(g for g in root.iter(f"{SVG}g") if g.get("class") == "panel")
    left, top = (float(v) for v in panel.get("transform", "")[len("translate("):-1].split(","))
    return left * scale, top * scale, scale, float(panel.get("data-height", ""))


def embedded_png(svg: str) -> bytes:
    root = ET.fromstring(svg)
    image = root.find(f"{SVG}defs/{SVG}image[@id='page-image']")
    assert image is not None
    href = image.get("href", "")
    prefix = "data:image/png;base64,"
    assert href.startswith(prefix)
    return base64.b64decode(href[len(prefix):])


@pytest.mark.parametrize(("rotate", "crop"), [(0, None), (0, (40.0, 60.0, 560.0, 700.0)), (90, None),
                                              (270, (20.0, 30.0, 600.0, 780.0))])
def test_the_rendered_page_lies_under_its_boxes(tmp_path: Path, rotate: int, crop: Any) -> None:
    pytest.importorskip("cairosvg")
    path = fixture(tmp_path, rotate, crop)
    [page] = quorlex.load_pages(path)
    labels = sorted(box["label"] for box in page["boxes"])
    assert labels == ["Picture", "TextLine"]
    drawn = {}
    for name, extra in (("with", []), ("without", ["--no-background"])):
        for suffix in ("svg", "png"):
            out = tmp_path / f"{name}.{suffix}"
            assert main(["draw", str(path), "-o", str(out), *extra]) == 0
            drawn[name, suffix] = out.read_bytes()
    svg = drawn["with", "svg"].decode()

    # The SVG: the rendering once, in defs, at the picture's scale; shown on the panel after the
    # page's white and before the boxes. Without the background, none of it.
    left, top, scale, height = panel_frame(svg)
    rendering = pixels(embedded_png(svg))
    assert rendering.shape[:2] == pytest.approx((page["height"] * scale, page["width"] * scale), abs=1.01)
    panel = next(g for g in ET.fromstring(svg).iter(f"{SVG}g") if g.get("class") == "panel")
    classes = [child.get("class") for child in panel]
    assert classes.index("page") < classes.index("page-image") < classes.index("box")
    assert next(child for child in panel if child.get("class") == "page-image").get("href") == "#page-image"
    assert "page-image" not in drawn["without", "svg"].decode() and "<image" not in drawn["without", "svg"].decode()
    assert height == page["height"]

    # The PNG: the same picture but for the ink and the grey picture, which lie in their boxes.
    with_bg, without_bg = pixels(drawn["with", "png"]), pixels(drawn["without", "png"])
    assert with_bg.shape == without_bg.shape
    darker = (without_bg - with_bg).max(axis=2) > 60  # where the rendering darkened the picture
    inside = np.zeros(darker.shape, bool)
    boxes = {}
    for box in page["boxes"]:
        x1, y1, x2, y2 = box["bbox"]
        # the box in picture pixels, widened by a point and a pixel for glyph edges and rounding
        c1, r1 = int(left + (x1 - 1) * scale) - 1, int(top + (y1 - 1) * scale) - 1
        c2, r2 = int(left + (x2 + 1) * scale) + 2, int(top + (y2 + 1) * scale) + 2
        inside[r1:r2, c1:c2] = True
        boxes[box["label"]] = (c1, r1, c2, r2)
    assert darker.sum() > 2000 and not (darker & ~inside).any()
    # the letters darken much of their line's box; the picture's grey fills its own
    c1, r1, c2, r2 = boxes["TextLine"]
    assert darker[r1:r2, c1:c2].mean() > 0.15
    c1, r1, c2, r2 = boxes["Picture"]
    assert darker[r1:r2, c1:c2].mean() > 0.8


def test_compared_panels_share_one_rendering(tmp_path: Path) -> None:
    path = fixture(tmp_path)
    out = tmp_path / "cmp.svg"
    assert main(["draw", str(path), "--compare", "auto,reference,density", "-o", str(out)]) == 0
    root = ET.fromstring(out.read_text())
    assert len(root.findall(f".//{SVG}image")) == 1
    uses = [u for u in root.iter(f"{SVG}use") if u.get("class") == "page-image"]
    assert len(uses) == 3


def test_an_encrypted_pdf_is_rendered_with_its_password(tmp_path: Path) -> None:
    # tests/python/data/encrypted.pdf: one line, "Secret line", on a 300 x 200 page; user password "quorlex"
    out = tmp_path / "secret.svg"
    source = Path(__file__).resolve().parent / "data" / "encrypted.pdf"
    assert main(["draw", str(source), "--password", "quorlex", "-o", str(out)]) == 0
    svg = out.read_text()
    _, _, scale, _ = panel_frame(svg)
    assert pixels(embedded_png(svg)).shape[:2] == pytest.approx((200 * scale, 300 * scale), abs=1)
    assert pixels(embedded_png(svg)).min() < 64  # the line's ink


def test_pages_of_other_formats_have_no_background(tmp_path: Path) -> None:
    source = tmp_path / "page.json"
    source.write_text(json.dumps({"width": 100, "height": 100, "boxes": [{"bbox": [10, 10, 90, 20]}]}))
    out = tmp_path / "page.svg"
    assert main(["draw", str(source), "-o", str(out)]) == 0
    assert "<image" not in out.read_text() and "page-image" not in out.read_text()


def test_drawing_needs_no_pypdfium2_but_for_pdf(tmp_path: Path) -> None:
    # A pypdfium2 that cannot be imported stands first on the path of the child interpreter.
    blocked = tmp_path / "blocked"
    blocked.mkdir()
    (blocked / "pypdfium2.py").write_text("raise ImportError('no pypdfium2 here')\n")
    source = tmp_path / "page.json"
    source.write_text(json.dumps({"width": 100, "height": 100, "boxes": [{"bbox": [10, 10, 90, 20]}]}))
    env = {**os.environ, "PYTHONPATH": os.pathsep.join([str(blocked), os.environ.get("PYTHONPATH", "")])}
    result = run("draw", source, "-o", tmp_path / "page.svg", env=env)
    assert (result.returncode, result.stderr) == (0, "")


def test_render_page_renders_at_the_scale_asked_for_and_says_what_fails(tmp_path: Path) -> None:
    from quorlex._draw_pdf import RenderingError, render_page

    path = fixture(tmp_path)
    png = render_page(path, 0, None, 0.5)
    assert png[:8] == PNG_MAGIC and pixels(png).shape[:2] == (396, 306)
    with pytest.raises(RenderingError, match=r"^PDFium cannot open the file to render it \("):
        render_page(tmp_path / "missing.pdf", 0, None, 1.0)
    with pytest.raises(RenderingError, match=r"^PDFium cannot render the page \("):
        render_page(path, 1, None, 1.0)


# --- how many boxes a page may have to be drawn ---

def many_boxes(path: Path, count: int) -> Path:
    # a page of `count` small boxes in rows and columns
    side = int(count ** 0.5) + 1
    path.write_text(json.dumps({"width": 1000.0, "height": 1000.0, "boxes": [
        {"bbox": [1000 * (k % side) / side, 1000 * (k // side) / side, 1000 * (k % side + 0.5) / side,
                  1000 * (k // side + 0.5) / side]} for k in range(count)]}))
    return path


@pytest.mark.parametrize(("count", "extra", "refused"), [
    (10_001, [], "page 1 has 10,001 boxes; drawing is limited to 10,000 (--max-boxes raises it)"),
    (12, ["--max-boxes", "11"], "page 1 has 12 boxes; drawing is limited to 11 (--max-boxes raises it)"),
    (11, ["--max-boxes", "11"], None),
])
def test_pages_of_more_boxes_than_the_limit_are_refused_in_one_line(tmp_path: Path, count: int, extra: list[str],
                                                                     refused: str | None) -> None:
    source = many_boxes(tmp_path / "many.json", count)
    out = tmp_path / "many.svg"
    result = run("draw", source, "-o", out, *extra)
    if refused is None:
        assert (result.returncode, result.stderr) == (0, "")
        assert out.read_text().count('class="box"') == count
    else:
        assert (result.returncode, result.stderr) == (2, f"quorlex: {source}: {refused}\n")
        assert not out.exists()


@pytest.mark.parametrize("value", ["0", "-3", "many"])
def test_max_boxes_takes_a_whole_number_from_1(tmp_path: Path, value: str) -> None:
    result = run("draw", many_boxes(tmp_path / "p.json", 2), "-o", tmp_path / "p.svg", "--max-boxes", value)
    assert result.returncode == 2 and "quorlex draw: error: argument --max-boxes: expected" in result.stderr


def test_png_painted_straight_is_the_svg_as_cairosvg_renders_it(tmp_path: Path) -> None:
    # Two panels over a rendered page: boxes, arrows with their heads, badges, titles, legend, background.
    pytest.importorskip("cairosvg")
    from quorlex._draw import page_png, page_svg, svg_to_png
    from quorlex._draw_pdf import render_page

    path = fixture(tmp_path, 90)
    [page] = quorlex.load_pages(path)
    page["boxes"] += [{"id": 2 + k, "bbox": [40.0 + 60 * k, 20.0, 90.0 + 60 * k, 60.0], "label": "Title"}
                      for k in range(8)]
    panels = [(engine, next(quorlex.order_pages([page], engine=engine))) for engine in ("auto", "reference")]

    def background(pixels_per_point: float) -> bytes:
        return render_page(path, 0, None, pixels_per_point)

    painted = pixels(page_png(page, panels, number="ids", background=background))
    rendered = pixels(svg_to_png(page_svg(page, panels, number="ids", background=background)))
    assert painted.shape == rendered.shape
    # the same picture but for the edges of glyphs and shapes, which two rasterisations smooth apart
    differ = np.abs(painted - rendered).max(axis=2) > 64
    assert differ.mean() < 0.0005  # about 0.0002 here; a number off its place by half its width gives 0.0015


@pytest.mark.parametrize("compressor", ["isal", "zlib"])
def test_png_bytes_holds_the_pixels_given(monkeypatch: pytest.MonkeyPatch, compressor: str) -> None:
    # Flat areas, noise and an odd width, from a strided view (every other column of a wider, 4-channel
    # array, as cairo's pixels are), with ISA-L's deflate and with zlib's when isal is not installed.
    if compressor == "isal":
        pytest.importorskip("isal")
    else:
        monkeypatch.setitem(sys.modules, "isal", None)
    from quorlex._png import png_bytes

    rng = np.random.default_rng(7)
    wide = np.full((37, 2 * 53, 4), 244, np.uint8)
    wide[5:20, 10:60, :] = (31, 119, 180, 0)
    wide[25:, :, :] = rng.integers(0, 256, (12, 2 * 53, 4), np.uint8)
    rgb = wide[:, ::2, 2::-1]
    assert (pixels(png_bytes(rgb)) == rgb).all()
    with pytest.raises(ValueError, match=r"expected \(height, width, 3\) uint8 pixels"):
        png_bytes(wide)


@pytest.mark.parametrize(("picked", "problem"), [
    ("5", "the page cannot be read (damaged) (page 5)"),
    ("2000000", "no page 2000000 (the file has 1000000)"),
], ids=["claimed, not held", "past the claimed end"])
def test_draw_counts_the_pages_of_a_file_claiming_too_many_as_text_and_order_do(tmp_path: Path, picked: str,
                                                                               problem: str) -> None:
    # Two pages under a page tree that claims a million: the count is the one the reader reports the rest
    # of the file against ("999,999 of 1,000,000 pages cannot be read"), the same for all three commands.
    path = tmp_path / "claims.pdf"
    path.write_bytes(tree_pdf_bytes([Page([Text(72, 700, f"page {k}")]) for k in range(2)], count=1_000_000))
    said = set()
    for command in (["draw", "-o", tmp_path / "x.svg"], ["text"], ["order"]):
        result = run(command[0], path, "--pages", picked, *command[1:])
        assert (result.returncode, result.stdout) == (2, "")
        said.add(result.stderr)
    assert said == {f"quorlex: {path}: {problem}\n"}
    assert not (tmp_path / "x.svg").exists()
    drawn = run("draw", path, "--pages", "2", "-o", tmp_path / "x.svg")
    assert (drawn.returncode, drawn.stderr) == (0, "") and (tmp_path / "x.svg").read_text().count('class="box"') == 1
