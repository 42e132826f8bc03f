"""A real OCR engine: pages of the typeset corpus rendered, read by Tesseract 5, read back and ordered.

Each page is typeset, rendered at 200 dpi (pypdfium2) and read by
``tesseract IMAGE BASE hocr alto`` once per session (a few seconds a page).
The words of a typeset document name the true blocks they stand in, so the
order of what Tesseract found can be scored against the truth
(``quorlex_tools.ocr``): quorlex's order of Tesseract's blocks and lines
must read at least as well as Tesseract's own.
"""

import base64
import io
import os
import re
import shutil
import subprocess
import sys
from collections.abc import Callable
from pathlib import Path
from typing import Any

import numpy as np
import pytest

import quorlex
from quorlex.formats import LayoutError, read_entries
from quorlex.formats.hocr import read_hocr, with_order
from quorlex_tools import ocr, typeset
from quorlex_tools.typeset._text import tokens

# (family, seed, page index): a two-column article page (title and abstract across both columns,
# floats, footnotes) and a word processor's page (a section in columns, a text frame, footnotes)
PAGES = [("latex-twocol", 1_000_003, 0), ("writer", 1_000_000, 0)]


def _needed(program: str) -> None:
    if shutil.which(program) is None:
        if os.environ.get("CI") == "true":  # the test command installs it
            pytest.fail(f"{program} is not installed")
        pytest.skip(f"{program} is not installed")


class Read:
    """One page as typeset (its truth) and as Tesseract read it (its hOCR and ALTO files)."""

    def __init__(self, truth: dict[str, Any], files: dict[str, Path]) -> None:
        self.truth = truth
        self.hocr = files["hocr"]
        self.alto = files["alto"]


@pytest.fixture(scope="module")
def read_page(tmp_path_factory: pytest.TempPathFactory) -> Callable[[str, int, int], Read]:
    """The page, typeset and OCRed on first use."""
    done: dict[tuple[str, int, int], Read] = {}

    def read(family: str, seed: int, index: int) -> Read:
        if (family, seed, index) not in done:
            _needed("tesseract")
            _needed(typeset._render.PROGRAMS[typeset.ENGINES[family]])
            workdir = tmp_path_factory.mktemp(family)
            built = typeset.build(family, seed, workdir)
            files = ocr.ocr_page(built.pdf, index, workdir, ocr.MODELS[built.document.script], ("hocr", "alto"))
            done[family, seed, index] = Read(built.pages[index], files)
        return done[family, seed, index]

    return read


def _page(path: Path, level: str) -> dict[str, Any]:
    [entry] = list(read_hocr(path, level))
    assert not isinstance(entry, LayoutError), str(entry)
    return entry[1]


def _order(page: dict[str, Any]) -> list[int]:
    # quorlex's order of the page's boxes, hOCR's classes read by their roles where the label table has none.
    return [int(i) for i in quorlex.order(page["boxes"], page=(page["width"], page["height"]),
                                          label_map=ocr.label_map(), unknown_labels="text")]


def _scores(page: dict[str, Any], truth: dict[str, Any]) -> tuple[tuple[float, float], tuple[float, float]]:
    # (tau, BLEU-4) of the file's order and of quorlex's, over the true blocks the boxes' words name.
    texts = [str(box.get("text", "")) for box in page["boxes"]]
    tesseract = ocr.order_scores(texts, truth)
    quorlex_ = ocr.order_scores([texts[i] for i in _order(page)], truth)
    return tesseract[:2], quorlex_[:2]


