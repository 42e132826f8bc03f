"""Articles typeset by pdflatex: one or two columns, floats, footnotes, running heads."""

from __future__ import annotations

from ._text import Document

_PREAMBLE = r"""\documentclass[%(opts)s]{article}
\usepackage[T1]{fontenc}
\usepackage{mathptmx}
\usepackage{amsmath}
\usepackage[margin=%(margin)s]{geometry}
\hyphenpenalty=10000 \exhyphenpenalty=10000 \tolerance=9999 \emergencystretch=3em
\makeatletter
\def\ps@corpus{\def\@oddhead{\small\itshape %(head)s\hfil}\let\@evenhead\@oddhead
  \def\@oddfoot{\hfil\small\thepage\hfil}\let\@evenfoot\@oddfoot}
\makeatother
\pagestyle{corpus}
\begin{document}
\thispagestyle{corpus}
"""


def _figure(doc: Document, star: bool, caption_words: int, n: int) -> str:
    """A float: a framed panel with a line of text, and a caption."""
    group = f"fig{n}"
    inner = doc.add("float", 4, role="figure-text", group=group)
    cap = doc.add("float", caption_words, role="caption", group=group)
    env = "figure*" if star else "figure"
    width = r"0.9\textwidth" if star else r"0.9\columnwidth"
    return (f"\\begin{{{env}}}[tbp]\n\\centering\n\\fbox{{\\parbox[c][5em][c]{{{width}}}{{\\centering "
            f"{doc.text(inner)}}}}}\n\\caption{{{doc.text(cap)}}}\n\\end{{{env}}}\n")


def make(doc: Document, two_columns: bool) -> str:
    """The LaTeX source of one article; the document's paragraphs in source order."""
    rng = doc.rng
    head = doc.add("head", 4, role="head")
    body: list[str] = []
    title = doc.add("body", rng.randint(4, 7), role="title")
    author = doc.add("body", 3, role="author")
    abstract = doc.add("body", rng.randint(40, 70), role="abstract")
    top = (f"{{\\centering\\LARGE\\bfseries {doc.text(title)}\\par}}\\vspace{{1em}}\n"
           f"{{\\centering\\large {doc.text(author)}\\par}}\\vspace{{1em}}\n"
           f"\\begin{{abstract}}\n{doc.text(abstract)}\n\\end{{abstract}}\n")
    if two_columns:
        body.append(f"\\twocolumn[{{{top}}}]\n")
    else:
        body.append(top)
    n_fig = 0
    for _section in range(rng.randint(2, 4)):
        heading = doc.add("body", rng.randint(2, 4), role="heading")
        body.append(f"\\section*{{{doc.text(heading)}}}\n")
        for _ in range(rng.randint(2, 5)):
            what = rng.random()
            if what < 0.12:
                items = [doc.add("body", rng.randint(8, 25), role="item") for _ in range(rng.randint(2, 4))]
                body.append("\\begin{itemize}\n" + "".join(f"\\item {doc.text(i)}\n" for i in items)
                            + "\\end{itemize}\n")
            elif what < 0.22:
                eq = doc.add("body", 3, role="equation")
                a, b, c = eq.words
                body.append(f"\\begin{{equation*}}\\mathrm{{{eq.marker}}}\\colon\\quad \\mathrm{{{a}}} = "
                            f"\\sum_{{i=1}}^{{n}} \\mathrm{{{b}}}_i + \\frac{{1}}{{\\mathrm{{{c}}}}}\\end{{equation*}}\n")
            elif what < 0.35:
                n_fig += 1
                body.append(_figure(doc, two_columns and rng.random() < 0.5, rng.randint(8, 25), n_fig))
            else:
                p = doc.add("body", rng.randint(40, 120))
                text = doc.text(p)
                if rng.random() < 0.2:
                    note = doc.add("note", rng.randint(8, 20), role="footnote")
                    cut = text.index(" ", len(text) // 2)
                    text = text[:cut] + f"\\footnote{{{doc.text(note)}}}" + text[cut:]
                body.append(text + "\n\n")
    opts = "10pt,twocolumn" if two_columns else "11pt"
    margin = "0.8in" if two_columns else "1.1in"
    return _PREAMBLE % {"opts": opts, "margin": margin, "head": doc.text(head)} + "".join(body) + "\\end{document}\n"
