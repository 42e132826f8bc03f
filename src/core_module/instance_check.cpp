/*
 * Produces the TypeError text for failed instance checks: qualified_name reads a type's qualified
 * name as UTF-8 and reports success through ok, not_instance_message formats the message with its
 * own wording for None, and check_instance raises it, naming the type by tp_name when its
 * qualified name can't be read.
 */
#include "core_module/instance_check.hpp"

#include "diagnostics/failure.hpp"
#include "binding/pyobject.hpp"

namespace quorlex::core_module {

std::string qualified_name(PyTypeObject* type, bool* ok) noexcept {
    py::object name = py::object::steal(PyType_GetQualName(type));
    if (name && PyUnicode_Check(name.get())) {
        Py_ssize_t size = 0;
        const char* utf8 = PyUnicode_AsUTF8AndSize(name.get(), &size);
        if (utf8 != nullptr) {
            *ok = true;
            // The explicit size keeps the whole name, even past an embedded null character.
            return std::string(utf8, static_cast<std::size_t>(size));
        }
    }
    // Clears whatever failed above, so the caller can raise its own exception instead.
    PyErr_Clear();
    *ok = false;
    return {};
}

std::string not_instance_message(PyObject* obj, std::string_view class_name) noexcept {
    std::string message;
    if (obj == Py_None) {
        message = "'None' is not an instance of '";
    } else {
        bool ok = false;
        std::string type_name = qualified_name(Py_TYPE(obj), &ok);
        message = "'";
        message += ok ? type_name : std::string("<failed to extract type name>");
        message += "' object is not an instance of '";
    }
    message += class_name;
    message += "'";
    return message;
}

bool check_instance(PyObject* obj, PyTypeObject* type) noexcept {
    if (PyObject_TypeCheck(obj, type)) return true;
    bool ok = false;
    std::string class_name = qualified_name(type, &ok);
    diag::raise_new(PyExc_TypeError, not_instance_message(obj, ok ? class_name : std::string(type->tp_name)));
    return false;
}

}  // namespace quorlex::core_module
