"""Reading PDF files: text lines, pictures, page size and rotation, direction, errors.

The PDFs are written byte by byte (``pdf_files``) with known positions;
where the reader turns pages, pdfium's own rendering of the page says
where things are as a viewer shows them.
"""

from __future__ import annotations

import json
import math
import os
import subprocess
import sys
import xml.etree.ElementTree as ET
from pathlib import Path
from typing import Any

import numpy as np
import pypdfium2 as pdfium  # type: ignore[import-untyped, unused-ignore]
import pytest

import quorlex
from pdf_files import Column, Image, Page, Text, pdf_bytes, serialised_pdf, write_pdf

DATA = Path(__file__).resolve().parent / "data"
#: tests/python/data/encrypted.pdf: one line, "Secret line", on a 300 x 200 page; user password "quorlex".
ENCRYPTED = DATA / "encrypted.pdf"

# Helvetica advance widths (thousandths of an em) of the characters the first test uses.
_WIDTHS = {" ": 278, ",": 278, ".": 278, "H": 722, "e": 556, "l": 222, "o": 556, "w": 722, "r": 333, "d": 556,
           "a": 556, "i": 222, "n": 556}


def run(*args: object) -> subprocess.CompletedProcess[str]:
    return subprocess.run([sys.executable, "-m", "quorlex", *map(str, args)], capture_output=True, text=True,
                          timeout=120)


def texts(page: dict[str, Any]) -> list[str]:
    return [box["text"] for box in page["boxes"] if box["label"] == "TextLine"]


def box_of(page: dict[str, Any], text: str) -> list[float]:
    return next(box["bbox"] for box in page["boxes"] if box.get("text") == text)


def test_lines_with_their_text_and_boxes_then_pictures(tmp_path: Path) -> None:
    path = write_pdf(tmp_path / "a.pdf", [Page([
        Text(72, 700, "Hello world, a line.", 10),
        Text(72, 688, "Second line", 10),
        Image(72, 400, 200, 150),
    ])])
    [page] = quorlex.load_pages(path)
    assert (page["width"], page["height"], page["source"], page["page"]) == (612.0, 792.0, str(path), 1)
    assert page["direction"] == "ltr"
    assert texts(page) == ["Hello world, a line.", "Second line"]
    assert [box["id"] for box in page["boxes"]] == [0, 1, 2]
    x1, y1, x2, y2 = box_of(page, "Hello world, a line.")
    # The baseline is 92 points below the top; the font box reaches above it and a little below.
    assert x1 == pytest.approx(72, abs=0.01) and 92 - 10 < y1 < 92 - 6 and 92 < y2 < 92 + 4
    assert x2 == pytest.approx(72 + sum(_WIDTHS[ch] for ch in "Hello world, a line.") / 100, abs=0.01)
    assert box_of(page, "Second line")[1] == pytest.approx(y1 + 12, abs=0.01)
    assert page["boxes"][2] == {"id": 2, "bbox": [72.0, 242.0, 272.0, 392.0], "label": "Picture"}


@pytest.mark.parametrize("lines, gap, split", [
    # a column gutter inside each text object, as typesetters write two columns line by line
    (3, 12.0, True),
    (3, 30.0, True),
    # stretched word spaces of a justified line
    (3, 5.0, False),
    # a lone line: a wide space, not a gutter, unless it is wider than any stretched space
    (1, 30.0, False),
    (1, 50.0, True),
    # a gap standing out from the line's word spaces that lines up with the next line's: the
    # cells of a two-row table
    (2, 12.0, True),
])
def test_a_gutter_runs_down_lines(tmp_path: Path, lines: int, gap: float, split: bool) -> None:
    rows = [(f"Left words {k}", f"right words {k}") for k in range(lines)]
    path = write_pdf(tmp_path / "c.pdf", [Page([Text(72, 700 - 12 * k, f"{left}\t{right}", 10, tab=gap)
                                               for k, (left, right) in enumerate(rows)])])
    [page] = quorlex.load_pages(path)
    if split:
        assert texts(page) == [piece for row in rows for piece in row]
        left, right = box_of(page, rows[0][0]), box_of(page, rows[0][1])
        assert right[0] - left[2] == pytest.approx(gap, abs=0.01)
    else:
        assert texts(page) == [f"{left} {right}" for left, right in rows]


