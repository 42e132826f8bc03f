"""Pictures of the reading order, checked by parsing the SVG."""

from collections.abc import Sequence
from typing import Any
import base64
import io
import json
import math
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

import pytest

import quorlex
from quorlex._cli import main
from quorlex._draw import page_svg

SVG = "{http://www.w3.org/2000/svg}"
EXAMPLES = Path(__file__).resolve().parents[2] / "examples" / "pages"
#: The colours of some label names the colour table knows.
TEXT, TITLE, PICTURE = "#1f77b4", "#d62728", "#2ca02c"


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
    assert {k: r.get("stroke") for k, r in boxes.items()} == {"3": TEXT, "1": TITLE, "2": TEXT, "0": PICTURE}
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
    assert [p[0] for p in panels] == [f"newspaper.jsonl \u00b7 page 1 \u00b7 {engine}" for engine in engines]
    for (title, boxes, numbers, arrows), engine in zip(panels, engines):
        expected = next(quorlex.order_pages([page], engine=engine))
        assert [int(attr(t, "data-id")) for t in numbers] == expected
        assert len(boxes) == len(page["boxes"]) and len(arrows) == len(expected) - 1
    offsets = [g.get("transform") for g in root.iter(f"{SVG}g") if g.get("class") == "panel"]
    assert len(set(offsets)) == len(engines)


NEWSPAPER = str(EXAMPLES / "newspaper.jsonl")
FILE_FIRST = f"--compare: expected engine names (reference, density, auto), got the file name {{!r}}; " \
    "put FILE before --compare"


@pytest.mark.parametrize(("args", "message"), [
    ([NEWSPAPER, "--compare", "auto,xy"], "--compare: unknown engine 'xy' (engines: reference, density, auto)"),
    ([NEWSPAPER, "--compare", "auto,,density"], "--compare: an empty engine name (engines: reference, density, auto)"),
    ([NEWSPAPER, "--compare", "reference,auto,reference"], "--compare: engine 'reference' named twice"),
    # FILE put after --compare is taken as its value: told as such, not as FILE missing
    (["--compare", NEWSPAPER], FILE_FIRST.format(NEWSPAPER)),
    (["--compare", "missing.json", NEWSPAPER], FILE_FIRST.format("missing.json")),
    (["--compare", "pages", NEWSPAPER], FILE_FIRST.format("pages")),  # an existing file without a suffix
])
def test_compare_takes_only_engine_names(tmp_path: Path, args: list[str], message: str) -> None:
    (tmp_path / "pages").write_text("")
    out = tmp_path / "cmp.svg"
    result = subprocess.run([sys.executable, "-m", "quorlex", "draw", *args, "-o", str(out)], cwd=tmp_path,
                            capture_output=True, text=True, timeout=120)
    assert (result.returncode, result.stdout) == (2, "")
    assert result.stderr.startswith("usage: quorlex draw [-h]")
    assert result.stderr.splitlines()[-1] == f"quorlex draw: error: {message}"
    assert not out.exists()


def test_page_counts_from_1_as_pages_does(tmp_path: Path, capsys: pytest.CaptureFixture[str]) -> None:
    source = tmp_path / "two.jsonl"
    pages = [{**PAGE, "boxes": PAGE["boxes"][:k]} for k in (2, 3)]
    source.write_text("".join(json.dumps(page) + "\n" for page in pages))
    drawn = []
    for option in ("--page", "--pages"):
        out = tmp_path / f"{option}.svg"
        assert main(["draw", str(source), option, "2", "-o", str(out)]) == 0
        _, [(title, boxes, _, _)], _ = panels_of(out.read_text())
        assert title == "two.jsonl \u00b7 page 2 \u00b7 auto" and len(boxes) == 3
        drawn.append(out.read_text())
    assert drawn[0] == drawn[1] and capsys.readouterr().err == ""
    assert main(["draw", str(source), "--page", "3", "-o", str(tmp_path / "x.svg")]) == 2
    assert capsys.readouterr().err == f"quorlex: {source}: no page 3 (the file has 2)\n"


