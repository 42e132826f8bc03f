"""The whole PDF page: its size and origin as PDFium shows it, text off the page, files short of pages.

Where a page is displayed (inherited boxes, crop boxes, rotation) PDFium's
own rendering of it is the truth: the reader's page has the bitmap's size
at one pixel per point, and its lines lie on the ink.
"""

from __future__ import annotations

import json
import math
import subprocess
import sys
from pathlib import Path
from typing import Any

import numpy as np
import pypdfium2 as pdfium  # type: ignore[import-untyped, unused-ignore]
import pytest

import quorlex
from pdf_files import Page, Text, pdf_bytes, tree_pdf_bytes
from quorlex.formats import LayoutError, read_entries

#: A line whose middle is on ink: the stem of its middle "I" (Helvetica's I is a stem across its advance).
STEMS = "I" * 11


def run(*args: object) -> subprocess.CompletedProcess[str]:
    return subprocess.run([sys.executable, "-m", "quorlex", *map(str, args)], capture_output=True, text=True,
                          timeout=120)


def upright(x: float, y: float, text: str, size: float, rotate: int) -> Text:
    # Text drawn turned against the page's rotation, so that a viewer shows it upright.
    turn = math.radians(rotate)
    cos, sin = round(math.cos(turn)), round(math.sin(turn))
    return Text(x, y, text, size, matrix=(cos, sin, -sin, cos))


def _rendered(path: Path) -> tuple[np.ndarray[Any, Any], str]:
    # The page as PDFium draws it for a viewer, one pixel per point, without smoothing; and its text.
    with pdfium.PdfDocument(str(path)) as pdf:
        bitmap = pdf[0].render(scale=1, no_smoothtext=True, no_smoothimage=True, no_smoothpath=True)
        text = pdf[0].get_textpage().get_text_range()
        return np.asarray(bitmap.to_numpy())[:, :, 0], text


def _lines(rotate: int, x: float, y: float, words: str) -> list[Text]:
    # A line of stems and, a line lower as displayed, some words; both upright on the page turned by ``rotate``.
    dx, dy = {0: (0, -60), 90: (60, 0), 270: (-60, 0)}[rotate]
    return [upright(x, y, STEMS, 24, rotate), upright(x + dx, y + dy, words, 12, rotate)]


DISPLAYED = {
    # an A3 sheet of two pages side by side, its media box on the page tree (dvipdfmx): the right half is read
    "inherited media box": (tree_pdf_bytes([Page(_lines(0, 700, 700, "Question nine on the right half"))],
                                           inherited=b"/MediaBox [0 0 1191 842]", page_media=False), (1191, 842)),
    # a crop box within the media box, away from its corner
    "crop box": (pdf_bytes([Page(_lines(0, 150, 450, "Inside the crop box"), crop=(100, 250, 400, 500))]),
                 (300, 250)),
    # both boxes inherited, the origin below and left of (0, 0)
    "inherited boxes around the origin": (tree_pdf_bytes(
        [Page(_lines(0, -200, 400, "Left of the origin"))],
        inherited=b"/MediaBox [-300 -200 400 600] /CropBox [-250 -150 350 550]", page_media=False), (600, 700)),
    # a page turned by the page tree, its media box inherited too
    "inherited rotate 90": (tree_pdf_bytes([Page(_lines(90, 300, 300, "Turned a quarter"))],
                                           inherited=b"/MediaBox [0 0 595 842] /Rotate 90", page_media=False),
                            (842, 595)),
    "rotate 270": (pdf_bytes([Page(_lines(270, 300, 500, "Turned three quarters"), 595, 842, rotate=270)]),
                   (842, 595)),
    "landscape": (pdf_bytes([Page(_lines(0, 650, 400, "Right of a letter page"), 842, 595)]), (842, 595)),
}


@pytest.mark.parametrize("name", DISPLAYED)
def test_the_page_is_the_one_pdfium_renders_and_its_lines_lie_on_the_ink(tmp_path: Path, name: str) -> None:
    data, size = DISPLAYED[name]
    path = tmp_path / "page.pdf"
    path.write_bytes(data)
    [page] = quorlex.load_pages(path)
    pixels, text = _rendered(path)
    assert (page["width"], page["height"]) == size
    assert page["width"] == pytest.approx(pixels.shape[1], abs=1)
    assert page["height"] == pytest.approx(pixels.shape[0], abs=1)
    lines = {box["text"]: box["bbox"] for box in page["boxes"]}
    assert len(lines) == 2 and STEMS in lines and "off_page" not in page
    # Every character PDFium reads on the page is in the lines.
    assert sorted("".join(lines).replace(" ", "")) == sorted("".join(text.split()))
    # Every dark pixel lies in a line's box, and every line's box holds ink.
    ink = pixels < 0x40
    covered = np.zeros_like(ink)
    for x1, y1, x2, y2 in lines.values():
        window = ink[max(int(y1) - 1, 0):int(y2) + 2, max(int(x1) - 1, 0):int(x2) + 2]
        assert window.sum() > 20
        covered[max(int(y1) - 1, 0):int(y2) + 2, max(int(x1) - 1, 0):int(x2) + 2] = True
    assert not (ink & ~covered).any()
    # The middle of the line of stems, turned upright wherever the page turns, is on a stem.
    x1, y1, x2, y2 = lines[STEMS]
    assert x2 - x1 > 2 * (y2 - y1)
    cx, cy = int((x1 + x2) / 2), int((y1 + y2) / 2)
    assert ink[cy - 1:cy + 2, cx - 1:cx + 2].any()


