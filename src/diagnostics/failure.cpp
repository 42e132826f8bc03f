/*
 * Turns failures into one of two outcomes: fatal ones write a diagnostic to stderr, flush it and
 * abort the process, while recoverable ones become a pending Python exception. The
 * internal-failure class is created lazily and published once through an atomic pointer.
 * fetch_exception takes the pending exception and ends the process when its exact type is that
 * class. new_exception only builds exception objects; raise and raise_new make them pending.
 */
#include "diagnostics/failure.hpp"

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace quorlex::diag {
namespace {

constexpr const char* kInternalFailureName = "_quorlex_core.InternalFailure";
constexpr const char* kInternalFailureDoc =
    "Raised when the native code of _quorlex_core fails internally.\n"
    "\n"
    "Like SystemExit, it derives from BaseException, so that it usually\n"
    "propagates through the whole stack and makes the interpreter exit.";

// Holds the class's one strong reference once published; nothing ever decrements it.
std::atomic<PyObject*> g_internal_failure{nullptr};  // process-wide, never released

void write_thread_header(const std::source_location& where) noexcept {
    char name[64] = "<unnamed>";
    // A failed name lookup or an empty name both fall back to "<unnamed>".
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || name[0] == '\0') {
        std::snprintf(name, sizeof name, "<unnamed>");
    }
    std::fprintf(stderr, "thread '%s' failed at %s:%u:\n", name, where.file_name(),
                 static_cast<unsigned>(where.line()));
}

// Ends the process because an internal failure raised as a Python exception
// came back from Python code.
[[noreturn]] void resume_internal_failure(py::object exc) noexcept {
    std::fprintf(stderr, "An internal failure of _quorlex_core resumes after returning from Python code.\n");
    std::fprintf(stderr, "Python stack trace below:\n");
    // The exception is made pending again so that PyErr_PrintEx can print it with its traceback;
    // the argument 0 keeps it from setting sys.last_* values.
    compat::set_raised_exception(exc.release());
    PyErr_PrintEx(0);
    std::fflush(stderr);
    std::abort();
}

}  // namespace

void fail(std::string_view message, std::source_location where) noexcept {
    write_thread_header(where);
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    // Flushed before abort so the diagnostic is not lost in a buffer.
    std::fflush(stderr);
    std::abort();
}

void fail_allocation(std::size_t bytes) noexcept {
    std::fprintf(stderr, "memory allocation of %zu bytes failed\n", bytes);
    std::fflush(stderr);
    std::abort();
}

void fail_null_object(std::source_location where) noexcept {
    // Reported first because the abort that follows would otherwise discard the pending exception
    // unseen.
    if (PyErr_Occurred() != nullptr) PyErr_WriteUnraisable(nullptr);
    fail("PyObject pointer is null", where);
}

PyObject* internal_failure_class() noexcept {
    // Fast path: the acquire load pairs with the acq_rel publish below, so a non-null class is
    // fully built.
    if (PyObject* ready = g_internal_failure.load(std::memory_order_acquire)) return ready;
    py::object created = py::object::steal(
        PyErr_NewExceptionWithDoc(kInternalFailureName, kInternalFailureDoc, PyExc_BaseException, nullptr));
    if (!created) fail_null_object();
    // Without the interpreter lock two threads may create the class at once;
    // the first one published is the class, the other one is dropped.
    PyObject* expected = nullptr;
    if (!g_internal_failure.compare_exchange_strong(expected, created.get(), std::memory_order_acq_rel)) {
        // On a lost race `expected` now holds the published class; the copy in `created` goes out
        // of scope with it.
        return expected;
    }
    // The global keeps the reference; callers get a borrowed pointer.
    return created.release();
}

py::object fetch_exception() noexcept {
    py::object exc = py::object::steal(compat::get_raised_exception());
    // The class exists from the first exception taken on.
    PyObject* failure_class = internal_failure_class();
    if (!exc) {
        // With nothing pending, a SystemError built here is returned in place of a fetched
        // exception.
        return new_exception(PyExc_SystemError, "attempted to fetch exception but none was set");
    }
    // Exact type comparison: subclasses of the internal-failure class are returned normally.
    if (reinterpret_cast<PyObject*>(Py_TYPE(exc.get())) == failure_class) resume_internal_failure(std::move(exc));
    return exc;
}

void raise(py::object exc) noexcept {
    compat::set_raised_exception(exc.release());
}

py::object new_exception(PyObject* type, std::string_view message) noexcept {
    if (!PyExceptionClass_Check(type)) {
        // The recursion ends at once, since PyExc_TypeError is itself an exception class.
        return new_exception(PyExc_TypeError, "exceptions must derive from BaseException");
    }
    py::object text = expect(PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size())));
    py::object exc = py::object::steal(PyObject_CallOneArg(type, text.get()));
    // When the constructor raises, that exception is returned in place of the requested one.
    if (!exc) return fetch_exception();
    return exc;
}

void raise_new(PyObject* type, std::string_view message) noexcept {
    raise(new_exception(type, message));
}

std::string text_of(PyObject* obj) noexcept {
    py::object text = py::object::steal(PyObject_Str(obj));
    if (text) {
        Py_ssize_t size = 0;
        const char* utf8 = PyUnicode_AsUTF8AndSize(text.get(), &size);
        if (utf8 != nullptr) return std::string(utf8, static_cast<std::size_t>(size));
    }
    // str() failed or gave text that cannot be encoded; the error is reported with `obj` as
    // context before falling back to the type name.
    PyErr_WriteUnraisable(obj);
    py::object type_name = py::object::steal(PyType_GetName(Py_TYPE(obj)));
    if (type_name) {
        const char* name = PyUnicode_AsUTF8(type_name.get());
        if (name != nullptr) return std::string("<unprintable ") + name + " object>";
    }
    // Clears any error left by the type-name fallback so nothing stays pending.
    PyErr_Clear();
    return "<unprintable object>";
}

}  // namespace quorlex::diag
