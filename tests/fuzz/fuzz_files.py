"""atheris harness of the layout file readers, the command line and drawing.

Each input becomes one layout file in a temporary directory. The first byte
picks the kind: the other bytes taken as they are (a ``.json``, ``.jsonl``,
``.xml`` file or one with another suffix, so that libFuzzer mutates the
seed files byte by byte), or a file generated from them (quorlex JSON and
JSON Lines, COCO, PAGE-XML) with wrong types, missing fields, NaN, Infinity
and huge numbers, deep nesting, duplicate ids, odd strings, and XML
entities, internal and external.

The file then goes through ``quorlex.load_pages`` (every page), the
command line in this process (``order -o``, ``order --write-page-xml`` for
XML, ``draw -o x.svg``) and ``page_svg``. Only the documented outcomes may
occur: ``LayoutError`` naming the file from ``load_pages``; exit status 0
or 2 from the command line, with problems as lines ``quorlex: PATH: ...``
on stderr and never a traceback; well-formed output (JSON Lines with each
page's ids once, PAGE-XML whose reading order names the regions, SVG).
No external entity may be read and no socket connected.

Run: python tests/fuzz/fuzz_files.py [libFuzzer flags] [corpus dirs or files]
"""

import contextlib
import io
import json
import math
import os
import socket
import sys
import tempfile
import warnings
import xml.etree.ElementTree as ET

import atheris

with atheris.instrument_imports():
    import quorlex
    from quorlex import _cli
    from quorlex._draw import page_svg
    from quorlex.formats import LayoutError

SVG = "{http://www.w3.org/2000/svg}svg"
SECRET = "SECRET-5f1c"  # the content of a file that external entities point at
WORK = tempfile.mkdtemp(prefix="quorlex-fuzz-files-")
SECRET_PATH = os.path.join(WORK, "secret.txt")
PAGE_NS = "http://schema.primaresearch.org/PAGE/gts/pagecontent/2019-07-15"

RAW_SUFFIXES = (".json", ".jsonl", ".xml", ".layout")
KINDS = len(RAW_SUFFIXES) + 4  # then: generated JSON, JSON Lines, COCO, PAGE-XML


class Finding(AssertionError):
    pass


# --- no network ---------------------------------------------------------------

connections: list[object] = []
_connect = socket.socket.connect


def _refuse(self, address):
    connections.append(address)
    raise OSError("the fuzz harness allows no connections")


socket.socket.connect = _refuse  # type: ignore[method-assign]


# --- generated files ----------------------------------------------------------

LABELS = ["Text", "Title", "Section-header", "Picture", "Table", "Page-footer", "Regular", "paragraph", ""]
ODD_STRINGS = ["\x00", "\x01", "\ud800", "\udfff", "a\nb", "\t", "<&>\"'", "]]>", "\u202e", "\uffff", "x" * 300]
ODD_NUMBERS = [
    math.nan, math.inf, -math.inf, 1e308, -1e308, 1e39, 3.4028235e38, -0.0, 5e-324,
    2**64, -(2**63), 10**400, 0, -1, 1, True, False,
]


def make_string(fdp):
    what = fdp.ConsumeIntInRange(0, 3)
    if what == 0:
        return fdp.PickValueInList(LABELS)
    if what == 1:
        return fdp.PickValueInList(ODD_STRINGS)
    return fdp.ConsumeUnicodeNoSurrogates(fdp.ConsumeIntInRange(0, 12)) if what == 2 else fdp.ConsumeUnicode(8)


def make_number(fdp):
    what = fdp.ConsumeIntInRange(0, 3)
    if what == 0:
        return fdp.PickValueInList(ODD_NUMBERS)
    if what == 1:
        return fdp.ConsumeIntInRange(-10, 2000)
    return fdp.ConsumeRegularFloat() if what == 2 else float(fdp.ConsumeIntInRange(0, 1000))