def test_png_of_every_bundled_example(tmp_path: Path) -> None:
    pytest.importorskip("cairosvg")
    for source in sorted(EXAMPLES.iterdir()):
        out = tmp_path / (source.stem + ".png")
        assert main(["draw", str(source), "-o", str(out)]) == 0
        data = out.read_bytes()
        assert data[:8] == b"\x89PNG\r\n\x1a\n"
        width, height = struct.unpack(">II", data[16:24])
        # the page's long side is 1400 pixels; title and legend come on top
        (page,) = quorlex.load_pages(source)
        root = ET.fromstring(page_svg(page, [("t", [b["id"] for b in page["boxes"]])]))
        scale = float(attr(root, "width")) / float(attr(root, "viewBox").split()[2])
        assert max(page["width"], page["height"]) * scale == pytest.approx(1400)
        assert (width, height) == (round(float(attr(root, "width"))), round(float(attr(root, "height"))))


def test_draw_errors(tmp_path: Path, capsys: pytest.CaptureFixture[str]) -> None:
    source = str(EXAMPLES / "two_column_article.json")
    assert main(["draw", source, "-o", str(tmp_path / "x.svg"), "--pages", "4"]) == 2
    assert capsys.readouterr().err == f"quorlex: {source}: no page 4 (the file has 1)\n"
    with pytest.raises(SystemExit) as usage:
        main(["draw", source, "-o", str(tmp_path / "x.pdf")])
    assert usage.value.code == 2
    assert "-o: the picture's name must end in .svg or .png, got" in capsys.readouterr().err
    assert list(tmp_path.iterdir()) == []


# --- badges: placed from the boxes, never over one another ---

REAL = EXAMPLES.parent / "real-pages"
Rect = tuple[float, float, float, float]


def badges_of(svg: str) -> list[tuple[float, float, dict[str, Rect], dict[str, Rect], dict[str, ET.Element],
                                      dict[str, tuple[float, ...]]]]:
    """Per panel: its page's width and height, the boxes, the badges, the numbers and the leader lines by id."""
    out = []
    for panel in ET.fromstring(svg).iter(f"{SVG}g"):
        if panel.get("class") != "panel":
            continue
        page = next(r for r in panel.iter(f"{SVG}rect") if r.get("class") == "page")

        def rect(r: ET.Element) -> Rect:
            x, y = float(attr(r, "x")), float(attr(r, "y"))
            return x, y, x + float(attr(r, "width")), y + float(attr(r, "height"))

        boxes = {attr(r, "data-id"): rect(r) for r in panel.iter(f"{SVG}rect") if r.get("class") == "box"}
        badges: dict[str, Rect] = {}
        numbers: dict[str, ET.Element] = {}
        for badge in panel.iter(f"{SVG}g"):
            if badge.get("class") == "badge":
                text = badge.find(f"{SVG}text[@class='order-number']")
                shape = badge.find(f"{SVG}rect[@class='badge-box']")
                assert text is not None and shape is not None
                badges[attr(text, "data-id")] = rect(shape)
                numbers[attr(text, "data-id")] = text
        leaders = {attr(line, "data-id"): tuple(float(attr(line, k)) for k in ("x1", "y1", "x2", "y2"))
                   for line in panel.iter(f"{SVG}line") if line.get("class") == "leader"}
        out.append((float(attr(page, "width")), float(attr(page, "height")), boxes, badges, numbers, leaders))
    return out


def overlapping(rects: dict[str, Rect]) -> list[tuple[str, str]]:
    """Pairs of rectangles that share some area (a sweep over the left edges)."""
    found = []
    active: list[tuple[str, Rect]] = []
    for key, r in sorted(rects.items(), key=lambda item: item[1][0]):
        active = [(k, a) for k, a in active if a[2] > r[0]]
        found += [(k, key) for k, a in active if a[1] < r[3] and r[1] < a[3]]
        active.append((key, r))
    return found


def check_badges(svg: str, where: str) -> None:
    """Every box has one badge on its panel's page; none overlaps another; a badge whose
    centre lies outside its box has a leader line from that centre to the box."""
    for width, height, boxes, badges, numbers, leaders in badges_of(svg):
        assert badges.keys() == boxes.keys(), where
        assert overlapping(badges) == [], where
        eps = 1e-6 * max(width, height)  # the SVG's numbers have seven significant digits
        for key, (x1, y1, x2, y2) in badges.items():
            assert -eps <= x1 <= x2 <= width + eps and -eps <= y1 <= y2 <= height + eps, (where, key)
            assert x1 <= float(attr(numbers[key], "x")) <= x2, (where, key)
            bx1, by1, bx2, by2 = boxes[key]
            cx, cy = (x1 + x2) / 2, (y1 + y2) / 2
            if key in leaders:
                lx1, ly1, lx2, ly2 = leaders[key]
                assert (lx1, ly1) == pytest.approx((cx, cy), abs=eps), (where, key)
                assert (bx1 - eps <= lx2 <= bx2 + eps and by1 - eps <= ly2 <= by2 + eps), (where, key)
            else:
                assert bx1 <= cx <= bx2 and by1 <= cy <= by2, (where, key)


