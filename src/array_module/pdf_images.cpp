#include "array_module/pdf_images.hpp"

#include <array>

#include "array_module/pdf_lines.hpp"
#include "array_module/pdfium_structs.hpp"

#include "binding/guarded.hpp"
#include "binding/pyobject.hpp"

namespace quorlex::array_module {
namespace {

// The functions of PDFium's public C API that walk a page's objects
// (fpdf_edit.h); FPDF_PAGE and FPDF_PAGEOBJECT are opaque pointers and
// FPDF_BOOL an int.
struct Pdfium {
    int (*page_count_objects)(void* page);
    void* (*page_get_object)(void* page, int index);
    int (*form_count_objects)(void* form);
    void* (*form_get_object)(void* form, unsigned long index);
    int (*get_type)(void* object);
    int (*get_matrix)(void* object, FsMatrix* matrix);
    int (*get_bounds)(void* object, float* left, float* bottom, float* right, float* top);
};

// FPDF_PAGEOBJ_IMAGE and FPDF_PAGEOBJ_FORM (fpdf_edit.h).
constexpr int kImageObject = 3;
constexpr int kFormObject = 5;
// How deep forms inside forms are searched.
constexpr int kDeepestForm = 15;

// A PDF matrix (a, b, c, d, e, f) in double precision, as Python floats hold it.
using Matrix = std::array<double, 6>;
constexpr Matrix kIdentity = {1.0, 0.0, 0.0, 1.0, 0.0, 0.0};

// `m` then `n` (PDF matrices act on row vectors).
Matrix times(const Matrix& m, const Matrix& n) noexcept {
    const auto [a, b, c, d, e, f] = m;
    const auto [p, q, r, s, t, u] = n;
    return {a * p + b * r, a * q + b * s, c * p + d * r, c * q + d * s, e * p + f * r + t, e * q + f * s + u};
}

Matrix matrix_of(const Pdfium& pdfium, void* object) noexcept {
    FsMatrix m{};
    if (pdfium.get_matrix(object, &m) == 0) return kIdentity;
    return {m.a, m.b, m.c, m.d, m.e, m.f};
}

class Walk {
public:
    Walk(const Pdfium& pdfium, PyObject* out) noexcept : pdfium_(pdfium), out_(out) {}

    // Appends the bounds of the images of a page (`form` false) or a form
    // object to the list; false with an exception set when that fails.
    bool images(void* parent, bool form, const Matrix& outer, int depth) {
        const int count = form ? pdfium_.form_count_objects(parent) : pdfium_.page_count_objects(parent);
        for (int index = 0; index < count; ++index) {
            void* object = form ? pdfium_.form_get_object(parent, static_cast<unsigned long>(index))
                                : pdfium_.page_get_object(parent, index);
            if (object == nullptr) continue;
            const int kind = pdfium_.get_type(object);
            if (kind == kImageObject) {
                if (!add_bounds(object, outer)) return false;
            } else if (kind == kFormObject && depth < kDeepestForm) {
                if (!images(object, true, times(matrix_of(pdfium_, object), outer), depth + 1)) return false;
            }
        }
        return true;
    }

private:
    // The object's bounds in page space, through the matrices of the forms that hold it.
    bool add_bounds(void* object, const Matrix& outer) {
        float l = 0.0F;
        float b = 0.0F;
        float r = 0.0F;
        float t = 0.0F;
        if (pdfium_.get_bounds(object, &l, &b, &r, &t) == 0) return true;
        double edge[4] = {l, b, r, t};
        if (outer != kIdentity) {
            const auto [ma, mb, mc, md, me, mf] = outer;
            const double corners[4][2] = {{l, b}, {r, b}, {l, t}, {r, t}};
            double xs[4];
            double ys[4];
            for (int k = 0; k < 4; ++k) {
                const double x = corners[k][0];
                const double y = corners[k][1];
                xs[k] = x * ma + y * mc + me;
                ys[k] = x * mb + y * md + mf;
            }
            // the first of equal values, as Python's min and max keep it
            edge[0] = xs[0];
            edge[1] = ys[0];
            edge[2] = xs[0];
            edge[3] = ys[0];
            for (int k = 1; k < 4; ++k) {
                if (xs[k] < edge[0]) edge[0] = xs[k];
                if (ys[k] < edge[1]) edge[1] = ys[k];
                if (xs[k] > edge[2]) edge[2] = xs[k];
                if (ys[k] > edge[3]) edge[3] = ys[k];
            }
        }
        py::object bounds = py::object::steal(Py_BuildValue("(dddd)", edge[0], edge[1], edge[2], edge[3]));
        return bounds && PyList_Append(out_, bounds.get()) == 0;
    }

    const Pdfium& pdfium_;
    PyObject* out_;
};

bool read_functions(PyObject* tuple, Pdfium* out) noexcept {
    constexpr Py_ssize_t kCount = 7;
    if (!PyTuple_Check(tuple) || PyTuple_GET_SIZE(tuple) != kCount) {
        PyErr_SetString(PyExc_TypeError, "functions must be a tuple of 7 addresses");
        return false;
    }
    void* address[kCount];
    for (Py_ssize_t i = 0; i < kCount; ++i)
        if (!read_address(PyTuple_GET_ITEM(tuple, i), "functions", &address[i])) return false;
    // Function pointers from object pointers: the addresses are those of
    // the C functions as ctypes found them in PDFium's shared library.
    out->page_count_objects = reinterpret_cast<decltype(out->page_count_objects)>(address[0]);
    out->page_get_object = reinterpret_cast<decltype(out->page_get_object)>(address[1]);
    out->form_count_objects = reinterpret_cast<decltype(out->form_count_objects)>(address[2]);
    out->form_get_object = reinterpret_cast<decltype(out->form_get_object)>(address[3]);
    out->get_type = reinterpret_cast<decltype(out->get_type)>(address[4]);
    out->get_matrix = reinterpret_cast<decltype(out->get_matrix)>(address[5]);
    out->get_bounds = reinterpret_cast<decltype(out->get_bounds)>(address[6]);
    return true;
}

}  // namespace

PyObject* pdf_images(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    return binding::guarded([&]() -> PyObject* {
        if (nargs != 2) {
            PyErr_Format(PyExc_TypeError, "pdf_images() takes 2 positional arguments but %zd %s given", nargs,
                         nargs == 1 ? "was" : "were");
            return nullptr;
        }
        Pdfium pdfium{};
        void* page = nullptr;
        if (!read_functions(args[0], &pdfium)) return nullptr;
        if (!read_address(args[1], "page", &page)) return nullptr;
        py::object out = py::object::steal(PyList_New(0));
        if (!out) return nullptr;
        if (!Walk(pdfium, out.get()).images(page, false, kIdentity, 0)) return nullptr;
        return out.release();
    });
}

}  // namespace quorlex::array_module
