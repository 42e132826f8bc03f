/*
 * Turns the Python arguments of the array functions into engine records, and checks the caller's
 * output buffers. On any mismatch it sets a Python exception and returns false. Each buffer reader
 * acquires a view through a local Buffer, checks the element type with format_code and then the
 * shape and length, and copies the values out; the view is released on return, so the records
 * never point into caller memory. read_page and read_config share read_floats for tuples.
 * acquire_output is the one reader whose view outlives the call: the caller keeps that Buffer and
 * later fills it with write_ids.
 */
#include "array_module/array_arguments.hpp"

#include <bit>
#include <string>
#include <string_view>

#include "diagnostics/failure.hpp"

namespace quorlex::array_module {
namespace {

// The element type of a buffer format: a single struct character, with an
// optional native byte-order prefix ("@", "=", or "<" on little-endian hosts).
char format_code(const char* format) noexcept {
    // A null format means unsigned bytes under the buffer protocol, so it answers 'B' and passes
    // the uint8 checks.
    if (format == nullptr) return 'B';
    std::string_view f(format);
    // Only prefixes that keep the host's own layout are stripped. On a big-endian host '<' stays,
    // so "<d" is two characters there and fails; '>' and '!' are never stripped.
    if (!f.empty() && (f[0] == '@' || f[0] == '=' || (f[0] == '<' && std::endian::native == std::endian::little))) {
        f.remove_prefix(1);
    }
    // Anything longer than one code, such as "2f" or "ff", yields '\0', which matches no accepted
    // type.
    return f.size() == 1 ? f[0] : '\0';
}

bool fail_with(PyObject* type, const std::string& message) noexcept {
    diag::raise_new(type, message);
    return false;
}

// A tuple of exactly `count` real numbers, narrowed to 32-bit floats.
bool read_floats(PyObject* tuple, const char* name, std::span<float> out) noexcept {
    // Only a true tuple of the exact length passes; a list, or a tuple of three where four are
    // wanted, raises TypeError naming the argument.
    if (!PyTuple_Check(tuple) || PyTuple_GET_SIZE(tuple) != static_cast<Py_ssize_t>(out.size())) {
        return fail_with(PyExc_TypeError,
                         std::string(name) + " must be a tuple of " + std::to_string(out.size()) + " floats");
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double value = PyFloat_AsDouble(PyTuple_GET_ITEM(tuple, static_cast<Py_ssize_t>(i)));
        // -1.0 is the failure sentinel only when an exception is pending, so a real coordinate of
        // -1.0 is kept.
        if (value == -1.0 && PyErr_Occurred() != nullptr) return false;
        out[i] = static_cast<float>(value);
    }
    return true;
}

}  // namespace

bool read_boxes(PyObject* boxes, std::vector<Element>* out) noexcept {
    Buffer buffer;
    if (!buffer.acquire(boxes, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT)) return false;
    const Py_buffer& v = buffer.view();
    const char code = format_code(v.format);
    // The itemsize checks guard the pointer casts below: a 'd' of any size but 8, or an 'f' of any
    // size but 4, is refused.
    const bool is_double = code == 'd' && v.itemsize == 8;
    const bool is_float = code == 'f' && v.itemsize == 4;
    if (!is_double && !is_float) return fail_with(PyExc_TypeError, "boxes must hold float32 or float64 values");
    // The type is checked before the shape, so an int64 (n, 4) array reports TypeError, not
    // ValueError. shape[1] is read only after ndim is known to be 2.
    if (v.ndim != 2 || v.shape[1] != 4) return fail_with(PyExc_ValueError, "boxes must have shape (n, 4)");
    const auto n = static_cast<std::size_t>(v.shape[0]);
    // out is left untouched by every failure above and is cleared only once the buffer is
    // accepted; a (0, 4) buffer yields an empty vector and true.
    out->clear();
    out->reserve(n);
    // Each value narrowed to the nearest 32-bit float, as the core narrows
    // a Python float.
    if (is_double) {
        const auto* p = static_cast<const double*>(v.buf);
        for (std::size_t i = 0; i < n; ++i, p += 4) {
            // The row index i becomes the id, so the ids the engines put in order are the row
            // numbers later written to the output buffer.
            out->push_back({i, static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]),
                            static_cast<float>(p[3]), SemanticLabel::Regular});
        }
    } else {
        const auto* p = static_cast<const float*>(v.buf);
        for (std::size_t i = 0; i < n; ++i, p += 4) {
            out->push_back({i, p[0], p[1], p[2], p[3], SemanticLabel::Regular});
        }
    }
    return true;
}

