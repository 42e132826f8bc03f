"""atheris harness of the PDF reader on whole files.

Each input becomes one PDF file. The first byte picks the kind: the other
bytes taken as they are (so that libFuzzer mutates the seed files byte by
byte), or a small PDF built from them and then mutated structurally: a page
tree of two levels whose boxes and rotation are inherited or set on each
page, two fonts (one with a ``/ToUnicode`` map to any Unicode: surrogate
pairs, ligatures, right-to-left presentation forms, the Private Use Area,
nothing), text drawn with any matrix, spacing and scaling; then ``/Count``,
``/Rotate``, ``/MediaBox``, ``/CropBox`` set to odd values, objects dropped
or written twice, the page tree made cyclic, the CMap corrupted, RC4
encryption (with an empty or another user password), a cross-reference
table with wrong offsets or none, and bytes overwritten.

The file goes through ``quorlex.load_pages`` (every page, with or without
the password), ``quorlex.text`` on each page read, and ``quorlex text`` run
in this process. Only the documented outcomes may occur: pages of the
quorlex page format (finite positive size, finite boxes, text as strings),
``LayoutError`` naming the file for what cannot be read, and exit status 0
or 2 with problems as lines ``quorlex: PATH: ...`` on stderr and never a
traceback. A crash or a hang (libFuzzer's -timeout) is a finding too.

Run: python tests/fuzz/fuzz_pdf_files.py [libFuzzer flags] [corpus dirs or files]
"""

import contextlib
import hashlib
import io
import math
import os
import sys
import tempfile
import warnings

import atheris

with atheris.instrument_imports():
    import quorlex
    from quorlex import _cli
    from quorlex.formats import LayoutError

WORK = tempfile.mkdtemp(prefix="quorlex-fuzz-pdf-")
PATH = os.path.join(WORK, "file.pdf")
PASSWORD = "secret"
RAW = 0  # first byte % KINDS == RAW: the rest is the file
KINDS = 4


class Finding(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise Finding(message)


# --- PDF objects ----------------------------------------------------------------


class Name(str):
    pass


class Ref(int):
    pass


class Stream:
    def __init__(self, entries, data):
        self.entries = entries
        self.data = data


def ser(value):
    if isinstance(value, Name):
        return b"/" + value.encode("latin-1")
    if isinstance(value, Ref):
        return b"%d 0 R" % value
    if isinstance(value, bool):
        return b"true" if value else b"false"
    if isinstance(value, int):
        return b"%d" % value
    if isinstance(value, float):
        return (b"%.4f" % value) if math.isfinite(value) else b"1e999"
    if isinstance(value, bytes):
        return b"<" + value.hex().encode() + b">"
    if isinstance(value, str):
        return b"(" + value.encode("latin-1", "replace").replace(b"\\", b"\\\\").replace(b"(", b"\\(").replace(
            b")", b"\\)") + b")"
    if isinstance(value, list):
        return b"[" + b" ".join(map(ser, value)) + b"]"
    if isinstance(value, dict):
        return b"<<" + b"".join(b"/" + k.encode() + b" " + ser(v) for k, v in value.items()) + b">>"
    if value is None:
        return b"null"
    raise TypeError(value)


# --- a small document -------------------------------------------------------------

# What the second font's codes 0x80.. stand for: letters outside the BMP, ligatures, Arabic presentation
# forms and lam-alef, Hebrew, CJK, the Private Use Area, a lone surrogate, nothing, several characters.
TO_UNICODE = [
    "𝐴", "𝑥", "😀", "𠀀", "ﬁ", "ﬀ", "\ufefb", "\ufe8e", "\u0627", "\u0644", "\u05d0", "中", "文", "\ue000",
    "\ud800", "", "ffi", "\u00ad", "\ufffe", "\u200c", " ", "\u0000",
]
ODD_COUNTS = [0, -1, 1, 2, 3, 7, 1000, 1000000, 2**31, 2**63, 1.5, Name("Two"), None]
ODD_ROTATIONS = [0, 90, 180, 270, -90, 45, 450, 360 * 7 + 90, 2**31, 1e10, 1.5, Name("R"), None]
ODD_BOXES = [
    [0, 0, 612, 792], [0, 0, 1190.55, 841.89], [0, 0, 842, 1191], [100, 200, 712, 992], [-300, -400, 300, 400],
    [612, 792, 0, 0], [0, 0, 0, 0], [0, 0, 1, 1], [0, 0, 14400, 14400], [0, 0, 1e30, 1e30], [0, 0, 1e999, 792],
    [0, 0, 612], [0, 0, 612, 792, 5], [Name("a"), 0, 612, 792], "box", None, [],
]
MATRICES = [(1, 0, 0, 1), (0, 1, -1, 0), (-1, 0, 0, -1), (0, -1, 1, 0), (1, 0.3, 0, 1), (0, 0, 0, 0), (1e9, 0, 0, 1e9),
            (-1, 0, 0, 1), (0.001, 0, 0, 0.001)]


def cmap(fdp, count):
    """A /ToUnicode CMap of the codes 0x80.. of the second font, maybe broken."""
    lines = []
    for k in range(count):
        text = TO_UNICODE[(k + fdp.ConsumeIntInRange(0, 3)) % len(TO_UNICODE)]
        dst = text.encode("utf-16-be", "surrogatepass")
        lines.append(b"<%02X> <%s>" % (0x80 + k, dst.hex().upper().encode()))
    body = b"%d beginbfchar\n" % len(lines) + b"\n".join(lines) + b"\nendbfchar\n"
    odd = fdp.ConsumeIntInRange(0, 9)
    if odd == 0:
        body += b"1 beginbfrange\n<00> <FF> <D835DC00>\nendbfrange\n"  # a range across surrogates
    elif odd == 1:
        body += b"1 beginbfrange\n<80> <FF> [<0041> <> <D800> <0627064406270644>]\nendbfrange\n"
    elif odd == 2:
        body += b"1 beginbfrange\n<FF> <00> <0041>\nendbfrange\n"  # reversed
    elif odd == 3:
        body += b"1 beginbfchar\n<80> <" + b"0041" * 300 + b">\nendbfchar\n"
    elif odd == 4:
        body += b"99 beginbfchar\n<80 <0041>\n"  # unterminated
    data = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n/CMapName /Q def\n"
            b"1 begincodespacerange\n<00> <FF>\nendcodespacerange\n" + body + b"endcmap end end\n")
    if fdp.ConsumeIntInRange(0, 7) == 0:
        data = data[:fdp.ConsumeIntInRange(0, len(data))]
    return data


