#include "array_module/pdf_roles.hpp"

#include <cstddef>
#include <vector>

#include "binding/guarded.hpp"
#include "binding/pyobject.hpp"
#include "engines/auto/settings.hpp"
#include "pdf_text/roles.hpp"

namespace quorlex::array_module {
namespace {

// The label each role gives its box (none for body text and pictures).
const char* label_of(pdf_text::Role role) noexcept {
    switch (role) {
        case pdf_text::Role::kHeader:
            return "Page-header";
        case pdf_text::Role::kFooter:
            return "Page-footer";
        case pdf_text::Role::kPageNumber:
            return "page-number";
        case pdf_text::Role::kFootnote:
            return "Footnote";
        case pdf_text::Role::kNone:
            break;
    }
    return nullptr;
}

// The number a line's text starts with (after white space), in up to six
// decimal digits (0-9) that white space or the end of the text follows, or
// -1: a listing's line number, or a footnote's mark (not an item's "2.").
long leading_number(PyObject* text) noexcept {
    const Py_ssize_t n = PyUnicode_GET_LENGTH(text);
    Py_ssize_t k = 0;
    while (k < n && Py_UNICODE_ISSPACE(PyUnicode_READ_CHAR(text, k))) ++k;
    long value = 0;
    Py_ssize_t digits = 0;
    for (; k < n && digits <= 6; ++k, ++digits) {
        const Py_UCS4 c = PyUnicode_READ_CHAR(text, k);
        if (c < '0' || c > '9') break;
        value = 10 * value + static_cast<long>(c - '0');
    }
    const bool parted = k == n || Py_UNICODE_ISSPACE(PyUnicode_READ_CHAR(text, k));
    return digits >= 1 && digits <= 6 && parted ? value : -1;
}

// A box's dict and its line's text (none for a picture), held while the
// tests, which run Python code, are asked: they may change the boxes.
struct Held {
    py::object box;
    py::object text;
};

// The boxes as the search reads them; false with an exception set for a
// box that is not a dict with a "bbox" of 4 numbers and a "text" that is a
// string or None (absent for a picture).
bool read_boxes(PyObject* list, std::vector<pdf_text::RoleBox>* out, std::vector<Held>* held) {
    if (!PyList_Check(list)) {
        PyErr_SetString(PyExc_TypeError, "boxes must be a list of dicts");
        return false;
    }
    const Py_ssize_t n = PyList_GET_SIZE(list);
    out->reserve(static_cast<std::size_t>(n));
    held->reserve(static_cast<std::size_t>(n));
    // Every object read is held while it is read: a number's __float__ is Python code too.
    for (Py_ssize_t k = 0; k < PyList_GET_SIZE(list); ++k) {
        py::object box = py::object::borrow(PyList_GET_ITEM(list, k));
        py::object bbox = py::object::borrow(PyDict_Check(box.get()) ? PyDict_GetItemString(box.get(), "bbox") : nullptr);
        double edge[4];
        for (Py_ssize_t i = 0; i < 4; ++i) {
            if (!bbox || !PyList_Check(bbox.get()) || PyList_GET_SIZE(bbox.get()) != 4) {
                PyErr_Format(PyExc_TypeError, "boxes[%zd] must be a dict with a \"bbox\" list of 4 numbers", k);
                return false;
            }
            py::object value = py::object::borrow(PyList_GET_ITEM(bbox.get(), i));
            edge[i] = PyFloat_AsDouble(value.get());
            if (edge[i] == -1.0 && PyErr_Occurred() != nullptr) return false;
        }
        PyObject* text = PyDict_GetItemString(box.get(), "text");
        if (text == Py_None) text = nullptr;
        if (text != nullptr && !PyUnicode_Check(text)) {
            PyErr_Format(PyExc_TypeError, "boxes[%zd].text must be a string or None", k);
            return false;
        }
        const auto length = text == nullptr ? 0 : static_cast<std::size_t>(PyUnicode_GET_LENGTH(text));
        out->push_back({{edge[0], edge[1], edge[2], edge[3]}, text != nullptr, length,
                        text == nullptr ? -1 : leading_number(text)});
        held->push_back({std::move(box), py::object::borrow(text)});
    }
    return true;
}

// A test of a line's text by a Python callable; the first error it raises
// is kept (the test answers false from then on) for the caller to report.
class TextTest {
public:
    TextTest(PyObject* test, const std::vector<Held>& held, bool* failed) noexcept
        : test_(test), held_(held), failed_(failed) {}

    bool operator()(std::size_t k) const {
        if (*failed_) return false;
        py::object answer = py::object::steal(PyObject_CallOneArg(test_, held_[k].text.get()));
        const int truth = answer ? PyObject_IsTrue(answer.get()) : -1;
        if (truth < 0) *failed_ = true;
        return truth > 0;
    }

private:
    PyObject* test_;
    const std::vector<Held>& held_;
    bool* failed_;
};

PyObject* pdf_roles_impl(PyObject* list, double height, bool rtl, PyObject* is_number, PyObject* is_marked) {
    std::vector<pdf_text::RoleBox> boxes;
    std::vector<Held> held;
    if (!read_boxes(list, &boxes, &held)) return nullptr;
    // Where the automatic ordering looks for running heads and feet too.
    const auto_::Settings settings{};
    const pdf_text::RoleZones zones{settings.head_zone, settings.head_height};
    bool failed = false;
    const pdf_text::LineTest number = TextTest(is_number, held, &failed);
    const pdf_text::LineTest marked = TextTest(is_marked, held, &failed);
    const std::vector<pdf_text::Role> roles = pdf_text::page_roles(boxes, height, rtl, zones, number, marked);
    if (failed) return nullptr;
    for (std::size_t k = 0; k < roles.size(); ++k) {
        const char* label = label_of(roles[k]);
        if (label == nullptr) continue;
        py::object name = py::object::steal(PyUnicode_InternFromString(label));
        if (!name || PyDict_SetItemString(held[k].box.get(), "label", name.get()) != 0) return nullptr;
    }
    Py_RETURN_NONE;
}

}  // namespace

PyObject* pdf_roles(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    return binding::guarded([&]() -> PyObject* {
        if (nargs != 5) {
            PyErr_Format(PyExc_TypeError, "pdf_roles() takes 5 positional arguments but %zd %s given", nargs,
                         nargs == 1 ? "was" : "were");
            return nullptr;
        }
        const double height = PyFloat_AsDouble(args[1]);
        if (height == -1.0 && PyErr_Occurred() != nullptr) return nullptr;
        const int rtl = PyObject_IsTrue(args[2]);
        if (rtl < 0) return nullptr;
        if (!PyCallable_Check(args[3]) || !PyCallable_Check(args[4])) {
            PyErr_SetString(PyExc_TypeError, "is_number and is_marked must be callable");
            return nullptr;
        }
        return pdf_roles_impl(args[0], height, rtl != 0, args[3], args[4]);
    });
}

}  // namespace quorlex::array_module