def test_two_columns_drawn_in_any_order_make_lines_of_one_column_each(tmp_path: Path) -> None:
    left = [Text(72, 700 - 12 * k, f"left {k} of the column", 10) for k in range(3)]
    right = [Text(320, 700 - 12 * k, f"right {k} of the column", 10) for k in range(3)]
    # Interleaved line by line, then the halves of a line drawn apart.
    pieces = [Text(72, 640, "one line", 10), Text(200, 500, "elsewhere", 10), Text(111.7, 640, "in two pieces", 10)]
    path = write_pdf(tmp_path / "c.pdf", [Page([item for pair in zip(left, right) for item in pair] + pieces)])
    [page] = quorlex.load_pages(path)
    assert texts(page) == [t for k in range(3) for t in (f"left {k} of the column", f"right {k} of the column")] + [
        "one line in two pieces", "elsewhere"]
    assert [box["id"] for box in page["boxes"]] == list(range(8))


def _rendered(path: Path) -> np.ndarray[Any, Any]:
    # The page as pdfium draws it for a viewer, one pixel per point, without smoothing.
    with pdfium.PdfDocument(str(path)) as pdf:
        bitmap = pdf[0].render(scale=1, no_smoothtext=True, no_smoothimage=True, no_smoothpath=True)
        return np.asarray(bitmap.to_numpy())[:, :, 0]


def _stream(dictionary: bytes, content: bytes) -> bytes:
    return b"<< %s /Length %d >>\nstream\n%s\nendstream" % (dictionary, len(content), content)


def test_pictures_inside_forms_stand_where_the_forms_matrices_put_them(tmp_path: Path) -> None:
    # An image drawn in a form (scaled by its /Matrix) drawn in another form, itself placed by the
    # page's cm; and one drawn on the page directly. The reader's boxes are where pdfium draws them.
    image = b"/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8"
    form = b"/Type /XObject /Subtype /Form /BBox [0 0 300 300] /Matrix [%s] /Resources << /XObject << %s >> >>"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << /XObject << /Fm1 5 0 R /Im1 7 0 R >> >> >>",
        _stream(b"", b"q 1 0 0 1 100 200 cm /Fm1 Do Q q 40 0 0 30 400 600 cm /Im1 Do Q"),
        _stream(form % (b"2 0 0 2 0 0", b"/Fm2 6 0 R"), b"/Fm2 Do"),
        _stream(form % (b"1 0 0 1 5 5", b"/Im1 7 0 R"), b"q 50 0 0 40 10 20 cm /Im1 Do Q"),
        _stream(image, b"\x80"),
    ]
    path = tmp_path / "forms.pdf"
    path.write_bytes(serialised_pdf(objects, 1))
    [page] = quorlex.load_pages(path)
    pictures = [box["bbox"] for box in page["boxes"] if box["label"] == "Picture"]
    # (10, 20)-(60, 60) in the inner form, moved by (5, 5), doubled, moved by (100, 200); y turned downward
    assert pictures == [[130.0, 462.0, 230.0, 542.0], [400.0, 162.0, 440.0, 192.0]]
    grey = _rendered(path) == 0x80
    for x1, y1, x2, y2 in pictures:
        assert grey[int(y1):int(y2), int(x1):int(x2)].all()
    assert grey.sum() == sum((x2 - x1) * (y2 - y1) for x1, y1, x2, y2 in pictures)


@pytest.mark.parametrize("rotate", [0, 90, 180, 270])
def test_rotated_pages_come_out_upright_as_a_viewer_shows_them(tmp_path: Path, rotate: int) -> None:
    # The content is drawn turned against the page's rotation, so that a viewer shows it upright.
    turn = math.radians(rotate)
    cos, sin = round(math.cos(turn)), round(math.sin(turn))
    page = Page([Text(300, 400, "Upright words", 12, matrix=(cos, sin, -sin, cos)), Image(100, 50, 200, 100)],
                rotate=rotate, crop=(10, 20, 600, 780))
    path = write_pdf(tmp_path / f"r{rotate}.pdf", [page])
    [read] = quorlex.load_pages(path)
    pixels = _rendered(path)
    assert (read["width"], read["height"]) == (pixels.shape[1], pixels.shape[0])
    assert (read["width"], read["height"]) == ((590, 760) if rotate in (0, 180) else (760, 590))
    # The picture's grey, rows and columns where it fills a run of pixels.
    grey = pixels == 0x80
    rows, cols = np.flatnonzero(grey.sum(axis=1) > 50), np.flatnonzero(grey.sum(axis=0) > 50)
    picture = next(box["bbox"] for box in read["boxes"] if box["label"] == "Picture")
    assert picture == pytest.approx([cols[0], rows[0], cols[-1] + 1, rows[-1] + 1], abs=1)
    # The text reads left to right, and its ink lies within the line's box.
    assert texts(read) == ["Upright words"]
    x1, y1, x2, y2 = box_of(read, "Upright words")
    assert x2 - x1 > 4 * (y2 - y1)
    ink = np.argwhere(pixels < 0x40)
    assert x1 - 1 <= ink[:, 1].min() and ink[:, 1].max() <= x2 + 1
    assert y1 - 1 <= ink[:, 0].min() and ink[:, 0].max() <= y2 + 1


