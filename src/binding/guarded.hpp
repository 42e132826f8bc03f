// The edge between the interpreter and C++: a call of a module function
// runs its body here, and no C++ exception gets past.
#pragma once

#include "binding/compat.hpp"

#include <exception>
#include <new>

#include "diagnostics/failure.hpp"

namespace quorlex::binding {

// Runs `body` and turns any C++ exception into an internal failure: none
// may cross into the interpreter.
template <class Body>
PyObject* guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        diag::fail("memory allocation failed");
    } catch (const std::exception& e) {
        diag::fail(e.what());
    } catch (...) {
        diag::fail("unknown C++ exception");
    }
}

}  // namespace quorlex::binding