def make_value(fdp, depth=0):
    what = fdp.ConsumeIntInRange(0, 6 if depth < 3 else 3)
    if what == 0:
        return None
    if what == 1:
        return make_number(fdp)
    if what == 2:
        return make_string(fdp)
    if what == 3:
        return fdp.ConsumeBool()
    if what == 4:
        return [make_value(fdp, depth + 1) for _ in range(fdp.ConsumeIntInRange(0, 5))]
    if what == 5:
        return {make_string(fdp): make_value(fdp, depth + 1) for _ in range(fdp.ConsumeIntInRange(0, 3))}
    return [make_number(fdp) for _ in range(4)]


def maybe(fdp, good):
    """Mostly ``good``, sometimes any value, sometimes missing (``...``)."""
    what = fdp.ConsumeIntInRange(0, 9)
    if what == 0:
        return ...
    if what == 1:
        return make_value(fdp)
    return good


def make_bbox(fdp, x_list=False):
    x1 = fdp.ConsumeIntInRange(0, 900)
    y1 = fdp.ConsumeIntInRange(0, 900)
    w = fdp.ConsumeIntInRange(0, 300)
    h = fdp.ConsumeIntInRange(0, 300)
    bbox = [x1, y1, w, h] if x_list else [x1, y1, x1 + w, y1 + h]
    if fdp.ConsumeIntInRange(0, 5) == 0:
        bbox[fdp.ConsumeIntInRange(0, 3)] = make_number(fdp)
    return maybe(fdp, bbox)


def put(obj, key, value):
    if value is not ...:
        obj[key] = value


def make_box(fdp, index):
    box = {}
    put(box, "bbox", make_bbox(fdp))
    id_kind = fdp.ConsumeIntInRange(0, 4)
    if id_kind == 1:
        box["id"] = index
    elif id_kind == 2:
        box["id"] = fdp.ConsumeIntInRange(0, 3)  # duplicates likely
    elif id_kind == 3:
        box["id"] = maybe(fdp, make_string(fdp))
    elif id_kind == 4:
        box["id"] = make_value(fdp)
    if box.get("id") is ...:
        del box["id"]
    if fdp.ConsumeBool():
        put(box, "label", maybe(fdp, make_string(fdp)))
    if fdp.ConsumeIntInRange(0, 7) == 0:
        box[make_string(fdp)] = make_value(fdp)
    return box if fdp.ConsumeIntInRange(0, 15) else make_value(fdp)


def make_page(fdp):
    page = {}
    if fdp.ConsumeIntInRange(0, 3):
        put(page, "width", maybe(fdp, fdp.ConsumeIntInRange(1, 2000)))
        put(page, "height", maybe(fdp, fdp.ConsumeIntInRange(1, 2000)))
    put(page, "boxes", maybe(fdp, [make_box(fdp, i) for i in range(fdp.ConsumeIntInRange(0, 12))]))
    if fdp.ConsumeIntInRange(0, 7) == 0:
        page[make_string(fdp)] = make_value(fdp)
    return page


def nested(fdp, text):
    # Deep nesting around a document, beyond any recursion limit.
    if fdp.ConsumeIntInRange(0, 15):
        return text
    depth = fdp.ConsumeIntInRange(1, 200000)
    return "[" * depth + text + "]" * depth


def dumps(value):
    return json.dumps(value, allow_nan=True)


def gen_json(fdp):
    what = fdp.ConsumeIntInRange(0, 3)
    if what == 0:
        document = [make_page(fdp) for _ in range(fdp.ConsumeIntInRange(0, 4))]
    elif what == 3:
        document = make_value(fdp)
    else:
        document = make_page(fdp)
    return nested(fdp, dumps(document)).encode("utf-8", "surrogatepass")


def gen_json_lines(fdp):
    lines = []
    for _ in range(fdp.ConsumeIntInRange(0, 5)):
        what = fdp.ConsumeIntInRange(0, 7)
        if what == 0:
            lines.append(fdp.ConsumeUnicode(20))
        elif what == 1:
            lines.append(nested(fdp, dumps(make_value(fdp))))
        else:
            lines.append(dumps(make_page(fdp)))
    return "\n".join(lines).encode("utf-8", "surrogatepass")


