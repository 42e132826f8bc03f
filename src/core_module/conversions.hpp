// Conversions of Python values to the module's C++ values. Each returns
// false with a Python exception set on failure.
#pragma once

#include "binding/compat.hpp"

#include <cstdint>
#include <string_view>

namespace quorlex::core_module {

// Replaces a pending exception of exactly TypeError by
// TypeError("argument '{name}': {text}") whose __cause__ is the replaced
// exception's cause; any other pending exception is left as it is.
void reword_argument_error(std::string_view name) noexcept;

// To the nearest 32-bit float (exact float objects directly, anything else
// through __float__ / __index__). Not reworded.
bool to_f32(PyObject* obj, float* out) noexcept;

// To an unsigned 64-bit integer (ints directly, anything else through
// __index__). Not reworded.
bool to_u64(PyObject* obj, std::uint64_t* out) noexcept;

// The same, with a failure reworded for the parameter `name`.
bool extract_f32(PyObject* obj, std::string_view name, float* out) noexcept;
bool extract_u64(PyObject* obj, std::string_view name, std::uint64_t* out) noexcept;

}  // namespace quorlex::core_module
