"""Real PDFs from real engines, read with nothing lost: the real-PDF check on small typeset documents.

Each document is typeset once per session by the engine named (XeLaTeX
through xdvipdfmx, pdflatex, LibreOffice Writer) and checked with
``quorlex_tools.pdf_check``: every character of PDFium's own text of each
page is in quorlex's text, no word is glued that pdftotext keeps apart, and
no page is lost. Each document holds what once lost text: math letters
beyond the BMP, Arabic and Persian word spaces, a MediaBox inherited from
the page tree, lines of Chinese joined across a break.
"""

from __future__ import annotations

import os
import re
import shutil
import subprocess
from collections.abc import Callable
from pathlib import Path

import pypdfium2 as pdfium  # type: ignore[import-untyped, unused-ignore]
import pytest

import quorlex
from quorlex_tools import pdf_check, pdf_gaps

ARABIC = "الفصل الأول: كما يلي نحسب السرعة في لا شيء من الأمثلة. وهذا \\textenglish{TeX Live} هو النظام."
PERSIAN = ("در حالتی که یک نوشتار بزرگ هستید، این بسته را به کار ببرید. لاتک برای حروف‌چینی متن‌های فارسی است "
           "و کلاس‌های آن را در این راهنما می‌بینید.")
CHINESE = ("作者对初学者的反馈非常重视，本文介绍排版中文文档的基本方法。设集合中的元素都是整数，读者可以按照下面的例子"
           "逐步练习，并且在每一行的末尾不会出现多余的空格。这一段文字足够长，可以分成好几行。")
LATIN = ("The Meeting of the Association for Computing chose if HarfBuzz shapes the text of the page itself. "
         "Each chief of staff spoke of the half of the staff, and a proof of the theorem was brief of the form.")

# Two columns on an A3 page: the right one lies past the width of a letter page.
A3 = r"""\documentclass{article}
\usepackage[a3paper]{geometry}
\begin{document}
\twocolumn
%s
\newpage
The right column of the A3 page holds the rest of the text, far beyond the width of a letter page.
\end{document}
"""

# name: (engine, source); "xetex" sources go through xelatex -no-pdf and xdvipdfmx
SOURCES: dict[str, tuple[str, str]] = {
    "math": ("xetex", r"""\documentclass{article}
\usepackage{unicode-math}
\setmathfont{Latin Modern Math}
\begin{document}
Let the set be $A = \{x \mid -1 < x < 4\}$ and $f(x) = a x^2 + b$ for every real $x$.
\end{document}
"""),
    "arabic": ("xetex", r"""\documentclass{article}
\usepackage{polyglossia}
\setmainlanguage{arabic}
\setotherlanguage{english}
\newfontfamily\arabicfont[Script=Arabic]{Amiri}
\begin{document}
%s
\end{document}
""" % ARABIC),
    "persian": ("xetex", r"""\documentclass{article}
\usepackage{xepersian}
\settextfont{Amiri}
\begin{document}
%s
\end{document}
""" % PERSIAN),
    "chinese": ("xetex", r"""\documentclass{article}
\usepackage{xeCJK}
\setCJKmainfont{Noto Serif CJK SC}
\begin{document}
%s
\end{document}
""" % CHINESE),
    # xdvipdfmx puts the MediaBox on the page tree's root, for every page to inherit
    "a3-inherited": ("xetex", A3 % LATIN),
    # pdflatex writes the MediaBox into every page
    "a3": ("pdflatex", A3 % LATIN),
    "landscape": ("pdflatex", r"""\documentclass{article}
\usepackage[landscape,margin=1in]{geometry}
\begin{document}
\noindent Left words of a landscape page.\hfill Right words at the far edge of the landscape page.
\end{document}
"""),
    # a landscape sheet that the file turns upright again with /Rotate
    "rotated": ("pdflatex", r"""\documentclass{article}
\usepackage[landscape,margin=1in]{geometry}
\pdfpageattr{/Rotate 90}
\begin{document}
\noindent Left words of a turned page.\hfill Right words at the far edge of the turned page.

A page that the file turns by ninety degrees holds these words on several lines of text.
\end{document}
"""),
    # junctions of every kind: a word space, two fonts touching, a subscript
    "junctions": ("pdflatex", r"""\documentclass{article}
\begin{document}
\noindent alpha beta\par
\noindent \textit{gamma}\textbf{delta}\par
\noindent $X_{sub}$ and more\par
\end{document}
"""),
    "writer-rtl": ("soffice", """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls>
 <style:font-face style:name="Noto Naskh Arabic" svg:font-family="'Noto Naskh Arabic'"/>
</office:font-face-decls>
<office:styles>
 <style:style style:name="Standard" style:family="paragraph">
  <style:paragraph-properties style:writing-mode="rl-tb" fo:text-align="start"/>
  <style:text-properties style:font-name-complex="Noto Naskh Arabic" style:font-size-complex="14pt"/>
 </style:style>
</office:styles>
<office:body><office:text>
<text:p text:style-name="Standard">الفصل الأول: كما يلي نحسب السرعة في لا شيء من الأمثلة. وهذا النص مكتوب من اليمين إلى
اليسار في مستند من كاتب، ويستمر على أكثر من سطر واحد حتى نرى كيف تنضم الأسطر.</text:p>
<text:p text:style-name="Standard">%s</text:p>
</office:text></office:body></office:document>
""" % PERSIAN),
}