def gen_coco(fdp):
    images = []
    for i in range(fdp.ConsumeIntInRange(0, 3)):
        image = {}
        put(image, "id", maybe(fdp, i if fdp.ConsumeBool() else f"img{i}"))
        put(image, "width", maybe(fdp, fdp.ConsumeIntInRange(1, 2000)))
        put(image, "height", maybe(fdp, fdp.ConsumeIntInRange(1, 2000)))
        if fdp.ConsumeBool():
            image["file_name"] = make_string(fdp)
        images.append(image if fdp.ConsumeIntInRange(0, 15) else make_value(fdp))
    categories = []
    for c in range(fdp.ConsumeIntInRange(0, 4)):
        category = {}
        put(category, "id", maybe(fdp, c + 1))
        put(category, "name", maybe(fdp, make_string(fdp)))
        categories.append(category)
    annotations = []
    for a in range(fdp.ConsumeIntInRange(0, 10)):
        annotation = {}
        put(annotation, "image_id", maybe(fdp, fdp.ConsumeIntInRange(0, 3)))
        put(annotation, "bbox", make_bbox(fdp, x_list=True))
        put(annotation, "category_id", maybe(fdp, fdp.ConsumeIntInRange(0, 4)))
        if fdp.ConsumeBool():
            put(annotation, "id", maybe(fdp, fdp.ConsumeIntInRange(0, 12) if fdp.ConsumeBool() else a))
        if fdp.ConsumeIntInRange(0, 3) == 0:
            annotation["score"] = make_value(fdp)
        annotations.append(annotation)
    document = {}
    put(document, "images", maybe(fdp, images))
    put(document, "annotations", maybe(fdp, annotations))
    put(document, "categories", maybe(fdp, categories))
    return dumps(document).encode("utf-8", "surrogatepass")


XML_REFERENCES = ["&amp;", "&#10;", "&#13;", "&#9;", "&#x20;", "&lt;", "&quot;", "&e;", "&ext;", "&net;", "&big;", "&nope;"]
DOCTYPES = [
    "",
    '<!DOCTYPE PcGts [<!ENTITY e "entity text">]>',
    f'<!DOCTYPE PcGts [<!ENTITY ext SYSTEM "file://{SECRET_PATH}">]>',
    '<!DOCTYPE PcGts [<!ENTITY ext SYSTEM "secret.txt">]>',
    '<!DOCTYPE PcGts [<!ENTITY net SYSTEM "http://127.0.0.1:9/page.dtd">]>',
    '<!DOCTYPE PcGts SYSTEM "http://127.0.0.1:9/page.dtd">',
    f'<!DOCTYPE PcGts [<!ENTITY % p SYSTEM "file://{SECRET_PATH}"> %p;]>',
    # Billion laughs: the parser must refuse the expansion, not run out of memory.
    '<!DOCTYPE PcGts [<!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa">'
    + "".join(f'<!ENTITY {c} "{("&" + p + ";") * 10}">' for p, c in zip("abcdefgh", "bcdefghi"))
    + '<!ENTITY big "&i;&i;&i;&i;&i;&i;&i;&i;&i;&i;">]>',
]
REGIONS = ["TextRegion", "ImageRegion", "TableRegion", "SeparatorRegion", "GraphicRegion", "Region", "TextLine"]


def xml_text(fdp):
    # Attribute or element text: plain, with references, or raw odd characters.
    what = fdp.ConsumeIntInRange(0, 4)
    if what == 0:
        return fdp.PickValueInList(XML_REFERENCES)
    if what == 1:
        return "r" + fdp.PickValueInList(XML_REFERENCES) + str(fdp.ConsumeIntInRange(0, 3))
    if what == 2:
        return fdp.ConsumeUnicodeNoSurrogates(6)
    return f"r{fdp.ConsumeIntInRange(0, 9)}"


def xml_points(fdp):
    if fdp.ConsumeIntInRange(0, 7) == 0:
        return xml_text(fdp)
    pairs = []
    for _ in range(fdp.ConsumeIntInRange(0, 5)):
        if fdp.ConsumeIntInRange(0, 9) == 0:
            pairs.append(fdp.PickValueInList(["nan,1", "1e400,2", "inf,3", "4", "-5,-6", "0x10,1", "1,,2", "7,8,9"]))
        else:
            pairs.append(f"{fdp.ConsumeIntInRange(0, 1000)},{fdp.ConsumeIntInRange(0, 1000)}")
    return " ".join(pairs)


