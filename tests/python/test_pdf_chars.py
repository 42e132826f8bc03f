"""Every character of a PDF line, with its spaces, as real producers and PDFium give them.

PDFium reports text in UTF-16 code units, gives fonts without a Unicode
mapping private-use characters, and may give a glyph a box without width.
The line builder keeps every such character. Its word spaces come from
the file, from the word breaks PDFium makes up, or from the gaps between
the boxes: a letter whose box reaches over the space after it (an f)
loses none. Each case is read by the native reader and by its Python
reference (``pdf_lines_reference``), which must agree.
"""

from __future__ import annotations

import os
import shutil
import subprocess
from pathlib import Path

import pypdfium2 as pdfium  # type: ignore[import-untyped, unused-ignore]
import pytest

import pdf_lines_reference as reference
from pdf_files import Page, Text, pdf_bytes, serialised_pdf
from quorlex.formats import pdf


def _lines(path: Path) -> list[list[str]]:
    """The text of each line of each page, read natively, after checking the reference reads the same."""
    pages = []
    with pdfium.PdfDocument(str(path)) as document:
        for index in range(len(document)):
            page = document[index]
            try:
                view = pdf._view(page)
                native = pdf._text_boxes(page, view)
                textpage = page.get_textpage()
                try:
                    assert native == reference.text_boxes(textpage, view)
                finally:
                    textpage.close()
            finally:
                page.close()
            pages.append([box["text"] for box in native[0]])
    return pages


def _program_or_skip(program: str) -> None:
    if shutil.which(program) is None:
        if os.environ.get("CI") == "true":  # the test command installs it
            pytest.fail(f"{program} is not installed")
        pytest.skip(f"{program} is not installed")


def test_characters_beyond_the_basic_plane_private_use_and_presentation_forms(tmp_path: Path) -> None:
    # The /ToUnicode map gives surrogate pairs (U+1D434 MATHEMATICAL ITALIC CAPITAL A,
    # U+1D465 MATHEMATICAL ITALIC SMALL X) and a private-use code point (a font that says
    # nothing of a glyph's meaning), Arabic presentation forms (isolated beh, lam-alef),
    # drawn in visual order, and a code point this Python's Unicode does not assign (U+038B)
    page = Page([Text(72, 700, "Let \U0001D434 = \U0001D465 + 1", 12), Text(72, 680, "icon \uE000 here", 12),
                 Text(72, 660, "\uFE8F \uFEFB", 12), Text(72, 600, "mark \u038B kept", 12)])
    path = tmp_path / "chars.pdf"
    path.write_bytes(pdf_bytes([page]))
    assert _lines(path) == [["Let \U0001D434 = \U0001D465 + 1", "icon \uE000 here", "\u0644\u0627 \u0628",
                             "mark \u038B kept"]]


def _type3_pdf(text: bytes) -> bytes:
    """A page showing ``text`` at 12 points in a Type 3 font that draws only a to f.

    A code without a glyph of the font (the space, g, h) takes no room: PDFium
    gives it a box without width at the pen's place.
    """
    glyph = b"500 0 0 0 400 600 d1 0 0 400 600 re f"
    content = b"BT /T3 12 Tf 72 700 Td (%s) Tj ET" % text
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << /Font << /T3 5 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
        b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 400 600] /FontMatrix [0.001 0 0 0.001 0 0] "
        b"/CharProcs 6 0 R /Encoding << /Type /Encoding /Differences [97 /a /b /c /d /e /f] >> "
        b"/FirstChar 97 /LastChar 102 /Widths [500 500 500 500 500 500] >>",
        b"<< /a 7 0 R /b 7 0 R /c 7 0 R /d 7 0 R /e 7 0 R /f 7 0 R >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(glyph), glyph),
    ]
    return serialised_pdf(objects, root=1)


