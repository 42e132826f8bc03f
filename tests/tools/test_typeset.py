"""Documents typeset by the real engines, read back from PDF, against the order of their source."""

from __future__ import annotations

import os
from pathlib import Path

import pytest

from quorlex_tools import typeset
from quorlex_tools.scoring import text_scores


def _engine_or_skip(engine: str) -> None:
    if not typeset.available(engine):
        if os.environ.get("CI") == "true":  # the test command installs every engine
            pytest.fail(f"{typeset._render.PROGRAMS[engine]} is not installed")
        pytest.skip(f"{engine} is not installed")


# one small document per engine and source format, each a page or two: two columns or right-to-left where the
# engine has them, footnotes in both of Writer's formats
CASES = [("latex-twocol", 1_000_000), ("html-rtl", 1_000_000), ("writer", 1_000_006), ("writer-docx", 1_000_004)]


@pytest.mark.parametrize(("family", "seed"), CASES)
def test_typeset_document_reads_back_in_source_order(family: str, seed: int, tmp_path: Path) -> None:
    _engine_or_skip(typeset.ENGINES[family])
    stats = typeset.Stats()
    built = typeset.build(family, seed, tmp_path, stats)

    assert built.pdf.exists() and built.pages
    assert stats.missing == [] and stats.mixed == 0
    first_read: list[str] = []  # body paragraphs in the order the truth reads them, page after page
    for number, page in enumerate(built.pages, start=1):
        boxes = sorted(page["boxes"], key=lambda b: b["order"])
        assert [b["order"] for b in boxes] == list(range(len(boxes)))
        # every page printed its running head and its number, and they were found
        assert boxes[0]["kind"] == "head" and boxes[-1]["kind"] == "foot"
        assert typeset._text.tokens(boxes[-1]["text"])[-1] == str(number)
        blocks = [b["block"] for b in boxes]
        assert blocks == sorted(blocks) and set(blocks) == set(range(max(blocks) + 1))
        for b in boxes:
            if b["kind"] == "body" and b["paragraph"] not in first_read:
                first_read.append(b["paragraph"])
            if b["paragraph"]:  # the box's own text holds words of the paragraph it is given to
                para = built.document.paragraphs[int(b["paragraph"][1:])]
                assert {t.lower() for t in typeset._text.tokens(b["text"])} & {w.lower() for w in para.words + [para.marker]} | {para.marker[1:]}
    body = [p.marker for p in built.document.paragraphs if p.kind == "body"]
    assert first_read == body


def test_latex_two_columns_read_left_column_then_right() -> None:
    """Where each marker stands in the PDF (column, then height) gives the truth's order of the body."""
    _engine_or_skip("latex")
    import tempfile

    with tempfile.TemporaryDirectory() as tmp:
        built = typeset.build("latex-twocol", 1_000_002, Path(tmp))
    for page in built.pages:
        middle = page["width"] / 2
        starts = [b for b in page["boxes"] if b["kind"] == "body" and b["text"].startswith(b["paragraph"] or "-")]
        by_truth = [b["paragraph"] for b in sorted(starts, key=lambda b: b["order"])]
        by_place = [b["paragraph"] for b in sorted(starts, key=lambda b: (b["bbox"][0] > middle, b["bbox"][1]))]
        assert by_truth == by_place


@pytest.mark.parametrize(("runs", "n", "expected"), [
    ([0, 1, 2, 3], 4, (1.0, 1.0, 1.0)),
    ([3, 2, 1, 0], 4, (-1.0, 0.0, 1.0)),
    ([0, 1, 2], 4, (0.0, 0.75 ** 0 * 2.718281828459045 ** (1 - 4 / 3), 0.75)),  # the last block lost
    ([0, 1, 0, 2], 3, (1 / 3, 0.0, 2 / 3)),  # the first block split around the second
    ([], 2, (-1.0, 0.0, 0.0)),
])
def test_text_scores(runs: list[int], n: int, expected: tuple[float, float, float]) -> None:
    assert text_scores(runs, n) == pytest.approx(expected)


def test_block_runs_name_blocks_by_words_no_other_block_holds() -> None:
    # a footnote mark and the page number are both "1": that number names no block, and the
    # page number block, with no other word, is not counted
    page = {"boxes": [{"text": "Q0001 Bodo kazu1", "block": 0}, {"text": "more of it", "block": 0},
                      {"text": "1 Q0002 Lesu", "block": 1}, {"text": "1", "block": 2}]}
    assert typeset.block_runs("1 Q0002 Lesu\nQ0001 Bodo kazu1 more\n1", page) == ([1, 0], 2)
    assert typeset.block_runs("Q0001 of uvaM", {"boxes": [{"text": "Q0001 of Mavu", "block": 0}]}, rtl=True) == ([0], 1)
