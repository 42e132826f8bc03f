// The module _quorlex_core: definition, execution step and registration of
// its functions and classes.
#include "binding/compat.hpp"

#include <optional>
#include <string_view>
#include <vector>

#include "binding/density_records.hpp"
#include "binding/entry_log.hpp"
#include "binding/guarded.hpp"
#include "binding/module_slots.hpp"
#include "binding/pyobject.hpp"
#include "core_module/arguments.hpp"
#include "core_module/classes.hpp"
#include "core_module/instance_check.hpp"
#include "core_module/page_arguments.hpp"
#include "diagnostics/failure.hpp"
#include "diagnostics/log.hpp"
#include "diagnostics/python_bridge.hpp"
#include "engines/density/sorter.hpp"
#include "engines/reference/xy_cut.hpp"

namespace quorlex::core_module {
namespace {

// --- functions -------------------------------------------------------------

constexpr const char* kResetLogCacheDoc =
    "reset_log_cache()\n--\n\n"
    "Restablece la caché de niveles de log del puente de logging.\n"
    "\n"
    "El puente guarda en caché los niveles de log de Python para evitar la\n"
    "sobrecarga de consultarlos en cada llamada. Llámala después de\n"
    "reconfigurar `logging` en Python para que los cambios sean visibles\n"
    "para el código nativo del módulo.";

// Takes no arguments (METH_NOARGS); the docstring's first line plus the "--" separator gives
// Python its text signature.
PyMethodDef reset_log_cache_def = {"reset_log_cache", binding::reset_log_cache, METH_NOARGS, kResetLogCacheDoc};

// The entry functions share their parameters and their conversions.
constexpr const char* kComputeParameters[] = {"elements", "page_bounds", "config"};

// Converted arguments of one entry call; config stays empty when the caller passes none or None.
struct PageArguments {
    std::vector<Element> elements;
    PageBounds page;
    std::optional<XYCutConfig> config;
};

// Binds and converts (elements, page_bounds, config=None) in that order;
// the first failure wins and leaves its exception set.
bool bind_page_arguments(const char* function_name, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                         PageArguments* out) noexcept {
    const FunctionDescription desc{nullptr, function_name, kComputeParameters, 2};
    // values starts all null, so a parameter that bind_fastcall leaves unset reaches its converter
    // as null, which convert_config takes as no configuration.
    PyObject* values[3] = {nullptr, nullptr, nullptr};
    // Conversion runs in parameter order, so a bad elements argument is reported even when
    // page_bounds is also wrong.
    if (!bind_fastcall(desc, args, nargs, kwnames, values)) return false;
    if (!convert_elements(values[0], &out->elements)) return false;
    if (!convert_page_bounds(values[1], &out->page)) return false;
    return convert_config(values[2], &out->config);
}

// Each entry function logs under its own message, always with the element count.
constexpr const log::Message& kComputeOrderLog = entry_log::kComputeOrder;
constexpr const log::Message& kComputeOrderPaperLog = entry_log::kComputeOrderPaper;
constexpr const log::Message& kComputeOrderPelorinLog = entry_log::kComputeOrderPelorin;

void log_entry(const log::Message& entry, std::size_t count) noexcept {
    entry_log::kEmitter.emit(entry, static_cast<std::uint64_t>(count));
}

// Orders a page with the reference engine.
PyObject* reference_order_impl(const log::Message& entry, PageArguments arguments) {
    log_entry(entry, arguments.elements.size());
    // The elements are moved into the engine, and arguments keeps no usable copy of them
    // afterwards.
    std::vector<std::uint64_t> ids =
        reference::order_page(std::move(arguments.elements), arguments.page, arguments.config);
    return ids_to_list(ids);
}

// Orders a page with the density-aware sorter; page bounds and
// configuration were checked but play no part.
PyObject* density_order_impl(PageArguments arguments) {
    log_entry(kComputeOrderPelorinLog, arguments.elements.size());
    const std::vector<density::SortElement> records = binding::density_records(arguments.elements);
    // Emptied once the records exist; from here on only the density records feed the sort.
    arguments.elements = {};
    // ids_of turns the sorter's output into the ids handed back to Python.
    const std::vector<std::uint64_t> ids = binding::ids_of(density::sort_elements(records));
    return ids_to_list(ids);
}

PyObject* compute_order(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    // The body runs inside binding::guarded; a null return means a converter has already set an
    // exception.
    return binding::guarded([&]() -> PyObject* {
        PageArguments arguments;
        if (!bind_page_arguments("compute_order", args, nargs, kwnames, &arguments)) return nullptr;
        // compute_order and compute_order_paper differ only in the log message passed here.
        return reference_order_impl(kComputeOrderLog, std::move(arguments));
    });
}

PyObject* compute_order_paper(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return binding::guarded([&]() -> PyObject* {
        PageArguments arguments;
        if (!bind_page_arguments("compute_order_paper", args, nargs, kwnames, &arguments)) return nullptr;
        return reference_order_impl(kComputeOrderPaperLog, std::move(arguments));
    });
}

PyObject* compute_order_pelorin(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return binding::guarded([&]() -> PyObject* {
        PageArguments arguments;
        if (!bind_page_arguments("compute_order_pelorin", args, nargs, kwnames, &arguments)) return nullptr;
        // Same binding as the other two entries, but ordered by the density sorter.
        return density_order_impl(std::move(arguments));
    });
}

// The fastcall function's signature differs from PyCFunction, so it is cast through a plain
// function pointer; METH_FASTCALL | METH_KEYWORDS tells the interpreter how to call it.
PyMethodDef compute_order_pelorin_def = {
    "compute_order_pelorin", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(compute_order_pelorin)),
    METH_FASTCALL | METH_KEYWORDS, "compute_order_pelorin(elements, page_bounds, config=None)\n--\n\n"};
PyMethodDef compute_order_def = {
    "compute_order", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(compute_order)),
    METH_FASTCALL | METH_KEYWORDS, "compute_order(elements, page_bounds, config=None)\n--\n\n"};