def content(fdp, extra):
    """A page's content stream: lines of text in both fonts, with odd matrices and spacing now and then."""
    ops = [b"BT"]
    for _ in range(fdp.ConsumeIntInRange(1, 6)):
        a, b, c, d = fdp.PickValueInList(MATRICES) if fdp.ConsumeIntInRange(0, 3) == 0 else MATRICES[0]
        x, y = fdp.ConsumeIntInRange(-100, 1300), fdp.ConsumeIntInRange(-100, 1300)
        ops.append(b" ".join(ser(float(v)) for v in (a, b, c, d)) + b" %d %d Tm" % (x, y))
        if fdp.ConsumeIntInRange(0, 5) == 0:
            ops.append(b"%d Tc %d Tz %d Tw" % (fdp.ConsumeIntInRange(-50, 50), fdp.ConsumeIntInRange(-10, 300),
                                               fdp.ConsumeIntInRange(-50, 50)))
        if fdp.ConsumeBool():
            ops.append(b"/F1 %d Tf" % fdp.ConsumeIntInRange(0, 40))
            words = fdp.PickValueInList(["The reading order of a page", "of the Association for", "ﬁne",
                                         "de-", "tecting", "12 34", ""])
            if fdp.ConsumeBool():
                ops.append(ser(words) + b" Tj")
            else:
                ops.append(b"[" + b" ".join(ser(w) + b" %d" % fdp.ConsumeIntInRange(-3000, 3000)
                                            for w in words.split()) + b"] TJ")
        else:
            ops.append(b"/F2 %d Tf" % fdp.ConsumeIntInRange(0, 40))
            codes = bytes(0x80 + fdp.ConsumeIntInRange(0, extra - 1) for _ in range(fdp.ConsumeIntInRange(1, 12)))
            ops.append(ser(codes) + b" Tj")
    ops.append(b"ET")
    if fdp.ConsumeIntInRange(0, 5) == 0:  # a picture
        ops.append(b"q 100 0 0 80 50 50 cm /Im1 Do Q")
    return b"\n".join(ops)


