// Failure reporting. A caller's mistake becomes a Python exception; a failure
// of the module itself (exhausted memory, a CPython call failing where it
// must not, a broken invariant) writes a diagnostic to stderr and aborts.
#pragma once

#include "binding/compat.hpp"

#include <cstddef>
#include <source_location>
#include <string>
#include <string_view>

#include "binding/pyobject.hpp"

namespace quorlex::diag {

// Writes "thread '<name>' failed at <file>:<line>:" and the message, then
// aborts the process.
[[noreturn]] void fail(std::string_view message,
                       std::source_location where = std::source_location::current()) noexcept;

// Writes "memory allocation of <bytes> bytes failed" and aborts.
[[noreturn]] void fail_allocation(std::size_t bytes) noexcept;

// A CPython call returned null where the module counts on success: reports
// the pending exception as unraisable, then fails with
// "PyObject pointer is null".
[[noreturn]] void fail_null_object(std::source_location where = std::source_location::current()) noexcept;

// Returns `p` as an owned reference, or fails when the call producing it
// returned null.
inline py::object expect(PyObject* p, std::source_location where = std::source_location::current()) noexcept {
    if (p == nullptr) fail_null_object(where);
    return py::object::steal(p);
}

// Takes the pending exception from the interpreter. With none pending, a
// SystemError "attempted to fetch exception but none was set" stands in.
// An exception of exactly the internal-failure class means an internal
// failure raised earlier comes back through Python code: the process ends.
py::object fetch_exception() noexcept;

// Makes `exc` the pending exception (consumes it).
void raise(py::object exc) noexcept;

// Sets a new exception of `type` with `message`.
void raise_new(PyObject* type, std::string_view message) noexcept;

// A new exception object of `type` with `message`; sets nothing.
py::object new_exception(PyObject* type, std::string_view message) noexcept;

// str() of `obj`; when str() raises, that error is reported as unraisable
// and "<unprintable {type name} object>" stands in.
std::string text_of(PyObject* obj) noexcept;

// The internal-failure exception class (created on first need).
PyObject* internal_failure_class() noexcept;

}  // namespace quorlex::diag