def gen_page_xml(fdp):
    parts = []
    if fdp.ConsumeIntInRange(0, 3):
        encoding = fdp.PickValueInList(["UTF-8", "utf-8", "ISO-8859-1", "UTF-16", "ascii"])
        parts.append(f'<?xml version="1.0" encoding="{encoding}"?>')
    parts.append(fdp.PickValueInList(DOCTYPES))
    namespace = fdp.PickValueInList([PAGE_NS, PAGE_NS.replace("2019-07-15", "2013-07-15"), "urn:other", ""])
    prefix = fdp.PickValueInList(["", "", "pc:"])
    xmlns = f' xmlns{":" + prefix[:-1] if prefix else ""}="{namespace}"' if namespace else ""
    parts.append(f"<{prefix}PcGts{xmlns}>")
    if fdp.ConsumeIntInRange(0, 15):
        attributes = ""
        if fdp.ConsumeIntInRange(0, 9):
            attributes += f' imageWidth="{fdp.PickValueInList(["2480", "0", "-1", "nan", "1e400", "x", xml_text(fdp)])}"'
        if fdp.ConsumeIntInRange(0, 9):
            attributes += f' imageHeight="{fdp.PickValueInList(["3508", "100", "inf", ""])}"'
        children = []
        for _ in range(fdp.ConsumeIntInRange(0, 6)):
            what = fdp.ConsumeIntInRange(0, 9)
            if what == 0:
                children.append(f"<{prefix}ReadingOrder><{prefix}OrderedGroup id=\"ro1\"/></{prefix}ReadingOrder>")
                continue
            if what == 1:
                children.append(f"<{prefix}Relations/>" if fdp.ConsumeBool() else f"<!-- {xml_text(fdp)} -->")
                continue
            local = fdp.PickValueInList(REGIONS)
            region_id = "" if fdp.ConsumeIntInRange(0, 15) == 0 else f' id="{xml_text(fdp)}"'
            region_type = f' type="{fdp.PickValueInList(["heading", "paragraph", "caption", xml_text(fdp)])}"' if fdp.ConsumeBool() else ""
            if fdp.ConsumeIntInRange(0, 7) == 0:
                coords = f"<{prefix}Coords>" + "".join(
                    f'<{prefix}Point x="{fdp.ConsumeIntInRange(-5, 900)}" y="{xml_text(fdp)}"/>'
                    for _ in range(fdp.ConsumeIntInRange(0, 3))
                ) + f"</{prefix}Coords>"
            elif fdp.ConsumeIntInRange(0, 15) == 0:
                coords = ""
            else:
                coords = f'<{prefix}Coords points="{xml_points(fdp)}"/>'
            if fdp.ConsumeIntInRange(0, 3) == 0:  # references in element content too
                coords += f"<{prefix}TextEquiv><{prefix}Unicode>{xml_text(fdp)}</{prefix}Unicode></{prefix}TextEquiv>"
            children.append(f"<{prefix}{local}{region_id}{region_type}>{coords}</{prefix}{local}>")
        if children or fdp.ConsumeBool():
            parts.append(f"<{prefix}Page{attributes}>")
            parts.extend(children)
            parts.append(f"</{prefix}Page>")
        else:
            parts.append(f"<{prefix}Page{attributes}/>")
    parts.append(f"</{prefix}PcGts>")
    newline = fdp.PickValueInList(["\n", "\r\n", ""])
    text = newline.join(parts)
    encoding = "utf-16" if 'encoding="UTF-16"' in text else "utf-8"
    return text.encode(encoding, "surrogatepass")


GENERATED = [(".json", gen_json), (".jsonl", gen_json_lines), (".json", gen_coco), (".xml", gen_page_xml)]


