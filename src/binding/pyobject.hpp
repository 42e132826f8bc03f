// Ownership of Python references: `object` owns one strong reference and
// releases it when it goes out of scope.
#pragma once

#include "binding/compat.hpp"

#include <utility>

namespace quorlex::py {

class object {
public:
    object() noexcept = default;
    // Takes over a new reference (may be null).
    static object steal(PyObject* p) noexcept { return object(p); }
    // Adds a reference to a borrowed pointer (may be null).
    static object borrow(PyObject* p) noexcept { return object(Py_XNewRef(p)); }

    object(object&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    object& operator=(object&& other) noexcept {
        if (this != &other) {
            PyObject* old = std::exchange(p_, std::exchange(other.p_, nullptr));
            Py_XDECREF(old);
        }
        return *this;
    }
    object(const object&) = delete;
    object& operator=(const object&) = delete;
    ~object() { Py_XDECREF(p_); }

    PyObject* get() const noexcept { return p_; }
    // Gives up ownership and returns the reference.
    [[nodiscard]] PyObject* release() noexcept { return std::exchange(p_, nullptr); }
    explicit operator bool() const noexcept { return p_ != nullptr; }

private:
    explicit object(PyObject* p) noexcept : p_(p) {}
    PyObject* p_ = nullptr;
};

}  // namespace quorlex::py