ARABIC = ["مرحبا بالعالم", "عام 2024 جديد", "كتاب في المكتبة"]


def _visual(logical: str) -> str:
    # How a right-to-left line is drawn from left to right: reversed, numbers kept as they are.
    words = logical.split(" ")
    return " ".join(w if w.isdigit() else w[::-1] for w in reversed(words))


def test_right_to_left_pages_are_found_and_read_from_the_right(tmp_path: Path) -> None:
    lines = [Text(300, 700 - 20 * k, _visual(line), 12) for k, line in enumerate(ARABIC)]
    hebrew = [Text(300, 700, _visual("שלום עולם"), 12)]
    # Latin text with one Arabic word stays left to right.
    mixed = [Text(72, 700, "A page of English text", 10), Text(72, 680, _visual("مرحبا"), 10)]
    path = write_pdf(tmp_path / "rtl.pdf", [Page(lines), Page(hebrew), Page(mixed)])
    arabic, hebrew_page, english = quorlex.load_pages(path)
    assert texts(arabic) == ARABIC and arabic["direction"] == "rtl"
    assert texts(hebrew_page) == ["שלום עולם"] and hebrew_page["direction"] == "rtl"
    assert english["direction"] == "ltr"
    # Given explicitly, a direction wins over the one found.
    assert [p["direction"] for p in quorlex.load_pages(path, direction="ltr")] == ["ltr"] * 3


def test_vertical_writing_gives_column_lines_and_ttb(tmp_path: Path) -> None:
    path = write_pdf(tmp_path / "ttb.pdf", [Page([Column(400, 700, "縦書きの文です"), Column(380, 700, "二列目です")])])
    [page] = quorlex.load_pages(path)
    assert page["direction"] == "ttb"
    assert texts(page) == ["縦書きの文です", "二列目です"]
    x1, y1, x2, y2 = box_of(page, "縦書きの文です")
    assert x1 == pytest.approx(400, abs=0.01) and y2 - y1 > 5 * (x2 - x1)
    # seven characters, 14 points apart: six steps plus one character's height
    assert 6 * 14 + 10 < y2 - y1 < 6 * 14 + 16


def test_a_scan_is_its_picture(tmp_path: Path) -> None:
    path = write_pdf(tmp_path / "scan.pdf", [Page([Image(0, 0, 612, 792)])])
    [page] = quorlex.load_pages(path)
    assert page["boxes"] == [{"id": 0, "bbox": [0.0, 0.0, 612.0, 792.0], "label": "Picture"}]
    assert "direction" not in page
    result = run("order", path)
    assert (result.returncode, result.stderr) == (0, "")
    assert json.loads(result.stdout) == {"source": str(path), "page": 1, "order": [0]}


def _numbered_pdf(path: Path, count: int) -> Path:
    return write_pdf(path, [Page([Text(72, 500, f"page {n}", 10), Text(72, 400, "more", 10)])
                            for n in range(1, count + 1)])


def test_pages_are_picked_and_numbered_from_1(tmp_path: Path) -> None:
    path = _numbered_pdf(tmp_path / "doc.pdf", 9)
    picked = list(quorlex.load_pages(path, pages={2, 3, 7, 40}))
    assert [(p["page"], texts(p)[0]) for p in picked] == [(2, "page 2"), (3, "page 3"), (7, "page 7")]
    result = run("order", path, "--pages", "2-3,7,9-")
    assert (result.returncode, result.stderr) == (0, "")
    assert [json.loads(line)["page"] for line in result.stdout.splitlines()] == [2, 3, 7, 9]
    # The same numbers pick the pages of any other file: a line of JSON Lines is a page.
    jsonl = tmp_path / "doc.jsonl"
    jsonl.write_text("".join(json.dumps({**p, "boxes": p["boxes"][:1]}) + "\n" for p in quorlex.load_pages(path)))
    result = run("order", jsonl, "--pages", "3")
    assert [json.loads(line)["page"] for line in result.stdout.splitlines()] == [3]


