"""Documents laid out by LibreOffice Writer from flat ODF text (.fodt): headers, footers, sections with columns, frames, footnotes."""

from __future__ import annotations

from html import escape

from ._text import Document

_HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls>
 <style:font-face style:name="DejaVu Serif" svg:font-family="'DejaVu Serif'"/>
</office:font-face-decls>
<office:styles>
 <style:default-style style:family="paragraph">
  <style:paragraph-properties fo:hyphenation-ladder-count="no-limit"/>
  <style:text-properties style:font-name="DejaVu Serif" fo:font-size="10pt" fo:hyphenate="false"/>
 </style:default-style>
 <style:style style:name="Standard" style:family="paragraph">
  <style:paragraph-properties fo:margin-bottom="0.15cm" fo:text-align="justify"/>
 </style:style>
 <style:style style:name="Title" style:family="paragraph">
  <style:paragraph-properties fo:margin-bottom="0.4cm" fo:text-align="center"/>
  <style:text-properties fo:font-size="20pt" fo:font-weight="bold"/>
 </style:style>
 <style:style style:name="Heading" style:family="paragraph">
  <style:paragraph-properties fo:margin-top="0.3cm" fo:margin-bottom="0.15cm" fo:keep-with-next="always"/>
  <style:text-properties fo:font-size="13pt" fo:font-weight="bold"/>
 </style:style>
 <style:style style:name="Footnote" style:family="paragraph">
  <style:text-properties fo:font-size="8pt"/>
 </style:style>
 <style:style style:name="Furniture" style:family="paragraph">
  <style:text-properties fo:font-size="8pt" fo:font-style="italic"/>
 </style:style>
</office:styles>
<office:automatic-styles>
 <style:style style:name="Cols" style:family="section">
  <style:section-properties><style:columns fo:column-count="%(cols)d" fo:column-gap="0.6cm"/></style:section-properties>
 </style:style>
 <style:style style:name="Frame" style:family="graphic">
  <style:graphic-properties style:wrap="parallel" style:horizontal-pos="%(hpos)s" style:horizontal-rel="paragraph"
   style:vertical-pos="top" style:vertical-rel="paragraph" fo:border="0.06pt solid #000000"
   fo:padding="0.15cm" fo:margin-left="0.6cm" fo:margin-right="0.6cm" fo:background-color="#eeeeee"/>
 </style:style>
 <style:page-layout style:name="PL">
  <style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm" fo:margin-top="1.5cm"
   fo:margin-bottom="1.5cm" fo:margin-left="2cm" fo:margin-right="2cm"/>
  <style:header-style><style:header-footer-properties fo:min-height="0.6cm" fo:margin-bottom="0.3cm"/></style:header-style>
  <style:footer-style><style:header-footer-properties fo:min-height="0.6cm" fo:margin-top="0.3cm"/></style:footer-style>
 </style:page-layout>
</office:automatic-styles>
<office:master-styles>
 <style:master-page style:name="Standard" style:page-layout-name="PL">
  <style:header><text:p text:style-name="Furniture">%(head)s</text:p></style:header>
  <style:footer><text:p text:style-name="Furniture">%(foot)s <text:page-number text:select-page="current"/></text:p></style:footer>
 </style:master-page>
</office:master-styles>
<office:body><office:text>
"""


def make(doc: Document) -> str:
    """The flat ODF text of one document."""
    rng = doc.rng
    head = doc.add("head", 4, role="head")
    foot = doc.add("foot", 2, role="foot")
    out = []
    title = doc.add("body", rng.randint(3, 6), role="title")
    out.append(f'<text:p text:style-name="Title">{escape(doc.text(title))}</text:p>\n')
    lead = doc.add("body", rng.randint(30, 50), role="abstract")
    out.append(f'<text:p text:style-name="Standard">{escape(doc.text(lead))}</text:p>\n')
    out.append('<text:section text:style-name="Cols" text:name="Body">\n')
    n_frame = 0
    n_note = 0
    for _section in range(rng.randint(2, 4)):
        h = doc.add("body", rng.randint(2, 4), role="heading")
        out.append(f'<text:p text:style-name="Heading">{escape(doc.text(h))}</text:p>\n')
        for _ in range(rng.randint(2, 4)):
            p = doc.add("body", rng.randint(40, 110))
            frame = ""
            if rng.random() < 0.25:
                n_frame += 1
                f = doc.add("float", rng.randint(12, 25), role="frame-text", group=f"frame{n_frame}")
                frame = (f'<draw:frame draw:style-name="Frame" draw:name="F{n_frame}" text:anchor-type="paragraph" '
                         f'svg:width="5cm"><draw:text-box fo:min-height="1cm"><text:p text:style-name="Standard">'
                         f"{escape(doc.text(f))}</text:p></draw:text-box></draw:frame>")
            text = escape(doc.text(p))
            if rng.random() < 0.2:
                # a footnote called from the middle of the paragraph; Writer sets it at the foot of the page
                n_note += 1
                note = doc.add("note", rng.randint(8, 20), role="footnote")
                cut = text.index(" ", len(text) // 2)
                text = (f'{text[:cut]}<text:note text:id="ftn{n_note}" text:note-class="footnote">'
                        f"<text:note-citation>{n_note}</text:note-citation><text:note-body>"
                        f'<text:p text:style-name="Footnote">{escape(doc.text(note))}</text:p>'
                        f"</text:note-body></text:note>{text[cut:]}")
            out.append(f'<text:p text:style-name="Standard">{frame}{text}</text:p>\n')
    out.append("</text:section>\n")
    cols = rng.choice((1, 2, 2, 3))
    return (_HEAD % {"cols": cols, "hpos": rng.choice(("left", "right")), "head": escape(doc.text(head)),
                     "foot": escape(doc.text(foot))} + "".join(out) + "</office:text></office:body></office:document>\n")