def make_file(data):
    """The file name suffix and content that ``data`` stands for."""
    if not data:
        return ".json", b""
    kind = data[0] % KINDS
    if kind < len(RAW_SUFFIXES):
        return RAW_SUFFIXES[kind], data[1:]
    suffix, generate = GENERATED[kind - len(RAW_SUFFIXES)]
    return suffix, generate(atheris.FuzzedDataProvider(data[1:]))


# --- checks -------------------------------------------------------------------


def check(condition, message):
    if not condition:
        raise Finding(message)


def check_page(page, where):
    check(isinstance(page, dict), f"{where}: a page that is not a dict: {page!r}")
    width, height = page.get("width"), page.get("height")
    check((width is None) == (height is None), f"{where}: one of width and height: {width!r}, {height!r}")
    if width is not None:
        check(type(width) is float and math.isfinite(width) and width > 0, f"{where}: width {width!r}")
        check(type(height) is float and math.isfinite(height) and height > 0, f"{where}: height {height!r}")
    seen = set()
    for box in page["boxes"]:
        bbox = box["bbox"]
        check(type(bbox) is list and len(bbox) == 4, f"{where}: bbox {bbox!r}")
        check(all(type(v) is float and math.isfinite(v) for v in bbox), f"{where}: bbox {bbox!r}")
        box_id = box["id"]
        check((type(box_id) is int and box_id >= 0) or (type(box_id) is str and box_id), f"{where}: id {box_id!r}")
        check(box_id not in seen, f"{where}: duplicate id {box_id!r}")
        seen.add(box_id)
        check(type(box["label"]) is str, f"{where}: label {box['label']!r}")
    check(SECRET not in repr(page), f"{where}: an external entity was read")


def check_error(error, path):
    check(type(error) is LayoutError, f"not a LayoutError: {error!r}")
    check(error.path == path and str(error).startswith(f"{path}: "), f"the error does not name the file: {error}")
    check(error.page is None or (type(error.page) is int and error.page >= 0), f"page {error.page!r}")
    check("\n" not in str(error).replace(path, ""), f"a message of more than one line: {error!r}")
    check(SECRET not in str(error), "an external entity was read")


def load(path):
    """Good pages and errors, through load_pages both ways."""
    pages, errors = [], []
    for page in quorlex.load_pages(path, on_error=errors.append):
        check_page(page, path)
        pages.append(page)
    for error in errors:
        check_error(error, path)
    raised = []
    try:
        count = sum(1 for _ in quorlex.load_pages(path))
    except LayoutError as exc:
        check_error(exc, path)
        raised.append(exc)
    else:
        check(count == len(pages), f"{count} pages without on_error, {len(pages)} with it")
    check(bool(raised) == bool(errors), f"raised {raised!r}, reported {errors!r}")
    return pages, errors


def run_cli(argv):
    """Exit status, stdout and stderr of the command line run in this process."""
    out, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        try:
            status = _cli.main(argv)
        except SystemExit as exc:
            status = exc.code
    stderr = err.getvalue()
    check(status in (0, 2), f"{argv}: exit status {status!r}; stderr: {stderr!r}")
    check("Traceback" not in stderr, f"{argv}: a traceback: {stderr}")
    lines = stderr.splitlines()
    # warnings (unknown label names read as text) go with any status; problems only with 2
    problems = [line for line in lines if ": warning: unknown label name " not in line]
    check(bool(problems) == (status == 2), f"{argv}: status {status} with stderr {stderr!r}")
    for line in lines:
        check(line.startswith("quorlex: "), f"{argv}: a stderr line not of the form 'quorlex: ...': {line!r}")
    check(SECRET not in stderr + out.getvalue(), f"{argv}: an external entity was read")
    return status, out.getvalue(), lines


def ids_of(page):
    return sorted(map(repr, (box["id"] for box in page["boxes"])))


def check_order_output(text, path, pages):
    records = [json.loads(line) for line in text.splitlines()]
    check(len(records) == len(pages), f"{len(records)} output lines for {len(pages)} pages")
    for record, page in zip(records, pages):
        check(record["source"] == path, f"source {record['source']!r}")
        check(sorted(map(repr, record["order"])) == ids_of(page), f"order {record['order']} of page {ids_of(page)}")


