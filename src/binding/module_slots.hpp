// What the two native modules share as modules: the slots of a module
// definition, and the function that empties the logging bridge's caches.
#pragma once

#include "binding/compat.hpp"

#include "diagnostics/python_bridge.hpp"

namespace quorlex::binding {

// The slots of a module whose execution step is `Exec`; the module does
// not need the GIL on interpreters that can run without one.
template <int (*Exec)(PyObject*)>
inline PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(Exec)},
#ifdef Py_mod_gil
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
#endif
    {0, nullptr},  // sentinel
};

// reset_log_cache(): forgets the cached levels of this module's loggers.
inline PyObject* reset_log_cache(PyObject*, PyObject*) {
    diag::reset_log_cache();
    Py_RETURN_NONE;
}

}  // namespace quorlex::binding
