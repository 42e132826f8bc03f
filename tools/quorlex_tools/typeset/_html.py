"""Pages printed by headless Chromium: magazine columns, boxes, tables, right-to-left and vertical pages.

Magazine and right-to-left pages carry a running head and a page number in
CSS ``@page`` margin boxes, which Chromium prints on every page: the head at
the top on the side a line starts from, the number at the bottom centre.
"""

from __future__ import annotations

from html import escape

from ._text import Document

_FONTS = {"latin": "'DejaVu Serif', serif", "arabic": "'Noto Naskh Arabic', 'Noto Sans Arabic', 'DejaVu Sans', sans-serif",
          "hebrew": "'Noto Serif Hebrew', 'Noto Sans Hebrew', 'DejaVu Sans', sans-serif",
          "japanese": "'Noto Serif CJK JP', 'Noto Sans CJK JP', serif",
          "chinese": "'Noto Serif CJK SC', 'Noto Sans CJK SC', serif"}
_LANG = {"latin": "en", "arabic": "ar", "hebrew": "he", "japanese": "ja", "chinese": "zh"}


def _p(doc: Document, kind: str, n: int, tag: str = "p", role: str = "text", group: str | None = None,
       cls: str = "") -> str:
    p = doc.add(kind, n, role=role, group=group)
    attr = f' class="{cls}"' if cls else ""
    return f"<{tag}{attr}>{escape(doc.text(p))}</{tag}>\n"


def make(doc: Document, layout: str) -> str:
    """HTML of one document: ``magazine`` (Latin), ``rtl`` (Arabic or Hebrew) or ``vertical`` (CJK)."""
    rng = doc.rng
    vertical = layout == "vertical"
    cjk = doc.script in ("japanese", "chinese")
    scale = 3 if cjk else 1  # ideographs are words
    columns = rng.choice((2, 3)) if layout == "magazine" else rng.choice((1, 2))
    margin_boxes = ""
    if not vertical:
        head = doc.add("head", 4, role="head")
        # CSS strings: a backslash or quote would need escaping, and the words have neither
        margin_boxes = (f'@top-{"right" if layout == "rtl" else "left"} {{ content: "{doc.text(head)}"; '
                        f"font-family: {_FONTS[doc.script]}; font-size: 8.5pt; font-style: italic; }}\n"
                        f"@bottom-center {{ content: counter(page); font-family: {_FONTS[doc.script]}; "
                        "font-size: 8.5pt; }\n")
    parts = [_p(doc, "body", rng.randint(3, 6) * scale, "h1", "title")]
    if not vertical:
        parts.append(_p(doc, "body", rng.randint(20, 35) * scale, "p", "abstract", cls="lead"))
    flow: list[str] = []
    n_box = 0
    for _section in range(rng.randint(2, 3)):
        flow.append(_p(doc, "body", rng.randint(2, 4) * scale, "h2", "heading"))
        for _ in range(rng.randint(2, 4)):
            what = rng.random()
            if what < 0.15 and not vertical:
                n_box += 1
                group = f"box{n_box}"
                flow.append('<aside class="box">' + _p(doc, "float", 3 * scale, "h3", "box-heading", group)
                            + _p(doc, "float", rng.randint(15, 30) * scale, "p", "box-text", group) + "</aside>\n")
            elif what < 0.25 and not vertical:
                n_box += 1
                flow.append(_p(doc, "float", rng.randint(6, 12) * scale, "blockquote", "pull-quote", f"quote{n_box}"))
            elif what < 0.35 and not vertical:
                n_box += 1
                group = f"table{n_box}"
                # the caption comes first in the markup and is set above the cells: it takes the first marker
                cap = _p(doc, "float", rng.randint(5, 10), "caption", "caption", group)
                rows = []
                for _r in range(rng.randint(2, 4)):
                    cells = "".join(_p(doc, "float", rng.randint(1, 3), "td", "cell", group) for _c in range(3))
                    rows.append(f"<tr>{cells}</tr>")
                flow.append(f"<table>{cap}{''.join(rows)}</table>\n")
            else:
                flow.append(_p(doc, "body", rng.randint(30, 90) * scale))
    direction = ' dir="rtl"' if layout == "rtl" else ""
    mode = "writing-mode: vertical-rl;" if vertical else ""
    size = "A4" if rng.random() < 0.5 else "letter"
    css = f"""@page {{ size: {size}; margin: 18mm;
{margin_boxes}}}
html {{ {mode} }}
body {{ font-family: {_FONTS[doc.script]}; font-size: {10.5 if not cjk else 11}pt; line-height: 1.45; margin: 0;
        -webkit-hyphens: none; hyphens: none; }}
h1 {{ font-size: 20pt; margin: 0 0 0.4em 0; }}
h2 {{ font-size: 13pt; margin: 0.8em 0 0.3em 0; break-after: avoid; }}
h3 {{ font-size: 11pt; margin: 0 0 0.3em 0; }}
.lead {{ font-size: 12pt; font-style: italic; }}
.flow {{ column-count: {columns}; column-gap: 8mm; {'height: 100%;' if vertical else ''} }}
aside.box {{ border: 1pt solid #333; background: #eee; padding: 3mm; margin: 2mm 0; break-inside: avoid; }}
blockquote {{ font-size: 14pt; border-top: 2pt solid #000; border-bottom: 2pt solid #000; margin: 3mm 4mm;
              padding: 2mm 0; break-inside: avoid; }}
table {{ border-collapse: collapse; width: 100%; margin: 2mm 0; break-inside: avoid; font-size: 9pt; }}
td {{ border: 0.5pt solid #555; padding: 1mm; vertical-align: top; }}
p {{ margin: 0 0 0.5em 0; text-align: justify; }}
"""
    if vertical:
        css += ".flow { column-count: 1; }\n"
    return (f'<!DOCTYPE html>\n<html lang="{_LANG[doc.script]}"{direction}>\n<head><meta charset="utf-8">'
            f"<style>{css}</style></head>\n<body>\n{''.join(parts)}<div class=\"flow\">\n{''.join(flow)}</div>\n"
            "</body></html>\n")
