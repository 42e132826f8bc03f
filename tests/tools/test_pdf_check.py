"""The real-PDF check: what counts as a lost character, a glued word and a lost page."""

from __future__ import annotations

import os
import shutil
from collections import Counter
from pathlib import Path

import pytest

from quorlex_tools import pdf_check


@pytest.mark.parametrize(
    ("reference", "text", "lost"),
    [
        ("ﬁne ﬂow", "fine flow", {}),  # ligatures are their letters on both sides
        ("\ufefb\ufe8e", "\u0644\u0627\u0627", {}),  # Arabic presentation forms (lam-alef, alef) are base letters
        ("a b\r\n\x02c\t\u202b\ufffe", "abc", {}),  # whitespace, controls, PDFium's line-end hyphen mark
        ("x𝐴y𝐴", "xy𝐴", {"A": 1}),  # outside the BMP, once of twice (NFKC makes math italic plain)
        ("x𝐴y", "xy", {"A": 1}),
        ("aab", "ab", {"a": 1}),  # a multiset, not a set
        ("\u0655 \u0627", "\u0625", {}),  # a mark before its letter (PDFium's right-to-left text) or composed
        ("u\u0308\u0301", "\u01d8", {}),
        ("\u0625", "\u0627", {"\u0655": 1}),  # the mark lost from a composed letter
    ],
)
def test_lost_characters_are_counted_after_normalisation(reference: str, text: str, lost: dict[str, int]) -> None:
    assert pdf_check.counted_chars(reference) - pdf_check.counted_chars(text) == Counter(lost)


@pytest.mark.parametrize(
    ("mine", "theirs", "glued"),
    [
        ("the meeting ofthe association", "the meeting of the association", {"ofthe": 1}),
        ("Associationfor ifHarfBuzz", "Association for if Harf Buzz", {"Associationfor": 1, "ifHarfBuzz": 1}),
        ("ofthe of the", "of the of the", {"ofthe": 1}),  # glued only where the pieces stand next to each other
        ("ofthe", "ofthe of the", {}),  # pdftotext has the word itself as often
        ("ofthe ofthe", "of the", {"ofthe": 1}),  # no more often than pdftotext has the run of words
        ("detecting de-tecting", "de- tecting de- tecting", {}),  # joined at a line-end hyphen
        ("guide—you", "guide— you", {}),  # and after any dash, as quorlex joins lines
        ("作者对初学者", "作者对 初学者", {}),  # lines of Chinese join without a space
        ("可以尽年，“吾生也有涯", "可以尽年，\n“吾生也有涯", {}),  # also past the punctuation at the line's ends
        ("word,next", "word, next", {"word,next": 1}),
        ("sind2. Postanschrift", "sind 2. ∗ Postanschrift", {}),  # note marks may be superscripts
        ("الأول: كمايلي", "الأول :كما يلي", {"كمايلي": 1}),  # punctuation on the other side of a right-to-left word
        ("other words", "of the", {}),
        ("users.\n\n1See", "users. 1 See", {}),  # a line break parts words as a space does
    ],
)
def test_glued_words_are_runs_of_the_other_side(mine: str, theirs: str, glued: dict[str, int]) -> None:
    assert pdf_check.glued_words(pdf_check.words(mine), pdf_check.words(theirs)) == Counter(glued)


@pytest.mark.parametrize(
    ("lines", "joined", "removed"),
    [
        ("The reading or-\nder of a page\n", "The reading order of a page\n", {"or-der": 1}),
        ("a well-\nknown word\n\nnon-\nEnglish, 1990-\n1995\n", "a wellknown word\n\nnon-English, 1990-1995\n",
         {"well-known": 1}),
        ("detec\u2010\nting and one-\nword-\nsplit\n", "detecting and onewordsplit\n",
         {"detec\u2010ting": 1, "one-word-": 1, "word-split": 1}),
        ("", "", {}),
    ],
)
def test_break_hyphens_removed_by_joining_are_counted_apart(lines: str, joined: str, removed: dict[str, int]) -> None:
    assert pdf_check.joined_text(lines) == (joined, Counter(removed))
    # the hyphens are in the lines, so none is lost; the joined text is what `quorlex text` writes
    page = pdf_check.check_page(1, lines.replace("\n", " "), lines.replace("\n", " "), lines)
    assert (page.lost, page.removed) == (Counter(), Counter(removed))