def document(fdp):
    """The objects (number, value) of a document with two levels of page tree, and the trailer."""
    pages = fdp.ConsumeIntInRange(1, 4)
    extra = len(TO_UNICODE)
    objects = {
        1: {"Type": Name("Catalog"), "Pages": Ref(2)},
        2: {"Type": Name("Pages"), "Kids": [Ref(3)], "Count": pages, "MediaBox": [0, 0, 612, 792]},
        3: {"Type": Name("Pages"), "Parent": Ref(2), "Kids": [], "Count": pages},
        4: {"Type": Name("Font"), "Subtype": Name("Type1"), "BaseFont": Name("Helvetica"),
            "Encoding": Name("WinAnsiEncoding")},
        5: {"Type": Name("Font"), "Subtype": Name("Type1"), "BaseFont": Name("Times-Roman"), "ToUnicode": Ref(6),
            "FirstChar": 128, "LastChar": 128 + extra - 1, "Widths": [500] * extra},
        6: Stream({}, cmap(fdp, extra)),
        7: Stream({"Type": Name("XObject"), "Subtype": Name("Image"), "Width": 1, "Height": 1,
                   "ColorSpace": Name("DeviceGray"), "BitsPerComponent": 8}, b"\x80"),
    }
    resources = {"Font": {"F1": Ref(4), "F2": Ref(5)}, "XObject": {"Im1": Ref(7)}}
    for k in range(pages):
        page, stream = 8 + 2 * k, 9 + 2 * k
        objects[page] = {"Type": Name("Page"), "Parent": Ref(3), "Resources": resources, "Contents": Ref(stream)}
        objects[stream] = Stream({}, content(fdp, extra))
        objects[3]["Kids"].append(Ref(page))
    if fdp.ConsumeBool():  # boxes and rotation on the pages themselves
        size = fdp.PickValueInList(ODD_BOXES[:5])
        for k in range(pages):
            objects[8 + 2 * k]["MediaBox"] = size
            if fdp.ConsumeIntInRange(0, 3) == 0:
                objects[8 + 2 * k]["Rotate"] = fdp.PickValueInList([90, 180, 270])
        del objects[2]["MediaBox"]
    elif fdp.ConsumeBool():  # inherited through both levels
        objects[3]["Rotate"] = fdp.PickValueInList([0, 90, 180, 270])
        objects[2]["CropBox"] = fdp.PickValueInList(ODD_BOXES[:5])
    return objects, {"Root": Ref(1)}


def node(fdp, objects):
    """A page tree node or a page (an object number)."""
    return fdp.PickValueInList(sorted(n for n, v in objects.items() if isinstance(v, dict) and "Type" in v
                                      and v["Type"] in ("Pages", "Page")) or [1])


def mutate(fdp, objects, trailer):
    """Structural changes: odd values, lost and doubled objects, cycles, broken CMaps."""
    doubles = []
    for _ in range(fdp.ConsumeIntInRange(0, 5)):
        what = fdp.ConsumeIntInRange(0, 8)
        target = objects.get(node(fdp, objects))
        if what == 0 and isinstance(target, dict):
            target["Count"] = fdp.PickValueInList(ODD_COUNTS)
        elif what == 1 and isinstance(target, dict):
            target["Rotate"] = fdp.PickValueInList(ODD_ROTATIONS)
        elif what == 2 and isinstance(target, dict):
            target[fdp.PickValueInList(["MediaBox", "CropBox", "TrimBox"])] = fdp.PickValueInList(ODD_BOXES)
        elif what == 3:
            for value in objects.values():
                if isinstance(value, dict):
                    value.pop("MediaBox", None)
        elif what == 4 and len(objects) > 1:
            del objects[fdp.PickValueInList(sorted(objects))]
        elif what == 5:
            number = fdp.PickValueInList(sorted(objects))
            doubles.append((number, fdp.PickValueInList([{"Type": Name("Pages"), "Kids": [Ref(2)], "Count": 1},
                                                         {"Type": Name("Page")}, 0, None, [Ref(number)]])))
        elif what == 6 and isinstance(target, dict):  # cycles in the page tree
            if "Kids" in target:
                target["Kids"].append(Ref(fdp.PickValueInList([1, 2, 3])))
            target["Parent"] = Ref(fdp.ConsumeIntInRange(1, len(objects) + 2))
        elif what == 7:
            objects[6] = Stream({}, cmap(fdp, fdp.ConsumeIntInRange(0, len(TO_UNICODE))))
            if fdp.ConsumeBool():
                objects[6].data = fdp.ConsumeBytes(fdp.ConsumeIntInRange(0, 200))
        elif what == 8 and isinstance(target, dict):
            target["Resources"] = fdp.PickValueInList([None, {}, {"Font": {"F2": Ref(4)}}, Ref(6)])
    return doubles


# --- encryption (the standard handler, revision 2: RC4 with a 40-bit key) -----------------

PAD = bytes.fromhex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A")


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) % 256
        s[i], s[j] = s[j], s[i]
    out = bytearray()
    i = j = 0
    for byte in data:
        i = (i + 1) % 256
        j = (j + s[i]) % 256
        s[i], s[j] = s[j], s[i]
        out.append(byte ^ s[(s[i] + s[j]) % 256])
    return bytes(out)


