"""Documents in Office Open XML (.docx), written with zipfile and laid out by LibreOffice Writer.

A title and an abstract across the page, then a section in one to three
columns (started on the same page) with headings, paragraphs and footnotes;
a header and a footer with the page number on every page.
"""

from __future__ import annotations

import io
import zipfile
from xml.sax.saxutils import escape

from ._text import Document

_W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
_R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
_PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
_TYPE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
_MAIN = "application/vnd.openxmlformats-officedocument.wordprocessingml."

_CONTENT_TYPES = f"""<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/word/document.xml" ContentType="{_MAIN}document.main+xml"/>
<Override PartName="/word/styles.xml" ContentType="{_MAIN}styles+xml"/>
<Override PartName="/word/settings.xml" ContentType="{_MAIN}settings+xml"/>
<Override PartName="/word/footnotes.xml" ContentType="{_MAIN}footnotes+xml"/>
<Override PartName="/word/header1.xml" ContentType="{_MAIN}header+xml"/>
<Override PartName="/word/footer1.xml" ContentType="{_MAIN}footer+xml"/>
</Types>
"""

_PACKAGE_RELS = f"""<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="{_PKG}">
<Relationship Id="rId1" Type="{_TYPE}officeDocument" Target="word/document.xml"/>
</Relationships>
"""

_DOCUMENT_RELS = f"""<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="{_PKG}">
<Relationship Id="rId1" Type="{_TYPE}styles" Target="styles.xml"/>
<Relationship Id="rId2" Type="{_TYPE}settings" Target="settings.xml"/>
<Relationship Id="rId3" Type="{_TYPE}footnotes" Target="footnotes.xml"/>
<Relationship Id="rId4" Type="{_TYPE}header" Target="header1.xml"/>
<Relationship Id="rId5" Type="{_TYPE}footer" Target="footer1.xml"/>
</Relationships>
"""

# sizes in half points, lengths in twentieths of a point
_STYLES = f"""<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:styles xmlns:w="{_W}">
<w:docDefaults>
<w:rPrDefault><w:rPr><w:rFonts w:ascii="DejaVu Serif" w:hAnsi="DejaVu Serif" w:cs="DejaVu Serif"/>
<w:sz w:val="20"/><w:lang w:val="en-GB"/></w:rPr></w:rPrDefault>
<w:pPrDefault><w:pPr><w:spacing w:after="80" w:line="240" w:lineRule="auto"/><w:jc w:val="both"/></w:pPr></w:pPrDefault>
</w:docDefaults>
<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>
<w:style w:type="paragraph" w:styleId="Title"><w:name w:val="Title"/><w:basedOn w:val="Normal"/>
<w:pPr><w:spacing w:after="240"/><w:jc w:val="center"/></w:pPr><w:rPr><w:b/><w:sz w:val="40"/></w:rPr></w:style>
<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/>
<w:pPr><w:keepNext/><w:spacing w:before="180" w:after="80"/><w:jc w:val="left"/></w:pPr>
<w:rPr><w:b/><w:sz w:val="26"/></w:rPr></w:style>
<w:style w:type="paragraph" w:styleId="FootnoteText"><w:name w:val="footnote text"/><w:basedOn w:val="Normal"/>
<w:pPr><w:spacing w:after="0"/></w:pPr><w:rPr><w:sz w:val="16"/></w:rPr></w:style>
<w:style w:type="character" w:styleId="FootnoteReference"><w:name w:val="footnote reference"/>
<w:rPr><w:vertAlign w:val="superscript"/></w:rPr></w:style>
<w:style w:type="paragraph" w:styleId="Furniture"><w:name w:val="Furniture"/><w:basedOn w:val="Normal"/>
<w:pPr><w:jc w:val="left"/></w:pPr><w:rPr><w:i/><w:sz w:val="16"/></w:rPr></w:style>
</w:styles>
"""

_SETTINGS = f"""<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:settings xmlns:w="{_W}">
<w:autoHyphenation w:val="false"/>
<w:footnotePr><w:footnote w:id="-1"/><w:footnote w:id="0"/></w:footnotePr>
</w:settings>
"""


def _run(text: str) -> str:
    return f'<w:r><w:t xml:space="preserve">{escape(text)}</w:t></w:r>'


def _para(style: str, content: str) -> str:
    return f'<w:p><w:pPr><w:pStyle w:val="{style}"/></w:pPr>{content}</w:p>\n'


