// Conversions of the entry functions' arguments (elements, page bounds,
// configuration) to engine input, and of the engine's ids to a Python list.
#pragma once

#include "binding/compat.hpp"

#include <cstdint>
#include <optional>
#include <vector>

#include "engines/records.hpp"

namespace quorlex::core_module {

// Copies the records of a sequence of Element objects, in iteration order.
// False with the exception set (TypeErrors reworded for 'elements').
bool convert_elements(PyObject* obj, std::vector<Element>* out) noexcept;

// Four floats from a tuple of length 4. False with the exception set.
bool convert_page_bounds(PyObject* obj, PageBounds* out) noexcept;

// Absent (null) or None gives no configuration; otherwise the values of an
// XYCutConfig. False with the exception set.
bool convert_config(PyObject* obj, std::optional<XYCutConfig>* out) noexcept;

// A new list of ints, one per id, in order. Never fails: the interpreter
// running out of memory here is an internal failure.
PyObject* ids_to_list(const std::vector<std::uint64_t>& ids) noexcept;

}  // namespace quorlex::core_module
