/*
 * Computes, for each group of box indices, the smallest box that holds all of the group's boxes.
 * It reads the coordinates from a float64 buffer and returns a new Python list of [left, top,
 * right, bottom] lists. block_unions checks the buffer and the outer list, then hands each group
 * to group_union. group_union reads each index with read_index and folds the ordered corners from
 * corners into a running union. The first failing group ends the loop, and the call returns null
 * with that group's exception set.
 */
#include "array_module/block_unions.hpp"

#include <cstring>
#include <span>

#include "array_module/buffer.hpp"
#include "binding/guarded.hpp"
#include "binding/pyobject.hpp"

namespace quorlex::array_module {
namespace {

// A box with its corners in order: the lower of each pair first. `b < a`
// and `b > a` decide as Python's min(a, b) and max(a, b) do, so that a tie
// (0.0 against -0.0) keeps the first.
struct Corners {
    double left;
    double top;
    double right;
    double bottom;
};

Corners corners(std::span<const double> values, std::size_t box) noexcept {
    const double x1 = values[4 * box];
    const double y1 = values[4 * box + 1];
    const double x2 = values[4 * box + 2];
    const double y2 = values[4 * box + 3];
    // Ties keep the first value. With x1 = 5 and x2 = 2 the box runs from left 2 to right 5. With
    // x1 = 0.0 and x2 = -0.0 both comparisons are false, so left and right are both 0.0.
    return {x2 < x1 ? x2 : x1, y2 < y1 ? y2 : y1, x2 > x1 ? x2 : x1, y2 > y1 ? y2 : y1};
}

// The index of a box from a group's item; false with an exception set.
bool read_index(PyObject* item, std::size_t boxes, std::size_t* out) noexcept {
    const Py_ssize_t index = PyLong_AsSsize_t(item);
    if (index == -1 && PyErr_Occurred() != nullptr) return false;
    // Negative indices are refused rather than counted from the end: with 3 boxes, both -1 and 3
    // raise IndexError.
    if (index < 0 || static_cast<std::size_t>(index) >= boxes) {
        PyErr_Format(PyExc_IndexError, "groups: box %zd out of range (%zu boxes)", index, boxes);
        return false;
    }
    *out = static_cast<std::size_t>(index);
    return true;
}

// The union of one group as a new list, or null with an exception set.
PyObject* group_union(std::span<const double> values, PyObject* group) {
    if (!PyList_Check(group) || PyList_GET_SIZE(group) == 0) {
        PyErr_SetString(PyExc_TypeError, "groups must be a list of non-empty lists of box indices");
        return nullptr;
    }
    // The caller has checked that the byte length is a multiple of 32, so values.size() is an
    // exact multiple of four.
    const std::size_t boxes = values.size() / 4;
    std::size_t box = 0;
    if (!read_index(PyList_GET_ITEM(group, 0), boxes, &box)) return nullptr;
    // The union starts from the first box rather than from infinities, so a one-box group returns
    // that box's ordered corners. The strict comparisons below keep the earlier value on ties.
    Corners u = corners(values, box);
    for (Py_ssize_t k = 1; k < PyList_GET_SIZE(group); ++k) {
        if (!read_index(PyList_GET_ITEM(group, k), boxes, &box)) return nullptr;
        const Corners c = corners(values, box);
        if (c.left < u.left) u.left = c.left;
        if (c.top < u.top) u.top = c.top;
        if (c.right > u.right) u.right = c.right;
        if (c.bottom > u.bottom) u.bottom = c.bottom;
    }
    return Py_BuildValue("[dddd]", u.left, u.top, u.right, u.bottom);
}

}  // namespace

PyObject* block_unions(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    return binding::guarded([&]() -> PyObject* {
        if (nargs != 2) {
            PyErr_Format(PyExc_TypeError, "block_unions() takes 2 positional arguments but %zd %s given", nargs,
                         nargs == 1 ? "was" : "were");
            return nullptr;
        }
        Buffer buffer;
        if (!buffer.acquire(args[0], PyBUF_C_CONTIGUOUS | PyBUF_FORMAT)) return nullptr;
        const Py_buffer& view = buffer.view();
        // The format must be exactly "d", so "<d" or "=d" is refused here, unlike in the array
        // functions. len % 32 demands whole boxes of four 8-byte values, so 40 bytes fails.
        if (view.itemsize != 8 || view.format == nullptr || std::strcmp(view.format, "d") != 0 ||
            view.len % 32 != 0) {
            PyErr_SetString(PyExc_ValueError, "values must be float64, four a box");
            return nullptr;
        }
        if (!PyList_Check(args[1])) {
            PyErr_SetString(PyExc_TypeError, "groups must be a list of non-empty lists of box indices");
            return nullptr;
        }
        const std::span<const double> values(static_cast<const double*>(view.buf),
                                             static_cast<std::size_t>(view.len) / 8);
        const Py_ssize_t count = PyList_GET_SIZE(args[1]);
        // PyList_New leaves its slots empty. They are filled in order below, and PyList_SET_ITEM
        // takes over the reference that group_union returned.
        py::object out = py::object::steal(PyList_New(count));
        if (!out) return nullptr;
        for (Py_ssize_t k = 0; k < count; ++k) {
            PyObject* box = group_union(values, PyList_GET_ITEM(args[1], k));
            if (box == nullptr) return nullptr;
            PyList_SET_ITEM(out.get(), k, box);
        }
        return out.release();
    });
}

}  // namespace quorlex::array_module