def _section(cols: int, continuous: bool) -> str:
    """Section properties: A4, the header and footer, the columns; ``continuous``: no page break before it."""
    kind = '<w:type w:val="continuous"/>' if continuous else ""
    return (f'<w:sectPr><w:headerReference w:type="default" r:id="rId4"/>'
            f'<w:footerReference w:type="default" r:id="rId5"/>{kind}'
            '<w:pgSz w:w="11906" w:h="16838"/>'
            '<w:pgMar w:top="1134" w:right="1134" w:bottom="1134" w:left="1134" w:header="567" w:footer="567" '
            f'w:gutter="0"/><w:cols w:num="{cols}" w:space="340"/></w:sectPr>')


def make(doc: Document) -> bytes:
    """The .docx file of one document."""
    rng = doc.rng
    head = doc.add("head", 4, role="head")
    foot = doc.add("foot", 2, role="foot")
    body: list[str] = []
    title = doc.add("body", rng.randint(3, 6), role="title")
    body.append(_para("Title", _run(doc.text(title))))
    lead = doc.add("body", rng.randint(30, 50), role="abstract")
    # the last paragraph of a section carries its properties: the title block is one column wide
    body.append(f'<w:p><w:pPr><w:pStyle w:val="Normal"/>{_section(1, False)}</w:pPr>{_run(doc.text(lead))}</w:p>\n')
    notes: list[str] = []
    for _section_no in range(rng.randint(2, 4)):
        h = doc.add("body", rng.randint(2, 4), role="heading")
        body.append(_para("Heading1", _run(doc.text(h))))
        for _ in range(rng.randint(2, 4)):
            p = doc.add("body", rng.randint(40, 110))
            text = doc.text(p)
            if rng.random() < 0.25:
                # a footnote called from the middle of the paragraph, set at the foot of the page
                note = doc.add("note", rng.randint(8, 20), role="footnote")
                n = len(notes) + 1
                notes.append(f'<w:footnote w:id="{n}"><w:p><w:pPr><w:pStyle w:val="FootnoteText"/></w:pPr>'
                             '<w:r><w:rPr><w:rStyle w:val="FootnoteReference"/></w:rPr><w:footnoteRef/></w:r>'
                             f"{_run(' ' + doc.text(note))}</w:p></w:footnote>\n")
                cut = text.index(" ", len(text) // 2)
                content = (_run(text[:cut]) + '<w:r><w:rPr><w:rStyle w:val="FootnoteReference"/></w:rPr>'
                           f'<w:footnoteReference w:id="{n}"/></w:r>' + _run(text[cut:]))
            else:
                content = _run(text)
            body.append(_para("Normal", content))
    cols = rng.choice((1, 2, 2, 3))
    document = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:document xmlns:w="{_W}" '
                f'xmlns:r="{_R}"><w:body>\n{"".join(body)}{_section(cols, True)}</w:body></w:document>\n')
    footnotes = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:footnotes xmlns:w="{_W}">\n'
                 '<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>\n'
                 '<w:footnote w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/></w:r>'
                 f'</w:p></w:footnote>\n{"".join(notes)}</w:footnotes>\n')
    header = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:hdr xmlns:w="{_W}">'
              f'{_para("Furniture", _run(doc.text(head)))}</w:hdr>\n')
    footer = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:ftr xmlns:w="{_W}">'
              + _para("Furniture", _run(doc.text(foot) + " ")
                      + '<w:fldSimple w:instr=" PAGE "><w:r><w:t>1</w:t></w:r></w:fldSimple>') + "</w:ftr>\n")
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name, part in (("[Content_Types].xml", _CONTENT_TYPES), ("_rels/.rels", _PACKAGE_RELS),
                           ("word/_rels/document.xml.rels", _DOCUMENT_RELS), ("word/document.xml", document),
                           ("word/styles.xml", _STYLES), ("word/settings.xml", _SETTINGS),
                           ("word/footnotes.xml", footnotes), ("word/header1.xml", header),
                           ("word/footer1.xml", footer)):
            # fixed entry dates, so a seed gives the same bytes every time
            z.writestr(zipfile.ZipInfo(name, date_time=(2000, 1, 1, 0, 0, 0)), part, zipfile.ZIP_DEFLATED)
    return out.getvalue()