def drawn(page: dict[str, Any], engines: Sequence[str] = ("auto",), number: str = "positions") -> str:
    return page_svg(page, [(engine, next(quorlex.order_pages([page], engine=engine))) for engine in engines],
                    number=number)


def test_badges_apart_on_the_bundled_pages_side_by_side() -> None:
    for source in sorted(EXAMPLES.iterdir()):
        for page in quorlex.load_pages(source):
            check_badges(drawn(page, ("auto", "reference", "density")), source.name)


# Every page of the region-level and line-level sets; of the 101 pages of table cells
# (up to 5,389 boxes a page) every tenth and the one with most boxes.
@pytest.mark.parametrize("name", ["reichsanzeiger", "charlottenburger", "rasam-lines", "chiknowpo-lines",
                                  "reichsanzeiger-cells"])
def test_badges_apart_on_real_pages(name: str) -> None:
    pages = list(quorlex.load_pages(REAL / f"{name}.jsonl"))
    chosen = list(range(len(pages)))
    if name == "reichsanzeiger-cells":
        chosen = sorted({*range(0, len(pages), 10), max(chosen, key=lambda k: len(pages[k]["boxes"]))})
    for k in chosen:
        check_badges(drawn(pages[k]), f"{name} page {k}")


def test_a_small_box_keeps_its_own_badge_beside_it_and_no_other_covers_it() -> None:
    # A paragraph whose top left corner holds a box too small for a badge, and a
    # row of tiny boxes (drop capitals, marks) along the top of a second one.
    tiny = [{"id": f"t{k}", "bbox": [320.0 + 12 * k, 60.0, 328.0 + 12 * k, 66.0], "label": "Text"} for k in range(8)]
    page: dict[str, Any] = {"width": 600.0, "height": 800.0, "boxes": [
        {"id": "p", "bbox": [50.0, 50.0, 290.0, 400.0], "label": "Text"},
        {"id": "s", "bbox": [52.0, 52.0, 62.0, 60.0], "label": "Title"},
        {"id": "q", "bbox": [310.0, 50.0, 550.0, 400.0], "label": "Text"},
        *tiny,
    ]}
    svg = drawn(page)
    check_badges(svg, "fixture")
    ((_, _, boxes, badges, _, leaders),) = badges_of(svg)
    small = ["s", *(b["id"] for b in tiny)]
    for key in small:
        assert key in leaders
        sx1, sy1, sx2, sy2 = boxes[key]
        for other, (x1, y1, x2, y2) in badges.items():
            assert not (x1 < sx2 and sx1 < x2 and y1 < sy2 and sy1 < y2), (other, "covers", key)
    # the paragraphs' badges stay inside them
    assert set(leaders) == set(small)