# the same document justified: LibreOffice stretches Arabic words with a kashida, which its PDF maps to U+000C
SOURCES["writer-justified"] = ("soffice", SOURCES["writer-rtl"][1].replace('fo:text-align="start"',
                                                                            'fo:text-align="justify"'))

# what each engine needs: programs on PATH, TeX packages, fonts
NEEDS: dict[str, tuple[list[str], list[str], list[str]]] = {
    "math": (["xelatex", "xdvipdfmx"], ["unicode-math.sty"], ["Latin Modern Math"]),
    "arabic": (["xelatex", "xdvipdfmx"], ["polyglossia.sty"], ["Amiri"]),
    "persian": (["xelatex", "xdvipdfmx"], ["xepersian.sty"], ["Amiri"]),
    "chinese": (["xelatex", "xdvipdfmx"], ["xeCJK.sty"], ["Noto Serif CJK SC"]),
    "a3-inherited": (["xelatex", "xdvipdfmx"], ["geometry.sty"], []),
    "a3": (["pdflatex"], ["geometry.sty"], []),
    "landscape": (["pdflatex"], ["geometry.sty"], []),
    "rotated": (["pdflatex"], ["geometry.sty"], []),
    "junctions": (["pdflatex"], [], []),
    "writer-rtl": (["soffice"], [], ["Noto Naskh Arabic"]),
    "writer-justified": (["soffice"], [], ["Noto Naskh Arabic"]),
}


def _missing(name: str) -> str | None:
    programs, packages, fonts = NEEDS[name]
    for program in programs + ["pdftotext"]:
        if shutil.which(program) is None:
            return f"{program} is not installed"
    for package in packages:
        if subprocess.run(["kpsewhich", package], capture_output=True).returncode != 0:
            return f"the TeX package {package} is not installed"
    for font in fonts:
        if not subprocess.run(["fc-list", font], capture_output=True, text=True).stdout.strip():
            return f"the font {font} is not installed"
    return None


def _run(cmd: list[str], cwd: Path) -> None:
    result = subprocess.run(cmd, cwd=cwd, capture_output=True, text=True, timeout=300, stdin=subprocess.DEVNULL)
    if result.returncode != 0:  # not an AssertionError: the xfails below expect only the check's own
        pytest.fail(f"{' '.join(cmd)} failed:\n{result.stdout[-2000:]}\n{result.stderr[-2000:]}")


def _typeset(name: str, workdir: Path) -> Path:
    engine, source = SOURCES[name]
    if engine == "soffice":
        (workdir / f"{name}.fodt").write_text(source, encoding="utf-8")
        _run(["soffice", f"-env:UserInstallation={(workdir / 'lo-profile').as_uri()}", "--headless",
              "--convert-to", "pdf", "--outdir", str(workdir), f"{name}.fodt"], workdir)
    else:
        (workdir / f"{name}.tex").write_text(source, encoding="utf-8")
        batch = ["-interaction=nonstopmode", "-halt-on-error"]
        if engine == "xetex":
            _run(["xelatex", "-no-pdf", *batch, f"{name}.tex"], workdir)
            # uncompressed, so that where the page boxes stand can be seen in the bytes
            _run(["xdvipdfmx", "-z", "0", "-o", f"{name}.pdf", f"{name}.xdv"], workdir)
        else:
            _run(["pdflatex", *batch, f"{name}.tex"], workdir)
    pdf = workdir / f"{name}.pdf"
    if not pdf.exists():
        pytest.fail(f"{engine} wrote no {pdf.name}")
    return pdf


