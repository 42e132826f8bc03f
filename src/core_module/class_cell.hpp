// Publication of a process-wide type object that is created on first need.
#pragma once

#include "binding/compat.hpp"

#include <atomic>
#include <utility>

#include "binding/pyobject.hpp"

namespace quorlex::core_module {

// Publishes `created` in `cell` unless another thread published a type
// first; returns the type in the cell. The cell owns its type for the rest
// of the process; a type that lost the race is released.
inline PyTypeObject* publish_type(std::atomic<PyTypeObject*>& cell, py::object created) noexcept {
    PyTypeObject* expected = nullptr;
    auto* type = reinterpret_cast<PyTypeObject*>(created.get());
    if (!cell.compare_exchange_strong(expected, type, std::memory_order_acq_rel)) return expected;
    static_cast<void>(created.release());
    return type;
}

}  // namespace quorlex::core_module