def _pdf(pages: list[str]) -> bytes:
    """A PDF whose pages each show one line of Helvetica text."""
    n = len(pages)
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [%s] /Count %d /MediaBox [0 0 300 200] >>"
               % (b" ".join(b"%d 0 R" % (4 + 2 * k) for k in range(n)), n),
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    for k, line in enumerate(pages):
        content = b"BT /F1 12 Tf 20 100 Td (%s) Tj ET" % line.encode("latin-1")
        objects.append(b"<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>"
                       % (5 + 2 * k))
        objects.append(b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content))
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


needs_pdftotext = pytest.mark.skipif(shutil.which("pdftotext") is None and os.environ.get("CI") != "true",
                                     reason="pdftotext (poppler-utils) is not installed")


@needs_pdftotext
def test_check_finds_what_a_faulty_reader_loses(tmp_path: Path) -> None:
    path = tmp_path / "two.pdf"
    path.write_bytes(_pdf(["Meeting of the Association", "Second page 42"]))

    clean = pdf_check.check_file(path)
    assert (clean.pages_in_file, clean.chars, clean.lost, clean.glued, clean.pages_lost) == (2, 35, 0, 0, [])
    assert clean.clean

    def faulty(p: str) -> tuple[dict[int, str], list[str]]:
        # glues "of the", loses a "4", and never reads page 2's neighbour: page 3 does not exist
        return {1: "Meeting ofthe Association\n", 2: "Second page 2\n"}, []

    found = pdf_check.check_file(path, read=faulty)
    assert [(p.page, p.lost, p.glued) for p in found.pages] == [
        (1, Counter(), Counter({"ofthe": 1})), (2, Counter({"4": 1}), Counter())]
    lines = pdf_check.report_lines(found, limit=0)
    # the glue is sorted by what parts "of" and "the" in the PDF: a space of the file
    assert lines[0] == (f"{path}: 2/2 pages, 35 characters, 1 lost, 1 glued (1 at a word gap), 0 split, "
                        "0 pages lost, 0 break hyphens removed")
    assert lines[1:] == ["  glued by what parts them in the PDF: space in the file 1",
                         "  page 1: glued 'ofthe' (space in the file)", "  page 2: lost '4' U+0034 x1"]
    assert not found.clean

    def loses_a_page(p: str) -> tuple[dict[int, str], list[str]]:
        return {1: "Meeting of the Association\n"}, [f"{p}: page 2: cannot be read"]

    assert pdf_check.check_file(path, read=loses_a_page).pages_lost == [2]


@needs_pdftotext
def test_command_exit_status(tmp_path: Path, capsys: pytest.CaptureFixture[str],
                             monkeypatch: pytest.MonkeyPatch) -> None:
    (tmp_path / "one.pdf").write_bytes(_pdf(["plain words"]))
    assert pdf_check.main([str(tmp_path), "--strict"]) == 0
    assert capsys.readouterr().out.splitlines()[-1].startswith("total: 1/1 files, 1/1 pages, 10 characters, 0 lost")

    (tmp_path / "bad.pdf").write_bytes(b"%PDF-1.4 nothing else")
    assert pdf_check.main([str(tmp_path)]) == 2  # a file that cannot be opened at all
    assert pdf_check.main([str(tmp_path / "none")]) == 2

    (tmp_path / "bad.pdf").unlink()
    monkeypatch.setattr(pdf_check, "quorlex_pages", lambda p: ({}, [f"{p}: cannot be read"]))
    assert pdf_check.main([str(tmp_path)]) == 0  # a page lost is a failure only when asked
    assert pdf_check.main([str(tmp_path), "--strict"]) == 1
    assert "1 pages lost" in capsys.readouterr().out