PyMethodDef compute_order_paper_def = {
    "compute_order_paper", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(compute_order_paper)),
    METH_FASTCALL | METH_KEYWORDS, "compute_order_paper(elements, page_bounds, config=None)\n--\n\n"};

// --- registration ----------------------------------------------------------

// Appends `name` to the module's __all__ (created when missing) and sets the
// attribute.
int add(PyObject* module, PyObject* name, PyObject* value) {
    // A new reference to __all__, or null with an exception set.
    py::object all = py::object::steal(PyObject_GetAttrString(module, "__all__"));
    if (!all) {
        // Only a missing __all__ is created; any other lookup error propagates.
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
        PyErr_Clear();
        all = diag::expect(PyList_New(0));
        if (PyObject_SetAttrString(module, "__all__", all.get()) < 0) return -1;
    }
    // An __all__ that other code has replaced with a non-list is rejected rather than appended to.
    if (!PyList_Check(all.get())) {
        diag::raise_new(PyExc_TypeError, not_instance_message(all.get(), "list"));
        return -1;
    }
    // A failed append ends the process through diag::fail instead of returning -1.
    if (PyList_Append(all.get(), name) < 0) diag::fail("could not append __name__ to __all__");
    // PyObject_SetAttr takes its own reference, so the caller keeps ownership of value.
    return PyObject_SetAttr(module, name, value);
}

int add_function(PyObject* module, PyMethodDef* def) {
    // A new reference, handed to name_holder so it is released on every return path; as the third
    // argument of PyCMethod_New it becomes the function's __module__.
    PyObject* module_name = PyModule_GetNameObject(module);
    if (module_name == nullptr) return -1;
    py::object name_holder = py::object::steal(module_name);
    // The module is the function's self, so every call receives it as the first argument, which
    // the entry functions ignore.
    py::object function = py::object::steal(PyCMethod_New(def, module, module_name, nullptr));
    if (!function) return -1;
    // The registered name is read back from the function, so __all__ and the attribute both use
    // def->ml_name.
    py::object name = py::object::steal(PyObject_GetAttrString(function.get(), "__name__"));
    if (!name) return -1;
    if (!PyUnicode_Check(name.get())) {
        diag::raise_new(PyExc_TypeError, not_instance_message(name.get(), "str"));
        return -1;
    }
    return add(module, name.get(), function.get());
}

int add_class(PyObject* module, const char* class_name, PyTypeObject* (*get_type)()) {
    // A null type means the getter has already set an exception.
    PyTypeObject* type = get_type();
    if (type == nullptr) return -1;
    py::object name = diag::expect(PyUnicode_FromString(class_name));
    return add(module, name.get(), reinterpret_cast<PyObject*>(type));
}

int exec_module(PyObject* module) {
    if (!PyModule_Check(module)) {
        diag::raise_new(PyExc_TypeError, not_instance_message(module, "module"));
        return -1;
    }
    // The logging bridge is installed before any function is registered.
    if (diag::install_logging_bridge() < 0) return -1;

    // Registration order is also __all__ order: starting without __all__, it ends as
    // reset_log_cache, compute_order_pelorin, compute_order, compute_order_paper, XYCutConfig,
    // SemanticLabel, Element.
    PyMethodDef* functions[] = {&reset_log_cache_def, &compute_order_pelorin_def, &compute_order_def,
                                &compute_order_paper_def};
    for (PyMethodDef* def : functions) {
        // The first failure stops registration; members added before it stay on the module.
        if (add_function(module, def) < 0) return -1;
    }
    if (add_class(module, "XYCutConfig", xy_cut_config_type) < 0) return -1;
    if (add_class(module, "SemanticLabel", semantic_label_type) < 0) return -1;
    if (add_class(module, "Element", element_type) < 0) return -1;
    return 0;
}

// m_size 0 means no per-module state, and m_methods is null because exec_module adds each function
// itself; the slots from binding::module_slots run exec_module.
PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "_quorlex_core",  // m_name
    "",               // m_doc
    0,                // m_size
    nullptr,          // m_methods
    binding::module_slots<exec_module>,  // m_slots
    nullptr,          // m_traverse
    nullptr,          // m_clear
    nullptr,          // m_free
};

}  // namespace
}  // namespace quorlex::core_module

PyMODINIT_FUNC PyInit__quorlex_core(void) {
    // Multi-phase initialisation: the definition is returned, the interpreter creates the module,
    // and then it runs the exec slot.
    return PyModuleDef_Init(&quorlex::core_module::module_def);
}
