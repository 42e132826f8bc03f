#include "array_module/pdf_lines.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "array_module/buffer.hpp"
#include "array_module/pdfium_structs.hpp"
#include "binding/guarded.hpp"
#include "binding/pyobject.hpp"
#include "engines/auto/settings.hpp"
#include "pdf_text/chars.hpp"
#include "pdf_text/page_text.hpp"
#include "pdf_text/roles.hpp"

namespace quorlex::array_module {
namespace {

// The functions of PDFium's public C API that give a text page's
// characters (fpdf_text.h) and their fonts (fpdf_edit.h); FPDF_TEXTPAGE,
// FPDF_PAGEOBJECT and FPDF_FONT are opaque pointers, FPDF_BOOL an int.
struct Pdfium {
    int (*count_chars)(void* textpage);
    unsigned int (*get_unicode)(void* textpage, int index);
    int (*is_generated)(void* textpage, int index);
    int (*get_loose_char_box)(void* textpage, int index, FsRectF* rect);
    int (*get_matrix)(void* textpage, int index, FsMatrix* matrix);
    void* (*get_text_object)(void* textpage, int index);
    void* (*get_font)(void* text_object);
    unsigned long (*get_base_font_name)(void* font, char* buffer, unsigned long length);
    int (*get_font_flags)(void* font);
};

constexpr std::size_t kBmpSize = 0x10000;

bool read_functions(PyObject* tuple, Pdfium* out) noexcept {
    if (!PyTuple_Check(tuple) || PyTuple_GET_SIZE(tuple) != 9) {
        PyErr_SetString(PyExc_TypeError, "functions must be a tuple of 9 addresses");
        return false;
    }
    void* address[9];
    for (Py_ssize_t i = 0; i < 9; ++i)
        if (!read_address(PyTuple_GET_ITEM(tuple, i), "functions", &address[i])) return false;
    // Function pointers from object pointers: the addresses are those of
    // the C functions as ctypes found them in PDFium's shared library.
    out->count_chars = reinterpret_cast<decltype(out->count_chars)>(address[0]);
    out->get_unicode = reinterpret_cast<decltype(out->get_unicode)>(address[1]);
    out->is_generated = reinterpret_cast<decltype(out->is_generated)>(address[2]);
    out->get_loose_char_box = reinterpret_cast<decltype(out->get_loose_char_box)>(address[3]);
    out->get_matrix = reinterpret_cast<decltype(out->get_matrix)>(address[4]);
    out->get_text_object = reinterpret_cast<decltype(out->get_text_object)>(address[5]);
    out->get_font = reinterpret_cast<decltype(out->get_font)>(address[6]);
    out->get_base_font_name = reinterpret_cast<decltype(out->get_base_font_name)>(address[7]);
    out->get_font_flags = reinterpret_cast<decltype(out->get_font_flags)>(address[8]);
    return true;
}

bool read_view(PyObject* tuple, pdf_text::View* out) noexcept {
    if (!PyTuple_Check(tuple) || PyTuple_GET_SIZE(tuple) != 5) {
        PyErr_SetString(PyExc_TypeError, "view must be a tuple (left, bottom, right, top, rotation)");
        return false;
    }
    double edge[4];
    for (Py_ssize_t i = 0; i < 4; ++i) {
        edge[i] = PyFloat_AsDouble(PyTuple_GET_ITEM(tuple, i));
        if (edge[i] == -1.0 && PyErr_Occurred() != nullptr) return false;
    }
    const long rotation = PyLong_AsLong(PyTuple_GET_ITEM(tuple, 4));
    if (rotation == -1 && PyErr_Occurred() != nullptr) return false;
    if (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270) {
        PyErr_SetString(PyExc_ValueError, "view: rotation must be 0, 90, 180 or 270");
        return false;
    }
    *out = {edge[0], edge[1], edge[2], edge[3], static_cast<int>(rotation)};
    return true;
}

// Whether `font` is bold (pdf_text::is_bold_font), from its name and flags.
bool bold_font(const Pdfium& pdfium, void* font) {
    std::string name(128, '\0');
    unsigned long length = pdfium.get_base_font_name(font, name.data(), name.size());
    if (length > name.size()) {
        name.resize(length);
        length = pdfium.get_base_font_name(font, name.data(), name.size());
    }
    name.resize(length > 0 && length <= name.size() ? length - 1 : 0);  // without its null
    return pdf_text::is_bold_font(name, pdfium.get_font_flags(font));
}

// Every character of the text page as PDFium reports it (UTF-16 code units).
std::vector<pdf_text::RawChar> read_chars(const Pdfium& pdfium, void* textpage) {
    const int count = pdfium.count_chars(textpage);
    std::vector<pdf_text::RawChar> raw;
    if (count <= 0) return raw;
    raw.reserve(static_cast<std::size_t>(count));
    // Characters come in runs of one font: its name is read where the font changes.
    void* font = nullptr;
    bool bold = false;
    for (int index = 0; index < count; ++index) {
        pdf_text::RawChar c{};
        c.code = pdfium.get_unicode(textpage, index);
        c.generated = pdfium.is_generated(textpage, index) == 1;
        if (!c.generated) {
            FsRectF rect{};
            c.has_box = pdfium.get_loose_char_box(textpage, index, &rect) != 0;
            c.left = rect.left;
            c.top = rect.top;
            c.right = rect.right;
            c.bottom = rect.bottom;
            FsMatrix matrix{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
            if (pdfium.get_matrix(textpage, index, &matrix) != 0) {
                c.along_x = matrix.a;
                c.along_y = matrix.b;
            }
            void* object = pdfium.get_text_object(textpage, index);
            void* its_font = object != nullptr ? pdfium.get_font(object) : nullptr;
            if (its_font != font) {
                font = its_font;
                bold = font != nullptr && bold_font(pdfium, font);
            }
            c.bold = bold;
        }
        raw.push_back(c);
    }
    return raw;
}

// A facts byte of the table that no code point has: the code point's facts
// are not known yet (the table is filled as pages hold the code points, so
// that reading one page does not cost working out all 65,536 of them).
constexpr std::uint8_t kUnknownFacts = 0x80;

// The facts of a code point, asked of `facts_of`; false with its exception set when it fails.
bool ask_facts(PyObject* facts_of, char32_t code, std::uint8_t* out) {
    py::object number = py::object::steal(PyLong_FromUnsignedLong(code));
    if (!number) return false;
    py::object answer = py::object::steal(PyObject_CallOneArg(facts_of, number.get()));
    if (!answer) return false;
    const long value = PyLong_AsLong(answer.get());
    if (value == -1 && PyErr_Occurred() != nullptr) return false;
    if (value < 0 || value > 0xFF || value == kUnknownFacts) {
        PyErr_SetString(PyExc_ValueError, "astral_facts must give a byte");
        return false;
    }
    *out = static_cast<std::uint8_t>(value);
    return true;
}

// The facts of the code points that `raw` holds and the tables do not know
// yet, asked of `facts_of` once each: those beyond the Basic Multilingual
// Plane go to `facts->astral`, those in it to `bmp` (`facts->bmp`, writable);
// false with its exception set when it fails.
bool ask_unknown(std::span<const pdf_text::RawChar> raw, PyObject* facts_of, std::span<std::uint8_t> bmp,
                 pdf_text::Facts* facts) {
    for (const pdf_text::RawChar& c : raw) {
        if (c.generated) continue;
        const char32_t code = pdf_text::shown_code(c.code);
        if (code < bmp.size()) {
            if (bmp[code] == kUnknownFacts && !ask_facts(facts_of, code, &bmp[code])) return false;
        } else if (pdf_text::is_astral(code) && !facts->astral.contains(code)) {
            std::uint8_t value = 0;
            if (!ask_facts(facts_of, code, &value)) return false;
            facts->astral.emplace(code, value);
        }
    }
    return true;
}

const char* direction_name(pdf_text::Direction d) noexcept {
    switch (d) {
        case pdf_text::Direction::kRightToLeft:
            return "rtl";
        case pdf_text::Direction::kTopToBottom:
            return "ttb";
        case pdf_text::Direction::kLeftToRight:
            break;
    }
    return "ltr";
}

// The names the boxes carry.
struct Keys {
    py::object bbox = py::object::steal(PyUnicode_InternFromString("bbox"));
    py::object label = py::object::steal(PyUnicode_InternFromString("label"));
    py::object text = py::object::steal(PyUnicode_InternFromString("text"));
    py::object text_label = py::object::steal(PyUnicode_InternFromString("TextLine"));
    py::object bold = py::object::steal(PyUnicode_InternFromString("bold"));
    py::object slanted = py::object::steal(PyUnicode_InternFromString("slanted"));

    bool ok() const noexcept { return bbox && label && text && text_label && bold && slanted; }
};

// One line as {"bbox": [...], "label": "TextLine", "text": ...}, with "bold": True when it is set
// in bold and "slanted": True when it is set at a slant as a line of its own, or null with an
// exception set.
PyObject* line_box(const Keys& keys, const pdf_text::TextLine& line) {
    py::object bbox = py::object::steal(PyList_New(4));
    if (!bbox) return nullptr;
    const double corners[4] = {line.box.x1, line.box.y1, line.box.x2, line.box.y2};
    for (Py_ssize_t i = 0; i < 4; ++i) {
        PyObject* value = PyFloat_FromDouble(corners[i]);
        if (value == nullptr) return nullptr;
        PyList_SET_ITEM(bbox.get(), i, value);
    }
    py::object text = py::object::steal(PyUnicode_FromKindAndData(
        PyUnicode_4BYTE_KIND, line.text.data(), static_cast<Py_ssize_t>(line.text.size())));
    if (!text) return nullptr;
    py::object box = py::object::steal(PyDict_New());
    if (!box || PyDict_SetItem(box.get(), keys.bbox.get(), bbox.get()) != 0 ||
        PyDict_SetItem(box.get(), keys.label.get(), keys.text_label.get()) != 0 ||
        PyDict_SetItem(box.get(), keys.text.get(), text.get()) != 0 ||
        (line.bold && PyDict_SetItem(box.get(), keys.bold.get(), Py_True) != 0) ||
        (line.slanted && PyDict_SetItem(box.get(), keys.slanted.get(), Py_True) != 0))
        return nullptr;
    return box.release();
}

PyObject* pdf_lines_impl(const Pdfium& pdfium, void* textpage, const pdf_text::View& view,
                         std::span<std::uint8_t> bmp, PyObject* facts_of) {
    std::vector<pdf_text::RawChar> raw = read_chars(pdfium, textpage);
    // Most pages hold no character beyond the Basic Multilingual Plane: no copy to join its halves.
    const auto high_surrogate = [](const pdf_text::RawChar& c) { return c.code >= 0xD800 && c.code <= 0xDBFF; };
    if (std::any_of(raw.begin(), raw.end(), high_surrogate)) raw = pdf_text::code_points(raw);
    pdf_text::Facts facts{bmp, {}};
    if (!ask_unknown(raw, facts_of, bmp, &facts)) return nullptr;
    const std::vector<pdf_text::Char> chars = pdf_text::page_chars(raw, facts, view);
    const pdf_text::PageText page = pdf_text::page_text(chars);
    const Keys keys;
    if (!keys.ok()) return nullptr;
    py::object boxes = py::object::steal(PyList_New(static_cast<Py_ssize_t>(page.lines.size())));
    if (!boxes) return nullptr;
    for (std::size_t k = 0; k < page.lines.size(); ++k) {
        PyObject* box = line_box(keys, page.lines[k]);
        if (box == nullptr) return nullptr;
        PyList_SET_ITEM(boxes.get(), static_cast<Py_ssize_t>(k), box);
    }
    py::object direction = page.direction ? py::object::steal(PyUnicode_InternFromString(direction_name(*page.direction)))
                                          : py::object::borrow(Py_None);
    if (!direction) return nullptr;
    return PyTuple_Pack(2, boxes.get(), direction.get());
}

// The size of the page as displayed, from the numbers of `edges` (the view
// tuple) in their own types: a page whose boxes the file gives in whole
// points has a whole-number size, as the PDF states it.
PyObject* page_size(const pdf_text::View& view, PyObject* edges) {
    py::object across = py::object::steal(PyNumber_Subtract(PyTuple_GET_ITEM(edges, 2), PyTuple_GET_ITEM(edges, 0)));
    py::object down = py::object::steal(PyNumber_Subtract(PyTuple_GET_ITEM(edges, 3), PyTuple_GET_ITEM(edges, 1)));
    if (!across || !down) return nullptr;
    return view.sideways() ? PyTuple_Pack(2, down.get(), across.get()) : PyTuple_Pack(2, across.get(), down.get());
}

// The page-space boxes of `bounds` (a sequence of (left, bottom, right,
// top)) on the displayed page, those with no part on it left out, after
// the page's size: ((width, height), [[x1, y1, x2, y2], ...]).
PyObject* pdf_place_impl(const pdf_text::View& view, PyObject* edges, PyObject* bounds) {
    py::object items = py::object::steal(PySequence_Fast(bounds, "bounds must be a sequence of 4-tuples"));
    if (!items) return nullptr;
    py::object boxes = py::object::steal(PyList_New(0));
    if (!boxes) return nullptr;
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(items.get());
    for (Py_ssize_t k = 0; k < n; ++k) {
        PyObject* item = PySequence_Fast_GET_ITEM(items.get(), k);
        double edge[4];
        if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 4) {
            PyErr_SetString(PyExc_TypeError, "bounds must be a sequence of 4-tuples");
            return nullptr;
        }
        for (Py_ssize_t i = 0; i < 4; ++i) {
            edge[i] = PyFloat_AsDouble(PyTuple_GET_ITEM(item, i));
            if (edge[i] == -1.0 && PyErr_Occurred() != nullptr) return nullptr;
        }
        const std::optional<pdf_text::Box> shown = view.clip(view.box(edge[0], edge[1], edge[2], edge[3]));
        if (!shown) continue;
        py::object box = py::object::steal(Py_BuildValue("[dddd]", shown->x1, shown->y1, shown->x2, shown->y2));
        if (!box || PyList_Append(boxes.get(), box.get()) != 0) return nullptr;
    }
    py::object size = py::object::steal(page_size(view, edges));
    if (!size) return nullptr;
    return PyTuple_Pack(2, size.get(), boxes.get());
}

}  // namespace

PyObject* pdf_lines(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    return binding::guarded([&]() -> PyObject* {
        if (nargs != 5) {
            PyErr_Format(PyExc_TypeError, "pdf_lines() takes 5 positional arguments but %zd %s given", nargs,
                         nargs == 1 ? "was" : "were");
            return nullptr;
        }
        Pdfium pdfium{};
        void* textpage = nullptr;
        pdf_text::View view{};
        if (!read_functions(args[0], &pdfium)) return nullptr;
        if (!read_address(args[1], "textpage", &textpage)) return nullptr;
        if (!read_view(args[2], &view)) return nullptr;
        // A writable table is filled in as code points turn up, for the pages
        // after this one; a read-only one is filled in a copy, for this page.
        Buffer facts;
        if (!facts.acquire(args[3], PyBUF_C_CONTIGUOUS | PyBUF_WRITABLE)) {
            PyErr_Clear();
            if (!facts.acquire(args[3], PyBUF_C_CONTIGUOUS)) return nullptr;
        }
        if (facts.view().len != static_cast<Py_ssize_t>(kBmpSize)) {
            PyErr_SetString(PyExc_ValueError, "bmp_facts must hold 65536 bytes");
            return nullptr;
        }
        if (!PyCallable_Check(args[4])) {
            PyErr_SetString(PyExc_TypeError, "astral_facts must be callable");
            return nullptr;
        }
        auto* table = static_cast<std::uint8_t*>(facts.view().buf);
        std::vector<std::uint8_t> copy;
        if (facts.view().readonly != 0) {
            copy.assign(table, table + kBmpSize);
            table = copy.data();
        }
        const std::span<std::uint8_t> bmp(table, kBmpSize);
        return pdf_lines_impl(pdfium, textpage, view, bmp, args[4]);
    });
}

}  // namespace quorlex::array_module