bool read_labels(PyObject* labels, std::span<Element> elements) noexcept {
    Buffer buffer;
    if (!buffer.acquire(labels, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT)) return false;
    const Py_buffer& v = buffer.view();
    if (format_code(v.format) != 'B' || v.itemsize != 1 || v.ndim != 1) {
        return fail_with(PyExc_TypeError, "labels must be a 1-D uint8 buffer");
    }
    if (static_cast<std::size_t>(v.shape[0]) != elements.size()) {
        return fail_with(PyExc_ValueError, "labels has " + std::to_string(v.shape[0]) + " items but boxes has " +
                                               std::to_string(elements.size()));
    }
    const auto* codes = static_cast<const std::uint8_t*>(v.buf);
    // Labels are written as they are checked, so when labels[i] fails, records 0 to i-1 already
    // carry their new labels.
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (codes[i] >= kSemanticLabelCount) {
            return fail_with(PyExc_ValueError, "labels[" + std::to_string(i) + "] is not a label number: " +
                                                   std::to_string(codes[i]));
        }
        elements[i].label = static_cast<SemanticLabel>(codes[i]);
    }
    return true;
}

bool read_roles(PyObject* roles, std::size_t count, std::vector<auto_::Role>* out) noexcept {
    Buffer buffer;
    if (!buffer.acquire(roles, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT)) return false;
    const Py_buffer& v = buffer.view();
    if (format_code(v.format) != 'B' || v.itemsize != 1 || v.ndim != 1) {
        return fail_with(PyExc_TypeError, "roles must be a 1-D uint8 buffer");
    }
    if (static_cast<std::size_t>(v.shape[0]) != count) {
        return fail_with(PyExc_ValueError,
                         "roles has " + std::to_string(v.shape[0]) + " items but boxes has " + std::to_string(count));
    }
    const auto* codes = static_cast<const std::uint8_t*>(v.buf);
    // out is cleared before the loop, so after a bad roles[i] it holds exactly the roles of boxes
    // 0 to i-1.
    out->clear();
    out->reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // kLastRole is the highest valid number and is itself accepted, unlike the label check,
        // whose count is exclusive.
        if (codes[i] > static_cast<std::uint8_t>(auto_::kLastRole)) {
            return fail_with(PyExc_ValueError,
                             "roles[" + std::to_string(i) + "] is not a role number: " + std::to_string(codes[i]));
        }
        out->push_back(static_cast<auto_::Role>(codes[i]));
    }
    return true;
}

bool read_page(PyObject* page, PageBounds* out) noexcept {
    float values[4];
    if (!read_floats(page, "page", values)) return false;
    *out = {values[0], values[1], values[2], values[3]};
    return true;
}

bool read_config(PyObject* config, std::optional<XYCutConfig>* out) noexcept {
    // None is the only way to leave the configuration absent; any other object must be a tuple of
    // three.
    if (config == Py_None) {
        out->reset();
        return true;
    }
    float values[3];
    if (!read_floats(config, "config", values)) return false;
    *out = XYCutConfig{values[0], values[1], values[2]};
    return true;
}

bool acquire_output(PyObject* out, std::size_t count, Buffer* view, const char* name) noexcept {
    // PyBUF_WRITABLE makes read-only exporters such as bytes refuse here with their own exception.
    if (!view->acquire(out, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT | PyBUF_WRITABLE)) return false;
    const Py_buffer& v = view->view();
    const char code = format_code(v.format);
    // Both 'q' and 'l' are taken because a 64-bit long is reported as 'l' on LP64 hosts; the
    // itemsize check rejects 'l' where long is 4 bytes.
    if ((code != 'q' && code != 'l') || v.itemsize != 8 || v.ndim != 1) {
        return fail_with(PyExc_TypeError, std::string(name) + " must be a writable 1-D int64 buffer");
    }
    // The length must equal the number of boxes exactly, because write_ids writes one item per id
    // and checks no bound of its own.
    if (static_cast<std::size_t>(v.shape[0]) != count) {
        return fail_with(PyExc_ValueError, std::string(name) + " has " + std::to_string(v.shape[0]) +
                                               " items but boxes has " + std::to_string(count));
    }
    return true;
}

void write_ids(const Buffer& view, std::span<const std::uint64_t> ids) noexcept {
    auto* out = static_cast<std::int64_t*>(view.view().buf);
    // Precondition: ids.size() is no more than the length acquire_output checked. The ids are row
    // indices from read_boxes, so they keep their values as int64.
    for (std::size_t i = 0; i < ids.size(); ++i) out[i] = static_cast<std::int64_t>(ids[i]);
}

}  // namespace quorlex::array_module