@pytest.fixture(scope="session")
def typeset(tmp_path_factory: pytest.TempPathFactory) -> Callable[[str], Path]:
    """The PDF of a document of SOURCES, typeset on first use, or a skip (a failure under CI) without its engine."""
    workdir = tmp_path_factory.mktemp("real-pdfs")
    built: dict[str, Path] = {}

    def get(name: str) -> Path:
        if name not in built:
            missing = _missing(name)
            if missing is not None:
                if os.environ.get("CI") == "true":  # the test command installs every engine
                    pytest.fail(f"{name}: {missing}")
                pytest.skip(f"{name}: {missing}")
            built[name] = _typeset(name, workdir)
        return built[name]

    return get


@pytest.mark.parametrize("name", [
    "math",
    "arabic",
    "persian",
    "chinese",
    "a3-inherited",
    "a3",
    "landscape",
    "rotated",
    "writer-rtl",
])
def test_typeset_pdf_loses_nothing(typeset: Callable[[str], Path], name: str) -> None:
    result = pdf_check.check_file(typeset(name))
    assert result.error is None and result.pages_in_file == 1
    assert result.chars > 50  # the engine typeset the text
    assert (result.lost, result.glued, result.pages_lost) == (0, 0, []), "\n".join(
        pdf_check.report_lines(result, limit=0))


def test_xdvipdfmx_page_inherits_its_media_box(typeset: Callable[[str], Path]) -> None:
    # the fixture above is only a test of inherited boxes while xdvipdfmx writes them so
    data = typeset("a3-inherited").read_bytes()
    pages = re.findall(rb"<<(?:(?!>>).)*?/Type\s*/Pages\b.*?>>", data, re.S)
    page = re.findall(rb"<<(?:(?!>>).)*?/Type\s*/Page\b(?!s).*?>>", data, re.S)
    assert pages and page, "no page tree in the uncompressed file"
    assert any(b"/MediaBox" in p for p in pages) and not any(b"/MediaBox" in p for p in page)


def test_chinese_lines_join_without_a_space(typeset: Callable[[str], Path]) -> None:
    text = quorlex.text(typeset("chinese"))
    assert re.search(r"[\u4e00-\u9fff，。] +[\u4e00-\u9fff，。]", text) is None, text
    assert CHINESE in text.replace("\n", "")


def test_justified_arabic_words_stay_whole(typeset: Callable[[str], Path]) -> None:
    # the kashida stretching a justified word is drawn as a glyph the file maps to a control; it once
    # read as a space inside the word ("الفص ل"). pdftotext reads it so too, so the check against
    # pdftotext's words cannot judge this document: its words are the source's.
    text = quorlex.text(typeset("writer-justified"))
    # (the zero-width non-joiners of the Persian words are no glyphs)
    words = set(re.sub(r"<[^>]*>", " ", SOURCES["writer-justified"][1]).replace("\u200c", "").split())
    assert len(text.split()) > 50
    assert [w for w in text.split() if w not in words] == []


def test_glue_classes_tell_a_word_gap_from_touching_glyphs(typeset: Callable[[str], Path]) -> None:
    # What parts two pieces in the PDF decides whether pdftotext's space between them is right: a word
    # space is a gap; two fonts that touch and a subscript are one word set in pieces.
    document = pdfium.PdfDocument(typeset("junctions"))
    textpage = document[0].get_textpage()
    glyphs = pdf_gaps.page_glyphs(textpage)
    found = pdf_gaps.glue_classes(textpage, glyphs, [("alpha", "beta"), ("gamma", "delta"), ("X", "sub"),
                                                     ("beta", "gamma"), ("no", "where")])
    assert pdf_gaps.at_word_gap(found[0])
    assert found[1].endswith("other font") and not pdf_gaps.at_word_gap(found[1])
    assert "raised" in found[2] and not pdf_gaps.at_word_gap(found[2])
    assert found[3:] == [pdf_gaps.LINE_BREAK, pdf_gaps.NOT_FOUND]