def check_svg(data, boxes):
    root = ET.fromstring(data)  # a ParseError is a finding
    check(root.tag == SVG, f"the root is {root.tag!r}")
    numbers = [e for e in root.iter("{http://www.w3.org/2000/svg}text") if e.get("class") == "order-number"]
    check(len(numbers) == boxes, f"{len(numbers)} order numbers for {boxes} boxes")


def fuzz_cli(path, suffix, pages, errors):
    out = os.path.join(WORK, "out.jsonl")
    status, _, lines = run_cli(["order", path, "-o", out])
    if errors:
        check(status == 2, f"exit status {status} for a file with bad pages")
    if status == 0:
        with open(out, encoding="utf-8") as file:
            check_order_output(file.read(), path, pages)
        os.unlink(out)
    else:
        check(not os.path.exists(out), "the output was written although a page failed")
        check(any(line.startswith(f"quorlex: {path}") for line in lines), f"no line names the file: {lines}")

    if suffix == ".xml":
        written = os.path.join(WORK, "written.xml")
        status, stdout, _ = run_cli(["order", path, "--write-page-xml", written])
        if status == 0:
            check(len(pages) == 1, f"--write-page-xml succeeded with {len(pages)} pages read")
            order = json.loads(stdout)["order"]
            check(sorted(map(repr, order)) == ids_of(pages[0]), f"order {order}")
            again, problems = load(written)
            check(not problems and len(again) == 1, f"the written file does not read back: {problems}")
            check(ids_of(again[0]) == ids_of(pages[0]), "the written file has other regions")
            check_written_order(written, order, separator_ids(pages[0]))
            os.unlink(written)
        else:
            check(not os.path.exists(written), "a PAGE-XML file was written although it failed")

    if pages or errors:
        svg = os.path.join(WORK, "page.svg")
        compare = len(pages) == 1 and len(pages[0]["boxes"]) < 4
        status, _, _ = run_cli(["draw", path, "-o", svg] + (["--compare"] if compare else []))
        if status == 0:
            check(pages, "a page was drawn although none could be read")
            with open(svg, "rb") as file:
                check_svg(file.read(), len(pages[0]["boxes"]) * (2 if compare else 1))
            os.unlink(svg)


def separator_ids(page):
    """The ids of the page's separators, which the written order leaves out."""
    from quorlex._labels import LABEL_ROLES, normalize_label_name

    return {str(box.get("id", k)) for k, box in enumerate(page["boxes"])
            if isinstance(box.get("label"), str)
            and LABEL_ROLES.get(normalize_label_name(box["label"])) == "separator"}


def check_written_order(written, order, separators):
    root = ET.parse(written).getroot()
    refs = [e.get("regionRef") for e in root.iter() if isinstance(e.tag, str) and e.tag.endswith("RegionRefIndexed")]
    read = [str(i) for i in order if str(i) not in separators]
    check(refs == read, f"the written reading order {refs} is not {read}")


def TestOneInput(data):
    suffix, content = make_file(data)
    path = os.path.join(WORK, "page" + suffix)
    with open(path, "wb") as file:
        file.write(content)
    pages, errors = load(path)
    for page in pages[:2]:
        ids = [box["id"] for box in page["boxes"]]
        size = (page["width"], page["height"]) if page["width"] is not None else None
        try:
            order = quorlex.order([b["bbox"] for b in page["boxes"]], [b["label"] for b in page["boxes"]], page=size)
        except (ValueError, TypeError, OverflowError):
            continue  # ordering's own argument errors; the command line reports them
        check_svg(page_svg(page, [("", [ids[i] for i in order])]).encode("utf-8"), len(ids))
    fuzz_cli(path, suffix, pages, errors)
    check(not connections, f"a connection was attempted: {connections}")


def main():
    warnings.simplefilter("ignore", RuntimeWarning)
    with open(SECRET_PATH, "w", encoding="utf-8") as file:
        file.write(SECRET)
    atheris.instrument_all()
    atheris.Setup(sys.argv, TestOneInput)
    atheris.Fuzz()


if __name__ == "__main__":
    main()