@pytest.mark.parametrize("shown, text", [
    (b"abc def", "abc def"),  # a space without width is a word break
    (b"abc dgf gh", "abc dgf gh"),  # g and h without width: in their place after d and f
    (b"gab", "gab"),  # without width and first: sized from the glyph after it
])
def test_glyphs_without_width_are_kept_in_their_place(shown: bytes, text: str, tmp_path: Path) -> None:
    path = tmp_path / "type3.pdf"
    path.write_bytes(_type3_pdf(shown))
    assert _lines(path) == [[text]]


def test_a_tight_word_space_after_an_f_is_kept(tmp_path: Path) -> None:
    # Word spaces shrunk to about a sixth of an em (as in a tight justified line):
    # the box of an f reaches over half the space, so the gap left between the
    # boxes is below a word gap; PDFium's word break keeps the space. The ffi
    # ligature of "office" stays one word.
    _program_or_skip("pdflatex")
    (tmp_path / "of.tex").write_text(
        "\\documentclass{article}\\begin{document}\n"
        "\\fontdimen2\\font=0.55\\fontdimen2\\font\\fontdimen3\\font=0pt\\fontdimen4\\font=0pt\n"
        "Part of the text is one of the hardest parts of the work, said the chief of the office.\n"
        "\\end{document}\n")
    subprocess.run(["pdflatex", "-interaction=nonstopmode", "-halt-on-error", "of.tex"], cwd=tmp_path,
                   stdin=subprocess.DEVNULL, capture_output=True, check=True, timeout=120)
    [lines] = _lines(tmp_path / "of.pdf")
    assert lines[0] == "Part of the text is one of the hardest parts of the work, said the chief of the office."


@pytest.mark.parametrize("back, text", [
    (-2.5, "However, fine"),  # the next letter drawn over 90% of the space: a kerning pair across it
    (-0.5, "Howev er, fine"),  # over 18% of it: the space still shows
    (0.0, "Howev er, fine"),
])
def test_a_space_that_the_next_letter_is_drawn_over_is_no_word_break(back: float, text: str, tmp_path: Path) -> None:
    # groff's PostScript (through Ghostscript) kerns "v e" by moving back over a space glyph it drew:
    # PDFium reports the space, the page shows none. Helvetica's space is 2.78 points wide at 10 points.
    path = tmp_path / "kerned.pdf"
    path.write_bytes(pdf_bytes([Page([Text(72, 700, "Howev \ter, fine", 10, tab=back)])]))
    assert _lines(path) == [[text]]


_HTML = """<!DOCTYPE html><html><head><meta charset="utf-8"></head><body style="font-size:16px">
<p style="font-family:'DejaVu Serif'">设集合 𝐴 = {𝑥 ∣ −1 &lt; 𝑥 &lt; 4} 😀</p>
<p dir="rtl" lang="fa" style="font-family:'Noto Naskh Arabic'">در حالت یک نوشتار بزرگ هستید</p>
<p dir="rtl" lang="ar" style="font-family:'Noto Naskh Arabic'">كما يلي الأول</p>
<p dir="rtl" lang="ar" style="font-family:'Noto Naskh Arabic'">أحسب السرعة using PDFium الآن</p>
<p style="font-family:'Noto Naskh Arabic'">The words أحسب السرعة in English</p>
</body></html>
"""


def test_chromium_pages_keep_every_character_and_read_right_to_left_text_in_logical_order(tmp_path: Path) -> None:
    # Chromium draws Arabic and Persian with spaces of no width and letter boxes that
    # stand apart within a word; a left-to-right line holds an Arabic phrase
    _program_or_skip("chromium")
    from quorlex_tools.typeset._render import render

    path = render("chromium", "chars", _HTML, tmp_path)
    [lines] = _lines(path)
    assert lines == ["设集合 𝐴 = {𝑥 ∣ −1 < 𝑥 < 4} 😀", "در حالت یک نوشتار بزرگ هستید", "كما يلي الأول",
                     "أحسب السرعة using PDFium الآن", "The words أحسب السرعة in English"]
