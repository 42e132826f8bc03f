// Type checks with the module's "not an instance" messages.
#pragma once

#include "binding/compat.hpp"

#include <string>
#include <string_view>

namespace quorlex::core_module {

// "'{type}' object is not an instance of '{class}'", or
// "'None' is not an instance of '{class}'" for None. When the qualified name
// of the object's type cannot be read, "<failed to extract type name>"
// stands in for it.
std::string not_instance_message(PyObject* obj, std::string_view class_name) noexcept;

// The qualified name of `type`, or null with the error cleared.
std::string qualified_name(PyTypeObject* type, bool* ok) noexcept;

// True when `obj` is an instance of `type` (or of a subtype); otherwise sets
// TypeError with the message above, naming `type` by its qualified name.
bool check_instance(PyObject* obj, PyTypeObject* type) noexcept;

}  // namespace quorlex::core_module