def encrypt(objects, trailer, user):
    """Encrypts every stream and string of the document; the user password is ``user``."""
    padded = (user.encode() + PAD)[:32]
    owner = rc4(hashlib.md5((b"owner" + PAD)[:32]).digest()[:5], padded)
    permissions = -4
    file_id = hashlib.md5(repr(sorted(objects)).encode()).digest()
    key = hashlib.md5(padded + owner + permissions.to_bytes(4, "little", signed=True) + file_id).digest()[:5]
    number = max(objects) + 1
    for n, value in objects.items():
        object_key = hashlib.md5(key + n.to_bytes(3, "little") + b"\0\0").digest()[:10]
        if isinstance(value, Stream):
            value.data = rc4(object_key, value.data)
    objects[number] = {"Filter": Name("Standard"), "V": 1, "R": 2, "O": owner, "U": rc4(key, PAD), "P": permissions}
    trailer["Encrypt"] = Ref(number)
    trailer["ID"] = [file_id, file_id]


def serialise(fdp, objects, trailer, doubles):
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    entries = [(n, v) for n, v in sorted(objects.items())] + doubles
    for number, value in entries:
        offsets[number] = len(out)
        if isinstance(value, Stream):
            body = ser({**value.entries, "Length": len(value.data)}) + b"\nstream\n" + value.data + b"\nendstream"
        else:
            body = ser(value)
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    size = max(offsets, default=0) + 1
    xref = len(out)
    table = fdp.ConsumeIntInRange(0, 7)
    if table != 0:  # 0: no table at all, for the reader to rebuild
        shift = fdp.ConsumeIntInRange(-50, 50) if table == 1 else 0
        out += b"xref\n0 %d\n0000000000 65535 f \n" % size
        for number in range(1, size):
            out += (b"%010d 00000 n \n" % max(0, offsets[number] + shift)) if number in offsets else \
                b"0000000000 65535 f \n"
        out += b"trailer\n" + ser({**trailer, "Size": size}) + b"\nstartxref\n%d\n%%%%EOF\n" % xref
    for _ in range(fdp.ConsumeIntInRange(0, 3) if fdp.ConsumeIntInRange(0, 3) == 0 else 0):
        if out:
            out[fdp.ConsumeIntInRange(0, len(out) - 1)] = fdp.ConsumeIntInRange(0, 255)
    return bytes(out)


def make_file(data):
    """The PDF bytes that ``data`` stands for, and the user password it needs."""
    if not data or data[0] % KINDS == RAW:
        return data[1:], None
    fdp = atheris.FuzzedDataProvider(data[1:])
    objects, trailer = document(fdp)
    doubles = mutate(fdp, objects, trailer)
    password = None
    if fdp.ConsumeIntInRange(0, 3) == 0:
        password = fdp.PickValueInList(["", PASSWORD])
        encrypt(objects, trailer, password)
    return serialise(fdp, objects, trailer, doubles), password


# --- checks ---------------------------------------------------------------------


def check_page(page):
    check(isinstance(page, dict), f"a page that is not a dict: {page!r}")
    check(page.get("source") == PATH and type(page.get("page")) is int and page["page"] >= 1, f"page {page!r}")
    for key in ("width", "height"):
        value = page[key]
        # whole numbers stay ints where the file gives its boxes in whole points
        check(type(value) in (int, float) and math.isfinite(value) and value > 0, f"{key} {value!r}")
    for box in page["boxes"]:
        bbox = box["bbox"]
        check(len(bbox) == 4 and all(type(v) is float and math.isfinite(v) for v in bbox), f"bbox {bbox!r}")
        check(bbox[0] <= bbox[2] and bbox[1] <= bbox[3], f"bbox {bbox!r}")
        check(type(box.get("text", "")) is str, f"text {box.get('text')!r}")


def check_error(error):
    check(type(error) is LayoutError, f"not a LayoutError: {error!r}")
    check(str(error).startswith(f"{PATH}: ") and "\n" not in str(error), f"the error does not name the file: {error}")


def run_text_command(argv):
    out, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        try:
            status = _cli.main(argv)
        except SystemExit as exc:
            status = exc.code
    stderr = err.getvalue()
    check(status in (0, 2), f"{argv}: exit status {status!r}; stderr: {stderr!r}")
    check("Traceback" not in stderr, f"{argv}: a traceback: {stderr}")
    for line in stderr.splitlines():
        check(line.startswith("quorlex: "), f"{argv}: a stderr line not of the form 'quorlex: ...': {line!r}")


def TestOneInput(data):
    content_bytes, password = make_file(data)
    with open(PATH, "wb") as file:
        file.write(content_bytes)
    for given in {None, password}:
        errors = []
        for page in quorlex.load_pages(PATH, on_error=errors.append, password=given):
            check_page(page)
            quorlex.text(page)  # pages the reader made are always good input
        for error in errors:
            check_error(error)
    run_text_command(["text", PATH] + ([] if password is None else ["--password", password]))


def main():
    warnings.simplefilter("ignore", RuntimeWarning)
    atheris.instrument_all()
    atheris.Setup(sys.argv, TestOneInput)
    atheris.Fuzz()


if __name__ == "__main__":
    main()