@pytest.mark.parametrize("family, seed, index", PAGES)
def test_tesseract_hocr_is_read_whole_at_every_level(read_page: Callable[[str, int, int], Read], family: str,
                                                     seed: int, index: int) -> None:
    page = read_page(family, seed, index)
    [entry] = list(read_entries(page.hocr))  # found as hOCR by its suffix
    assert not isinstance(entry, LayoutError)
    blocks = entry[1]
    assert blocks["boxes"] and all(box["id"].startswith(("block_", "par_")) for box in blocks["boxes"])
    # the same words at every level, in the same order
    words = [tokens(str(box.get("text", ""))) for box in _page(page.hocr, "word")["boxes"]]
    for level in ("region", "line"):
        assert [t for box in _page(page.hocr, level)["boxes"] for t in tokens(str(box.get("text", "")))] == \
            [t for word in words for t in word], level
    # Tesseract's words name most true blocks of the page (it misses a few words: a short running head)
    found = ocr.order_scores([str(box.get("text", "")) for box in blocks["boxes"]], page.truth)[2]
    assert found >= 0.8 * typeset.block_runs("", page.truth)[1]


@pytest.mark.parametrize("family, seed, index", PAGES)
@pytest.mark.parametrize("level", ["region", "line"])
def test_quorlex_orders_tesseract_boxes_at_least_as_well_as_tesseract(
        read_page: Callable[[str, int, int], Read], family: str, seed: int, index: int, level: str,
        tmp_path: Path) -> None:
    page = read_page(family, seed, index)
    boxes = _page(page.hocr, level)
    (tesseract_tau, tesseract_bleu), (tau, bleu) = _scores(boxes, page.truth)
    # Not all the way to 1: OCR does not tell a footnote from body text, so both read the notes at the
    # foot of a column there, where the truth reads them after the whole page's text.
    assert tau >= tesseract_tau and bleu >= tesseract_bleu and tau >= 0.8
    # an order of its own, from the geometry: the same whatever order the file gives the boxes in
    texts = [box.get("text") for box in boxes["boxes"]]
    reversed_page = dict(boxes, boxes=boxes["boxes"][::-1])
    assert [texts[::-1][i] for i in _order(reversed_page)] == [texts[i] for i in _order(boxes)]
    # the order written into the file reads back as it was given
    wanted = [boxes["boxes"][i]["id"] for i in _order(boxes)]
    written = tmp_path / "ordered.hocr"
    written.write_bytes(with_order(page.hocr.read_bytes(), [wanted]))
    read_back = _page(written, level)
    if level == "region":  # Tesseract's blocks are children of the page: any order can be written
        assert [box["id"] for box in read_back["boxes"]] == wanted
    # lines move within their paragraphs (and those after their first line): the same boxes, which
    # quorlex orders as before
    assert sorted(map(str, read_back["boxes"])) == sorted(map(str, boxes["boxes"]))
    assert [read_back["boxes"][i]["id"] for i in _order(read_back)] == wanted


# Pages whose lines, ordered freely, read worse than Tesseract's own order, and as well as its blocks
# within them: a two-column page where a gap between paragraphs runs across both columns at the same
# height; a word processor's page of three columns, where Tesseract classes the middle one's lines
# ocr_header (a block across its columns) and gives that column's last line blocks of its own.
IN_BLOCKS = [("latex-twocol", 1_000_007, 0), ("writer", 1_000_001, 1)]


@pytest.mark.parametrize("family, seed, index", IN_BLOCKS)
def test_tesseract_lines_within_its_blocks_read_as_its_blocks(read_page: Callable[[str, int, int], Read],
                                                               family: str, seed: int, index: int) -> None:
    page = read_page(family, seed, index)
    [lines] = quorlex.load_pages(page.hocr, level="line", within_regions=True)
    [ids] = quorlex.order_pages([lines])  # as `quorlex order FILE --level line --within-regions`
    text = {box["id"]: str(box.get("text", "")) for box in lines["boxes"]}
    in_blocks = ocr.order_scores([text[i] for i in ids], page.truth)[:2]
    tesseract, by_blocks = _scores(_page(page.hocr, "region"), page.truth)
    assert in_blocks == by_blocks
    assert in_blocks[0] >= tesseract[0] and in_blocks[1] >= tesseract[1]