namespace quorlex::array_module {

bool read_address(PyObject* value, const char* name, void** out) noexcept {
    if (!PyLong_Check(value)) {
        PyErr_Format(PyExc_TypeError, "%s must be an address (int)", name);
        return false;
    }
    *out = PyLong_AsVoidPtr(value);
    if (*out == nullptr) {
        if (PyErr_Occurred() == nullptr) PyErr_Format(PyExc_ValueError, "%s must not be a null address", name);
        return false;
    }
    return true;
}

PyObject* pdf_place(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    return binding::guarded([&]() -> PyObject* {
        if (nargs != 2) {
            PyErr_Format(PyExc_TypeError, "pdf_place() takes 2 positional arguments but %zd %s given", nargs,
                         nargs == 1 ? "was" : "were");
            return nullptr;
        }
        pdf_text::View view{};
        if (!read_view(args[0], &view)) return nullptr;
        return pdf_place_impl(view, args[0], args[1]);
    });
}

int add_pdf_constants(PyObject* module) noexcept {
    // The bits of the Unicode facts, by name, for the reader that computes them.
    py::object facts = py::object::steal(PyDict_New());
    if (!facts) return -1;
    for (const pdf_text::FactName& f : pdf_text::kFactNames) {
        py::object bit = py::object::steal(PyLong_FromLong(f.bit));
        if (!bit || PyDict_SetItemString(facts.get(), f.name, bit.get()) != 0) return -1;
    }
    if (PyModule_AddObjectRef(module, "PDF_FACTS", facts.get()) != 0) return -1;
    // The entry of a facts table that is not known yet.
    if (PyModule_AddIntConstant(module, "PDF_UNKNOWN_FACTS", kUnknownFacts) != 0) return -1;
    // Where a running head or foot stands, as the automatic ordering reads
    // it: the furniture search of the PDF reader finds the same ones.
    const auto_::Settings settings{};
    py::object head = py::object::steal(Py_BuildValue("(dd)", settings.head_zone, settings.head_height));
    if (!head || PyModule_AddObjectRef(module, "RUNNING_HEAD", head.get()) != 0) return -1;
    // The other thresholds of that search: how far in a page number alone may stand, and
    // the sizes of a title and of small print, as parts of the typical line.
    py::object sizes = py::object::steal(
        Py_BuildValue("(ddd)", pdf_text::kNumberZone, pdf_text::kLarger, pdf_text::kSmaller));
    if (!sizes) return -1;
    return PyModule_AddObjectRef(module, "ROLE_THRESHOLDS", sizes.get());
}

}  // namespace quorlex::array_module
