// Ownership of a buffer view: `Buffer` releases the view it holds when it
// goes out of scope, like `py::object` does for references.
#pragma once

#include "binding/compat.hpp"

#include <utility>

namespace quorlex::array_module {

class Buffer {
public:
    Buffer() noexcept = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() {
        if (held_) PyBuffer_Release(&view_);
    }

    // Asks `obj` for a view with `flags`; false with the exporter's
    // exception set when it refuses.
    bool acquire(PyObject* obj, int flags) noexcept {
        if (held_) return false;
        held_ = PyObject_GetBuffer(obj, &view_, flags) == 0;
        return held_;
    }

    const Py_buffer& view() const noexcept { return view_; }

private:
    Py_buffer view_{};
    bool held_ = false;
};

}  // namespace quorlex::array_module