@pytest.mark.parametrize("family, seed, index", PAGES)
def test_tesseract_alto_reads_as_its_hocr(read_page: Callable[[str, int, int], Read], family: str, seed: int,
                                          index: int) -> None:
    alto = pytest.importorskip("quorlex.formats.alto")
    page = read_page(family, seed, index)
    for level in ("region", "line"):
        [entry] = list(alto.read_alto(str(page.alto), level))
        assert not isinstance(entry, LayoutError), str(entry)
        boxes = entry[1]
        hocr_words = [t for box in _page(page.hocr, level)["boxes"] for t in tokens(str(box.get("text", "")))]
        assert [t for box in boxes["boxes"] for t in tokens(str(box.get("text", "")))] == hocr_words
        (tesseract_tau, tesseract_bleu), (tau, bleu) = _scores(boxes, page.truth)
        assert tau >= tesseract_tau and bleu >= tesseract_bleu and tau >= 0.8, level


@pytest.mark.parametrize("family, seed, index", PAGES)
def test_tesseract_hocr_reads_as_the_same_document_read_as_html(
        read_page: Callable[[str, int, int], Read], tmp_path: Path, family: str, seed: int, index: int) -> None:
    # Tesseract's pages are read from their markup, without an element tree; html.parser and the tree
    # (the same document without its XML declaration, so not read as XML) give the same pages.
    page = read_page(family, seed, index)
    xhtml = page.hocr.read_text(encoding="utf-8")
    assert xhtml.startswith("<?xml")
    as_html = tmp_path / "page.html"
    as_html.write_text(xhtml.split("?>", 1)[1].replace("<head>", "<head><meta charset='utf-8'>", 1),
                       encoding="utf-8")
    for level in ("region", "line", "word"):
        assert list(read_hocr(page.hocr, level)) == list(read_hocr(as_html, level)), level


def _drawn_scan(svg: str) -> Any:
    # the image under a drawing's boxes, decoded to grey; None when it has none
    from PIL import Image

    found = re.search(r'href="data:image/png;base64,([^"]+)"', svg)
    return None if found is None else Image.open(io.BytesIO(base64.b64decode(found.group(1)))).convert("L")


@pytest.mark.parametrize("kind", ["hocr", "alto"])
def test_ocr_pages_are_drawn_over_the_image_they_name(read_page: Callable[[str, int, int], Read], tmp_path: Path,
                                                      kind: str) -> None:
    # Tesseract names the image it read (hOCR's image property, ALTO's fileName): the drawing is made on
    # it, found where it was named or beside the file; missing, the drawing is made on white
    image = pytest.importorskip("PIL.Image")
    page = read_page(*PAGES[0])
    layout = page.hocr if kind == "hocr" else page.alto
    scan = layout.with_suffix(".ppm")

    def draw(path: Path, *options: str) -> tuple[str, Any]:
        out = tmp_path / f"{path.stem}{len(options)}.svg"
        done = subprocess.run([sys.executable, "-m", "quorlex", "draw", str(path), "-o", str(out), *options],
                              capture_output=True, text=True, timeout=120)
        assert done.returncode == 0, done.stderr
        return done.stderr, _drawn_scan(out.read_text(encoding="utf-8"))

    told, drawn = draw(layout)
    assert told == "" and drawn is not None
    with image.open(scan) as original:
        assert drawn.size[0] / drawn.size[1] == pytest.approx(original.size[0] / original.size[1], rel=0.01)
        expected = original.convert("L").resize(drawn.size)
    # the scan itself, scaled to the drawing: the dark ink of its text where the scan has it
    difference = np.abs(np.asarray(drawn, dtype=np.int16) - np.asarray(expected, dtype=np.int16))
    assert np.asarray(drawn).min() < 100 and difference.mean() < 8
    assert draw(layout, "--no-background") == ("", None)
    # moved away with its image: found beside the file by its name; the image gone, drawn on white
    moved = tmp_path / "moved"
    (moved / "elsewhere").mkdir(parents=True)
    shutil.copy(layout, moved / layout.name)
    shutil.copy(layout, moved / "elsewhere" / layout.name)
    shutil.move(scan, moved / scan.name)
    try:
        assert draw(moved / layout.name)[1] is not None
        assert draw(moved / "elsewhere" / layout.name) == ("", None)
    finally:
        shutil.move(moved / scan.name, scan)
