// Python numbers to the module's 32-bit floats and 64-bit ids, and the
// rewording of a failed conversion so that it names the argument.
#include "core_module/conversions.hpp"

#include <string>

#include "diagnostics/failure.hpp"
#include "binding/pyobject.hpp"

namespace quorlex::core_module {

void reword_argument_error(std::string_view name) noexcept {
    if (PyErr_Occurred() == nullptr) return;
    py::object original = diag::fetch_exception();
    // Only a plain TypeError is reworded; subclasses and other errors keep
    // their identity so that callers can still catch them as raised.
    if (Py_TYPE(original.get()) != reinterpret_cast<PyTypeObject*>(PyExc_TypeError)) {
        diag::raise(std::move(original));
        return;
    }
    std::string message = "argument '";
    message += name;
    message += "': ";
    message += diag::text_of(original.get());
    py::object reworded = diag::new_exception(PyExc_TypeError, message);
    // The new error takes over the old one's cause (a new reference, stolen
    // by the setter; null leaves the cause empty).
    PyException_SetCause(reworded.get(), PyException_GetCause(original.get()));
    diag::raise(std::move(reworded));
}

bool to_f32(PyObject* obj, float* out) noexcept {
    double value = 0.0;
    if (PyFloat_CheckExact(obj)) {
        value = PyFloat_AS_DOUBLE(obj);
    } else {
        value = PyFloat_AsDouble(obj);
        if (value == -1.0 && PyErr_Occurred() != nullptr) return false;
    }
    // Round to nearest; IEEE narrowing gives infinities past the float range
    // and keeps NaN.
    *out = static_cast<float>(value);
    return true;
}

bool to_u64(PyObject* obj, std::uint64_t* out) noexcept {
    unsigned long long value = 0;
    if (PyLong_Check(obj)) {
        value = PyLong_AsUnsignedLongLong(obj);
    } else {
        py::object index = py::object::steal(PyNumber_Index(obj));
        if (!index) return false;
        value = PyLong_AsUnsignedLongLong(index.get());
    }
    if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred() != nullptr) return false;
    *out = static_cast<std::uint64_t>(value);
    return true;
}

bool extract_f32(PyObject* obj, std::string_view name, float* out) noexcept {
    if (to_f32(obj, out)) return true;
    reword_argument_error(name);
    return false;
}

bool extract_u64(PyObject* obj, std::string_view name, std::uint64_t* out) noexcept {
    if (to_u64(obj, out)) return true;
    reword_argument_error(name);
    return false;
}

}  // namespace quorlex::core_module