def test_picture_grows_with_the_box_count_up_to_the_cap_then_numbers_shrink() -> None:
    def grid(n: int) -> dict[str, Any]:
        # small boxes in rows and columns, too small to hold their badges
        side = math.ceil(math.sqrt(n))
        return {"width": 1000.0, "height": 1000.0, "boxes": [
            {"id": k, "bbox": [1000 * (k % side) / side, 1000 * (k // side) / side,
                               1000 * (k % side + 0.2) / side, 1000 * (k // side + 0.2) / side]} for k in range(n)]}

    sizes = {}
    for n in (10, 60, 240, 540, 4000):
        svg = drawn(grid(n))
        root = ET.fromstring(svg)
        scale = float(attr(root, "width")) / float(attr(root, "viewBox").split()[2])
        fonts = [float(attr(t, "font-size")) * scale for t in root.iter(f"{SVG}text") if t.get("class") == "order-number"]
        sizes[n] = (round(1000 * scale), min(fonts))
        check_badges(svg, f"grid of {n}")
        assert max(float(attr(root, "width")), float(attr(root, "height"))) <= 8000
    assert sizes[10][0] == sizes[60][0] == 1400 and sizes[240][0] == 2800 and sizes[540][0] == 4200
    assert all(font > 11.99 for _, font in [sizes[10], sizes[60], sizes[240], sizes[540]])
    assert 7000 < sizes[4000][0] < 8000 and sizes[4000][1] < 12


@pytest.mark.parametrize(("columns", "rows", "step", "narrow", "long_side"), [
    (4, 60, 16.0, 0, 1969),  # 240 lines 12.8 units high: 14-pixel numbers (21-pixel badges) fit at 1.97 pixels a unit
    (10, 100, 9.8, 0, 3214),  # 1,000 lines 7.84 high: 3,214 pixels where the count alone asks for 5,715
    (10, 100, 9.8, 10, 5715),  # the same with every tenth line a sliver: too many to leave beside their lines
    (4, 250, 3.9, 0, 5715),  # 1,000 lines 3.12 high, too thin for that: as large as the count asks for, as before
])
def test_picture_grows_no_larger_than_the_boxes_need_to_hold_their_numbers(columns: int, rows: int, step: float,
                                                                          narrow: int, long_side: int) -> None:
    # Columns of text lines on a page 1,000 units high; a line is 0.8 of the step high (and with
    # `narrow`, every so many a line is 1 unit wide).
    width = 780.0 / columns
    page = {"width": 800.0, "height": 1000.0, "boxes": [
        {"id": k, "bbox": [10.0 + width * (k // rows), 10.0 + step * (k % rows),
                           10.0 + width * (k // rows) + 1.0 if narrow and k % narrow == 0 else width * (k // rows + 0.9),
                           10.0 + step * (k % rows + 0.8)]} for k in range(columns * rows)]}
    svg = drawn(page)
    root = ET.fromstring(svg)
    scale = float(attr(root, "width")) / float(attr(root, "viewBox").split()[2])
    fonts = [float(attr(t, "font-size")) * scale for t in root.iter(f"{SVG}text") if t.get("class") == "order-number"]
    [(_, _, _, _, _, leaders)] = badges_of(svg)
    check_badges(svg, f"{columns * rows} lines")
    assert round(1000 * scale) == long_side
    if long_side < 5715:  # every line holds its number, at 14 pixels
        assert min(fonts) == pytest.approx(14) and leaders == {}
    else:
        assert min(fonts) >= 12


# --- colours, titles, what the numbers show ---

def test_every_label_name_of_a_drawing_has_its_own_colour() -> None:
    names = ["text", "paragraph", "Title", "title", "TextRegion", "Mystery", *(f"kind{k}" for k in range(30))]
    page: dict[str, Any] = {"width": 1000.0, "height": 1000.0, "boxes": [
        {"id": k, "bbox": [10.0 + 25 * k, 10.0, 30.0 + 25 * k, 900.0], "label": name} for k, name in enumerate(names)]}
    root = ET.fromstring(page_svg(page, [("", list(range(len(names))))]))
    strokes = {r.get("data-label"): r.get("stroke") for r in root.iter(f"{SVG}rect") if r.get("class") == "box"}
    assert len(set(strokes.values())) == len(names)
    # the first of the names of a known colour keeps it
    assert (strokes["text"], strokes["Title"]) == (TEXT, TITLE)
    legend = root.find(f"{SVG}g[@class='legend']")
    assert legend is not None
    swatches = [r.get("stroke") for r in legend.iter(f"{SVG}rect")]
    assert [t.text for t in legend.iter(f"{SVG}text") if t.get("class") == "legend-label"] == names
    assert swatches == [strokes[name] for name in names]


@pytest.mark.parametrize(("labels", "label_map", "colours"), [
    (["Sidebar", "Text"], {}, [None, TEXT]),  # unknown: a spare colour, none of the table's
    (["Sidebar", "Text"], {"Sidebar": "picture"}, [PICTURE, TEXT]),  # a role
    (["Sidebar", "Text"], {"Sidebar": "figure"}, [PICTURE, TEXT]),  # a label name the table knows
    (["Sidebar", "Text"], {"Sidebar": quorlex.SemanticLabel.Vision}, [PICTURE, TEXT]),
    (["Sidebar", "Text"], {" SIDEBAR": "HorizontalTitle"}, [TITLE, TEXT]),  # names matched as ordering matches them
    (["Text", "Sidebar"], {"Sidebar": "text"}, [TEXT, None]),  # read as text, but no two names share a colour
])
def test_colours_follow_the_label_map(labels: list[str], label_map: dict[str, Any], colours: list[str | None]) -> None:
    page: dict[str, Any] = {"width": 100.0, "height": 100.0, "boxes": [
        {"id": k, "bbox": [50.0 * k, 0.0, 50.0 * k + 40.0, 40.0], "label": label} for k, label in enumerate(labels)]}
    root = ET.fromstring(page_svg(page, [("", [0, 1])], label_map=label_map))
    strokes = [r.get("stroke") for r in root.iter(f"{SVG}rect") if r.get("class") == "box"]
    for stroke, colour in zip(strokes, colours, strict=True):
        if colour is None:
            assert stroke not in (TEXT, TITLE, PICTURE)
        else:
            assert stroke == colour


def test_draw_colours_boxes_as_label_map_reads_them(tmp_path: Path) -> None:
    source = tmp_path / "page.json"
    source.write_text(json.dumps({"width": 100, "height": 100, "boxes": [
        {"id": 0, "bbox": [0, 0, 40, 40], "label": "Sidebar"}, {"id": 1, "bbox": [50, 0, 90, 40], "label": "Text"}]}))
    out = tmp_path / "page.svg"
    assert main(["draw", str(source), "--label-map", "Sidebar=picture", "-o", str(out)]) == 0
    _, [(_, boxes, _, _)], legend = panels_of(out.read_text())
    assert {k: r.get("stroke") for k, r in boxes.items()} == {"0": PICTURE, "1": TEXT}
    assert legend == ["Sidebar", "Text"]


@pytest.mark.parametrize(("number", "note"), [
    (None, "Numbers: reading positions (1 is read first); arrows lead from each box to the next."),
    ("positions", "Numbers: reading positions (1 is read first); arrows lead from each box to the next."),
    ("ids", "Numbers: box ids; arrows lead from each box to the next in reading order."),
])
def test_number_shows_positions_or_ids_and_the_picture_says_which(tmp_path: Path, number: str | None,
                                                                    note: str) -> None:
    out = tmp_path / "page.svg"
    source = EXAMPLES / "report_page.xml"
    result = subprocess.run([sys.executable, "-m", "quorlex", "draw", str(source), "-o", str(out),
                             *(["--number", number] if number else [])], capture_output=True, text=True, timeout=120)
    assert (result.returncode, result.stderr) == (0, "")
    svg = out.read_text()
    root, [(title, _, numbers, _)], _ = panels_of(svg)
    assert title == "report_page.xml \u00b7 page 1 \u00b7 auto"
    ids = [attr(t, "data-id") for t in numbers]
    assert ids == next(quorlex.order_pages(quorlex.load_pages(source)))
    shown = ids if number == "ids" else [str(k) for k in range(1, len(ids) + 1)]
    assert [t.text for t in numbers] == shown
    assert [t.text for t in root.iter(f"{SVG}text") if t.get("class") == "legend-note"] == [note]
    check_badges(svg, "report_page.xml")


class Terminal(io.StringIO):
    """A stream that says it is a terminal, as the command's stderr is when a person runs it."""

    def isatty(self) -> bool:
        return True


@pytest.mark.parametrize("suffix", ["svg", "png"])
def test_a_long_drawing_shows_its_stages_on_a_terminal_then_clears_them(
        tmp_path: Path, monkeypatch: pytest.MonkeyPatch, suffix: str) -> None:
    # The bar appears once a drawing has taken a second; with no delay, every drawing shows it.
    if suffix == "png":
        pytest.importorskip("cairocffi")
    import quorlex._draw_progress

    monkeypatch.setattr(quorlex._draw_progress, "DELAY", 0.0)
    monkeypatch.setattr(quorlex._draw_progress, "_BATCH", 1)
    page = {"width": 600.0, "height": 800.0, "boxes": [
        {"id": k, "bbox": [20.0 + 280 * (k % 2), 20.0 + 12 * (k // 2), 280.0 + 280 * (k % 2), 30.0 + 12 * (k // 2)]}
        for k in range(120)]}
    source = tmp_path / "page.json"
    source.write_text(json.dumps(page))
    terminal = Terminal()
    monkeypatch.setattr(sys, "stderr", terminal)
    out = tmp_path / f"page.{suffix}"
    assert main(["draw", str(source), "-o", str(out)]) == 0
    shown = terminal.getvalue()
    last = {"svg": "writing SVG", "png": "painting"}[suffix]
    stages = ["drawing boxes", "placing numbers", "drawing numbers", last]
    assert [shown.find(f"{stage}: ") for stage in stages] == sorted(shown.find(f"{stage}: ") for stage in stages)
    assert all(f"{stage}: 100%" in shown or f"{stage}:  99%" in shown for stage in stages[:3]), shown
    assert shown.endswith("\r") or shown.endswith("\x1b[A")  # cleared: nothing left on the line
    # the drawing is the one made without a bar
    plain = tmp_path / f"plain.{suffix}"
    monkeypatch.setattr(sys, "stderr", io.StringIO())
    assert main(["draw", str(source), "-o", str(plain)]) == 0
    assert plain.read_bytes() == out.read_bytes()


ALTO_OVER_A_SCAN = """<?xml version="1.0" encoding="UTF-8"?>
<alto xmlns="http://www.loc.gov/standards/alto/ns-v4#">
<Description><MeasurementUnit>{unit}</MeasurementUnit>
<sourceImageInformation><fileName>scan.png</fileName></sourceImageInformation></Description>
<Layout><Page ID="p1" WIDTH="{width}" HEIGHT="{height}"><PrintSpace>
<Illustration ID="over_black" HPOS="{x1}" VPOS="{y1}" WIDTH="{size}" HEIGHT="{size}"/>
<Illustration ID="over_white" HPOS="{x2}" VPOS="{y2}" WIDTH="{size}" HEIGHT="{size}"/>
</PrintSpace></Page></Layout></alto>
"""


@pytest.mark.parametrize("unit, units_per_pixel", [("pixel", 1), ("mm10", 5), ("inch1200", 6)])
def test_alto_boxes_in_any_unit_lie_over_their_scan(tmp_path: Path, unit: str, units_per_pixel: int) -> None:
    # ALTO states no resolution: the page's WIDTH and HEIGHT in the file's unit against the image's size in
    # pixels is the scale, so the scan stretched over the page puts each box over what it was read from
    image = pytest.importorskip("PIL.Image")
    scan = image.new("RGB", (400, 200), "white")
    scan.paste((0, 0, 0), (200, 0, 400, 100))  # the top right quarter black
    scan.save(tmp_path / "scan.png")
    k = units_per_pixel
    corners = {"over_black": (270 * k, 20 * k), "over_white": (70 * k, 120 * k)}  # the scan's pixels times k
    source = tmp_path / "page.xml"
    source.write_text(ALTO_OVER_A_SCAN.format(unit=unit, width=400 * k, height=200 * k, size=60 * k,
                                              x1=corners["over_black"][0], y1=corners["over_black"][1],
                                              x2=corners["over_white"][0], y2=corners["over_white"][1]),
                      encoding="utf-8")
    out = tmp_path / "page.svg"
    assert main(["draw", str(source), "-o", str(out)]) == 0
    root, [(_, boxes, _, _)], _ = panels_of(out.read_text(encoding="utf-8"))
    [drawn] = [element for element in root.iter(f"{SVG}image") if element.get("id") == "page-image"]
    assert [float(attr(drawn, name)) for name in ("x", "y", "width", "height")] == [0, 0, 400 * k, 200 * k]
    with image.open(io.BytesIO(base64.b64decode(attr(drawn, "href").partition(",")[2]))) as picture:
        grey = picture.convert("L")
    for box_id, shade in (("over_black", 0), ("over_white", 255)):
        rect = boxes[box_id]
        x, y, w, h = (float(attr(rect, name)) for name in ("x", "y", "width", "height"))
        assert (x, y, w, h) == (*corners[box_id], 60 * k, 60 * k)  # boxes stay in the file's unit
        # the box's centre, in the pixels of the image drawn under the page
        column, row = (x + w / 2) * grey.width / (400 * k), (y + h / 2) * grey.height / (200 * k)
        assert grey.getpixel((int(column), int(row))) == shade