def _drawn_title_and_boxes(svg: Path) -> tuple[str, int]:
    root = ET.parse(svg).getroot()
    titles = [el.text or "" for el in root.iter() if el.tag.endswith("text") and "\u00b7 page" in (el.text or "")]
    boxes = [el for el in root.iter() if el.tag.endswith("rect") and (el.get("class") or "").startswith("box")]
    return titles[0], len(boxes)


def test_draw_picks_a_page_by_its_number_with_pages_or_page(tmp_path: Path) -> None:
    path = write_pdf(tmp_path / "doc.pdf", [Page([Text(72, 700, "first", 10)]),
                                            Page([Text(72, 700, "second", 10), Image(72, 300, 100, 100)])])
    new, old = tmp_path / "new.svg", tmp_path / "old.svg"
    result = run("draw", path, "--pages", "2", "-o", new)
    assert (result.returncode, result.stderr) == (0, "")
    assert _drawn_title_and_boxes(new) == ("doc.pdf \u00b7 page 2 \u00b7 auto", 2)
    result = run("draw", path, "--page", "2", "-o", old)
    assert (result.returncode, result.stderr) == (0, "")
    assert old.read_bytes() == new.read_bytes()
    result = run("draw", path, "--pages", "3", "-o", new)
    assert (result.returncode, result.stderr) == (2, f"quorlex: {path}: no page 3 (the file has 2)\n")


def test_a_folder_includes_its_pdfs(tmp_path: Path) -> None:
    (tmp_path / "sub").mkdir()
    write_pdf(tmp_path / "b.pdf", [Page([Text(72, 700, "b", 10)])] * 2)
    write_pdf(tmp_path / "sub" / "c.PDF", [Page([Text(72, 700, "c", 10)])])
    (tmp_path / "a.json").write_text(json.dumps({"boxes": [{"bbox": [0, 0, 1, 1]}]}))
    (tmp_path / "notes.txt").write_text("not read")
    result = run("order", tmp_path)
    assert (result.returncode, result.stderr) == (0, "")
    assert [(Path(d["source"]).relative_to(tmp_path).as_posix(), d["page"])
            for d in map(json.loads, result.stdout.splitlines())] == [("a.json", 1), ("b.pdf", 1), ("b.pdf", 2),
                                                                       ("sub/c.PDF", 1)]


@pytest.mark.parametrize("name, content, args, problem", [
    ("empty.pdf", b"", [], "an empty file"),
    ("broken.pdf", b"%PDF-1.7\nthis is not a PDF body\n", [], "not a readable PDF (damaged, or not a PDF)"),
    ("cut.pdf", pdf_bytes([Page([Text(72, 700, "cut short", 10)])])[:200], [],
     "not a readable PDF (damaged, or not a PDF)"),
    ("none.pdf", pdf_bytes([]), [], "a PDF without pages"),
    ("locked.pdf", ENCRYPTED.read_bytes(), [], "encrypted: needs a password (password=, --password)"),
    ("locked.pdf", ENCRYPTED.read_bytes(), ["--password", "guess"], "encrypted: wrong password"),
    # named without the suffix: recognised by its content
    ("scan.bin", b"%PDF-1.4\n%%EOF\n", [], "not a readable PDF (damaged, or not a PDF)"),
])
def test_unreadable_pdfs_are_one_line_and_exit_2(
    tmp_path: Path, name: str, content: bytes, args: list[str], problem: str
) -> None:
    path = tmp_path / name
    path.write_bytes(content)
    for command in (["order", path], ["draw", path, "-o", tmp_path / "x.svg"]):
        result = run(*command, *args)
        assert (result.returncode, result.stdout) == (2, "")
        assert result.stderr == f"quorlex: {path}: {problem}\n"
    with pytest.raises(quorlex.LayoutError) as error:
        list(quorlex.load_pages(path, password=args[1] if args else None))
    assert (error.value.problem, error.value.page) == (problem, None)


def test_encrypted_pdf_opens_with_its_password() -> None:
    [page] = quorlex.load_pages(ENCRYPTED, password="quorlex")
    assert (page["width"], page["height"], texts(page)) == (300.0, 200.0, ["Secret line"])
    result = run("order", ENCRYPTED, "--password", "quorlex")
    assert (result.returncode, json.loads(result.stdout)["order"]) == (0, [0])


