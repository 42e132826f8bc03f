// The module _quorlex_core: definition, execution step and registration of
// its functions and classes.
#include "compat.hpp"

#include <string_view>

#include "diagnostics/failure.hpp"
#include "diagnostics/python_bridge.hpp"
#include "instance_check.hpp"
#include "pyobject.hpp"

namespace quorlex::surface {
namespace {

// --- functions -------------------------------------------------------------

PyObject* reset_log_cache(PyObject*, PyObject*) {
    diag::reset_log_cache();
    Py_RETURN_NONE;
}

constexpr const char* kResetLogCacheDoc =
    "reset_log_cache()\n--\n\n"
    "Restablece la caché de niveles de log del puente de logging.\n"
    "\n"
    "El puente guarda en caché los niveles de log de Python para evitar la\n"
    "sobrecarga de consultarlos en cada llamada. Llámala después de\n"
    "reconfigurar `logging` en Python para que los cambios sean visibles\n"
    "para el código nativo del módulo.";

PyMethodDef reset_log_cache_def = {"reset_log_cache", reset_log_cache, METH_NOARGS, kResetLogCacheDoc};

// --- registration ----------------------------------------------------------

// Appends `name` to the module's __all__ (created when missing) and sets the
// attribute.
int add(PyObject* module, PyObject* name, PyObject* value) {
    // A null result is an error; only AttributeError counts as a missing __all__, and any other
    // exception is passed on with -1.
    py::object all = py::object::steal(PyObject_GetAttrString(module, "__all__"));
    if (!all) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
        PyErr_Clear();
        // The new empty list is stored on the module before anything is appended, so the module
        // holds __all__ even if a later step fails.
        all = diag::expect(PyList_New(0));
        if (PyObject_SetAttrString(module, "__all__", all.get()) < 0) return -1;
    }
    if (!PyList_Check(all.get())) {
        diag::raise_new(PyExc_TypeError, not_instance_message(all.get(), "list"));
        return -1;
    }
    if (PyList_Append(all.get(), name) < 0) diag::fail("could not append __name__ to __all__");
    return PyObject_SetAttr(module, name, value);
}

int add_function(PyObject* module, PyMethodDef* def) {
    // PyModule_GetNameObject returns a new reference, which name_holder owns so that it is
    // released on every return path; it also becomes the function's __module__.
    PyObject* module_name = PyModule_GetNameObject(module);
    if (module_name == nullptr) return -1;
    py::object name_holder = py::object::steal(module_name);
    py::object function = py::object::steal(PyCMethod_New(def, module, module_name, nullptr));
    if (!function) return -1;
    // The name is read back from the created function and checked to be a str before it goes into
    // __all__ and becomes the attribute name.
    py::object name = py::object::steal(PyObject_GetAttrString(function.get(), "__name__"));
    if (!name) return -1;
    if (!PyUnicode_Check(name.get())) {
        diag::raise_new(PyExc_TypeError, not_instance_message(name.get(), "str"));
        return -1;
    }
    return add(module, name.get(), function.get());
}

[[maybe_unused]] int add_class(PyObject* module, const char* class_name, PyTypeObject* (*get_type)()) {
    PyTypeObject* type = get_type();
    if (type == nullptr) return -1;
    py::object name = diag::expect(PyUnicode_FromString(class_name));
    return add(module, name.get(), reinterpret_cast<PyObject*>(type));
}

// Runs from the Py_mod_exec slot for each new module object. The logging bridge is installed
// before any function is added, and each failure returns -1 with the Python exception set.
int exec_module(PyObject* module) {
    if (!PyModule_Check(module)) {
        diag::raise_new(PyExc_TypeError, not_instance_message(module, "module"));
        return -1;
    }
    if (diag::install_logging_bridge() < 0) return -1;

    // Every function listed here is created and bound with the module as its self, then added to
    // __all__ in this order.
    PyMethodDef* functions[] = {&reset_log_cache_def};
    for (PyMethodDef* def : functions) {
        if (add_function(module, def) < 0) return -1;
    }
    return 0;
}

// The module is declared GIL-free only when the headers define Py_mod_gil. The zero entry ends the
// slot array.
PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
#ifdef Py_mod_gil
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
#endif
    {0, nullptr},  // sentinel
};

// m_size 0 means the module keeps no per-module state. m_methods stays null because exec_module
// adds the functions itself.
PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "_quorlex_core",  // m_name
    "",               // m_doc
    0,                // m_size
    nullptr,          // m_methods
    module_slots,     // m_slots
    nullptr,          // m_traverse
    nullptr,          // m_clear
    nullptr,          // m_free
};

}  // namespace
}  // namespace quorlex::surface

PyMODINIT_FUNC PyInit__quorlex_core(void) {
    // PyModuleDef_Init requests multi-phase initialisation: the interpreter then creates the
    // module and runs the exec slot.
    return PyModuleDef_Init(&quorlex::surface::module_def);
}