def test_a_crop_box_outside_the_media_box_shows_the_media_box(tmp_path: Path) -> None:
    # PDFium shows nothing of such a page; its media box is what the page has
    path = tmp_path / "crop.pdf"
    path.write_bytes(pdf_bytes([Page([Text(72, 700, "Still read")], crop=(700, 900, 800, 1000))]))
    [page] = quorlex.load_pages(path)
    assert (page["width"], page["height"], [box["text"] for box in page["boxes"]]) == (612, 792, ["Still read"])


def test_text_off_the_page_is_kept_beyond_its_edges_and_said(tmp_path: Path) -> None:
    path = tmp_path / "off.pdf"
    path.write_bytes(pdf_bytes([
        Page([
            Text(72, 700, "On the page"),
            Text(560, 600, "Across the right edge", 12),
            Text(72, 820, "Above the top"),
            # its glyphs' loose boxes reach a little above the top: on the page all the same
            Text(72, 785, "Against the top"),
        ]),
        Page([Text(72, 700, "All on the second page")]),
    ]))
    first, second = quorlex.load_pages(path)
    lines = {box["text"]: box["bbox"] for box in first["boxes"]}
    assert set(lines) == {"On the page", "Across the right edge", "Above the top", "Against the top"}
    assert first["off_page"] == 2 and "off_page" not in second
    x1, _, x2, _ = lines["Across the right edge"]
    assert x1 == pytest.approx(560, abs=0.01) and x2 > 612 + 60
    assert lines["Above the top"][3] < 0
    assert lines["Against the top"][1] == 0  # cut at the top
    for bbox in (lines["On the page"], lines["Against the top"]):
        assert 0 <= bbox[0] < bbox[2] <= 612 and 0 <= bbox[1] < bbox[3] <= 792

    done = run("text", path)
    assert done.returncode == 0
    assert all(text in done.stdout for text in lines) and "All on the second page" in done.stdout
    assert done.stderr == f"quorlex: {path}: page 1: text off the page in 2 lines, kept (boxes past the page's edges)\n"
    # each page's own count in its JSON line, the one note on stderr all the same
    records = run("text", path, "--format", "jsonl")
    assert [json.loads(line).get("off_page") for line in records.stdout.splitlines()] == [2, None]
    assert records.stderr == done.stderr


@pytest.mark.parametrize("x", [590, 593, 595, 597])
def test_a_word_across_the_edge_stays_whole(tmp_path: Path, x: float) -> None:
    # The page's edge falls inside one of the m's (10 points wide at 12 points) or between two: the one
    # whose middle is on the page is cut to it only where no character beside it reaches past, or the
    # cut would open a gap as wide as a word space before the letters off the page.
    path = tmp_path / "edge.pdf"
    # "mm" ends in an m whose middle is on the page: cut to the page, it is no text off the page
    path.write_bytes(pdf_bytes([Page([Text(x, 600, "mmmmmm wide", 12), Text(595, 500, "mm", 12)])]))
    [page] = quorlex.load_pages(path)
    lines = {box["text"]: box["bbox"] for box in page["boxes"]}
    assert set(lines) == {"mmmmmm wide", "mm"} and page["off_page"] == 1
    assert lines["mmmmmm wide"][0] == pytest.approx(x, abs=0.01) and lines["mmmmmm wide"][2] > 612 + 60
    assert lines["mm"][2] == 612


@pytest.mark.parametrize("pages, kw, read, problems", [
    # a one-page file claiming a million: one line for the rest, read in a moment
    (1, {"count": 1_000_000}, ["page 0"], [(1, "999,999 of 1,000,000 pages cannot be read (damaged), "
                                              "from this one to the last")]),
    (1, {"count": 3}, ["page 0"], [(1, "2 of 3 pages cannot be read (damaged), from this one to the last")]),
    # damage in the middle: each bad page said, the pages after it read, however long the run
    (3, {"damaged": (1, 1)}, ["page 0", "page 1", "page 2"], [(1, "the page cannot be read (damaged)")]),
    (3, {"damaged": (1, 200)}, ["page 0", "page 1", "page 2"],
     [(k, "the page cannot be read (damaged)") for k in range(1, 201)]),
], ids=["claims a million", "claims three", "one bad kid", "200 bad kids"])
def test_pages_that_cannot_be_loaded(tmp_path: Path, pages: int, kw: dict[str, Any], read: list[str],
                                     problems: list[tuple[int, str]]) -> None:
    path = tmp_path / "short.pdf"
    path.write_bytes(tree_pdf_bytes([Page([Text(72, 700, f"page {k}")]) for k in range(pages)], **kw))
    entries = list(read_entries(path))
    assert [box["text"] for entry in entries if not isinstance(entry, LayoutError) for box in entry[1]["boxes"]] == read
    assert [(e.page, e.problem) for e in entries if isinstance(e, LayoutError)] == problems
    if "count" in kw:
        # the same one line on the command line, with the pages picked as an open range too
        for picked in ((), ("--pages", "1-")):
            done = run("text", path, *picked)
            assert (done.returncode, done.stdout) == (2, "page 0\n")
            assert done.stderr == f"quorlex: {path}: {problems[0][1]} (page 2)\n"