def test_direction_found_in_a_pdf_orders_its_columns_unless_one_is_given(tmp_path: Path) -> None:
    # Two columns of Arabic lines (ids 0-7 on the right, 8-15 on the left): read right to left,
    # the right column comes first.
    words = " ".join(ARABIC).split(" ")
    lines = [Text(x, 700 - 14 * k, _visual(" ".join((words * 2)[k:k + 5])), 11) for x in (320, 72) for k in range(8)]
    path = write_pdf(tmp_path / "rtl.pdf", [Page(lines)])
    [page] = quorlex.load_pages(path)
    assert page["direction"] == "rtl" and [box["bbox"][0] > 300 for box in page["boxes"]] == [True] * 8 + [False] * 8
    found = json.loads(run("order", path).stdout)["order"]
    given = json.loads(run("order", path, "--direction", "ltr").stdout)["order"]
    assert found == list(range(16)) and given == list(range(8, 16)) + list(range(8))


def test_without_pypdfium2_only_reading_a_pdf_fails_and_it_says_what_to_install(tmp_path: Path) -> None:
    # A pypdfium2 that cannot be imported stands first on the path of child interpreters.
    blocked = tmp_path / "blocked"
    blocked.mkdir()
    for name in ("pypdfium2", "pypdfium2_raw"):  # the package and the bindings it installs
        (blocked / f"{name}.py").write_text("raise ImportError('no pypdfium2 here')\n")
    pdf = write_pdf(tmp_path / "a.pdf", [Page([Text(72, 700, "A line", 10)])])
    page = tmp_path / "page.json"
    page.write_text(json.dumps({"width": 100, "height": 100, "boxes": [
        {"bbox": [10, 60, 90, 70]}, {"bbox": [10, 10, 90, 20]}]}))
    env = {**os.environ, "PYTHONPATH": os.pathsep.join([str(blocked), os.environ.get("PYTHONPATH", "")])}
    problem = "reading PDF files needs pypdfium2, which cannot be imported (pip install pypdfium2)"

    def child(*args: object) -> subprocess.CompletedProcess[str]:
        return subprocess.run([sys.executable, *map(str, args)], capture_output=True, text=True, timeout=120, env=env)

    script = (
        "import sys, quorlex\n"
        "assert 'pypdfium2' not in sys.modules\n"
        f"print(quorlex.order(list(quorlex.load_pages({str(page)!r}))[0]['boxes']).tolist())\n"
        f"print(quorlex.formats.page_count({str(pdf)!r}))\n"
        "try:\n"
        f"    list(quorlex.load_pages({str(pdf)!r}))\n"
        "except quorlex.LayoutError as error:\n"
        "    print(error.problem)\n"
    )
    result = child("-c", script)
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout.splitlines() == ["[1, 0]", "0", problem]
    ordered = child("-m", "quorlex", "order", page)
    assert (ordered.returncode, json.loads(ordered.stdout)["order"]) == (0, [1, 0])
    for command in (["order", pdf], ["text", pdf]):
        failed = child("-m", "quorlex", *command)
        assert (failed.returncode, failed.stdout, failed.stderr) == (2, "", f"quorlex: {pdf}: {problem}\n")
    # the same interpreter with pypdfium2 reads the file
    assert texts(next(quorlex.load_pages(pdf))) == ["A line"]


@pytest.mark.parametrize("pypdfium2_first", [False, True])
def test_pdfium_is_shared_with_pypdfium2_and_a_document_left_open_survives_the_exit(
        tmp_path: Path, pypdfium2_first: bool) -> None:
    # The reader starts PDFium itself and keeps the document of its last share open; pypdfium2,
    # loaded before or after it (to draw a page), starts PDFium once and shuts it down at exit,
    # before the document kept open is collected. Both read the file, and the process ends cleanly.
    path = write_pdf(tmp_path / "a.pdf", [Page([Text(72, 700, "A line", 10)]), Page([Text(72, 700, "More", 10)])])
    draw = f"import pypdfium2\nd = pypdfium2.PdfDocument({str(path)!r})\nprint(d[1].get_textpage().get_text_range())\n"
    read = (
        "from quorlex.formats import pdf\n"
        f"print([e[1]['boxes'][0]['text'] for _, e in pdf.read_pdf_pages({str(path)!r}, [0, 1])])\n"
    )
    script = draw + read if pypdfium2_first else read + draw
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert (done.returncode, done.stderr) == (0, "")
    assert sorted(done.stdout.splitlines()) == ["More", "['A line', 'More']"]
