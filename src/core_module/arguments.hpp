// Binding of positional and keyword arguments to the parameters of the
// module's callables, with the interpreter-style TypeError messages.
#pragma once

#include "binding/compat.hpp"

#include <cstddef>
#include <span>

namespace quorlex::core_module {

// What a callable accepts: every parameter may be given by position or by
// keyword; the first `required` parameters must be given.
struct FunctionDescription {
    const char* class_name;  // null for module functions
    const char* function_name;
    std::span<const char* const> parameters;
    std::size_t required;
};

// Binds a fast call (positional array plus keyword-name tuple) to the
// parameters: out[i] is the borrowed value of parameter i, or null when it
// was not given. Returns false with TypeError set on a binding error.
bool bind_fastcall(const FunctionDescription& desc, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                   std::span<PyObject*> out) noexcept;

// The same for a tuple of positional arguments and a dict of keywords (may
// be null), as a type's new slot receives them.
bool bind_tuple_dict(const FunctionDescription& desc, PyObject* args, PyObject* kwargs,
                     std::span<PyObject*> out) noexcept;

}  // namespace quorlex::core_module
