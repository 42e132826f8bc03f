/*
 * Converts the entry functions' Python arguments into engine input and turns the engine's ids back
 * into a list. Each convert_* function writes its output only after its checks pass. On failure it
 * returns false with an exception set, and most TypeErrors are reworded for the argument's name
 * through reword_argument_error. The Sequence class named in messages is looked up once per
 * process and kept for the rest of it.
 */
#include "core_module/page_arguments.hpp"

#include <algorithm>
#include <mutex>

#include "core_module/classes.hpp"
#include "core_module/conversions.hpp"
#include "diagnostics/failure.hpp"
#include "core_module/instance_check.hpp"
#include "binding/pyobject.hpp"

namespace quorlex::core_module {
namespace {

// str is a sequence of one-character strings, so it is refused before the generic sequence check.
constexpr const char* kStrToVec = "Can't extract `str` to `Vec`";

// Room reserved up front at most, whatever length a sequence reports; the
// vector grows past it as items actually arrive.
constexpr Py_ssize_t kMaxReservedElements = 1 << 16;

std::once_flag g_sequence_once;
PyObject* g_sequence_class = nullptr;  // process-wide, never released

// collections.abc.Sequence, looked up once per process. The once-flag is
// waited on with the interpreter lock released; the lookup itself runs with
// the lock held.
PyObject* sequence_class() noexcept {
    // The lock is released before call_once so that a thread blocked on the flag does not hold it
    // while the first thread, which needs it, does the lookup.
    PyThreadState* saved = PyEval_SaveThread();
    std::call_once(g_sequence_once, [&saved] {
        PyEval_RestoreThread(saved);
        py::object module = diag::expect(PyImport_ImportModule("collections.abc"));
        py::object cls = diag::expect(PyObject_GetAttrString(module.get(), "Sequence"));
        if (!PyType_Check(cls.get())) diag::fail("collections.abc.Sequence is not a type");
        g_sequence_class = cls.release();
        // Released again so that the restore after call_once pairs with a saved state on every
        // path.
        saved = PyEval_SaveThread();
    });
    PyEval_RestoreThread(saved);
    return g_sequence_class;
}

std::string sequence_class_name() noexcept {
    bool ok = false;
    std::string name = qualified_name(reinterpret_cast<PyTypeObject*>(sequence_class()), &ok);
    // The message falls back to plain Sequence when the qualified name can't be read.
    return ok ? name : std::string("Sequence");
}

bool fail_reworded(const char* name) noexcept {
    reword_argument_error(name);
    return false;
}

}  // namespace

bool convert_elements(PyObject* obj, std::vector<Element>* out) noexcept {
    static constexpr const char* kName = "elements";
    if (PyUnicode_Check(obj)) {
        diag::raise_new(PyExc_TypeError, kStrToVec);
        return fail_reworded(kName);
    }
    if (!PySequence_Check(obj)) {
        diag::raise_new(PyExc_TypeError, not_instance_message(obj, sequence_class_name()));
        return fail_reworded(kName);
    }

    // The size is only a reservation hint; a failing size is cleared and treated as 0, and
    // iteration decides the real count.
    Py_ssize_t hint = PyObject_Size(obj);
    if (hint < 0) {
        PyErr_Clear();
        hint = 0;
    }
    std::vector<Element> records;
    records.reserve(static_cast<std::size_t>(std::min(hint, kMaxReservedElements)));

    py::object iter = py::object::steal(PyObject_GetIter(obj));
    if (!iter) return fail_reworded(kName);
    PyTypeObject* element = element_type();
    // This failure is returned without rewording.
    if (element == nullptr) return false;
    while (true) {
        PyObject* raw = nullptr;
        // Negative is an error and 0 is the end of iteration; otherwise raw holds a new reference,
        // which is taken over below.
        const int status = compat::iter_next_item(iter.get(), &raw);
        if (status < 0) return fail_reworded(kName);
        if (status == 0) break;
        py::object item = py::object::steal(raw);
        if (!PyObject_TypeCheck(item.get(), element)) {
            diag::raise_new(PyExc_TypeError, not_instance_message(item.get(), "Element"));
            return fail_reworded(kName);
        }
        Element record{};
        if (!copy_element(item.get(), &record)) return fail_reworded(kName);
        records.push_back(record);
    }
    *out = std::move(records);
    return true;
}

bool convert_page_bounds(PyObject* obj, PageBounds* out) noexcept {
    static constexpr const char* kName = "page_bounds";
    if (!PyTuple_Check(obj)) {
        diag::raise_new(PyExc_TypeError, not_instance_message(obj, "tuple"));
        return fail_reworded(kName);
    }
    const Py_ssize_t size = PyTuple_GET_SIZE(obj);
    if (size != 4) {
        // A wrong length raises ValueError, and this one is not reworded.
        diag::raise_new(PyExc_ValueError,
                        "expected tuple of length 4, but got tuple of length " + std::to_string(size));
        return false;
    }
    float values[4];
    for (Py_ssize_t i = 0; i < 4; ++i) {
        if (!to_f32(PyTuple_GET_ITEM(obj, i), &values[i])) return fail_reworded(kName);
    }
    *out = PageBounds{values[0], values[1], values[2], values[3]};
    return true;
}

bool convert_config(PyObject* obj, std::optional<XYCutConfig>* out) noexcept {
    // Null means the caller left config out.
    if (obj == nullptr || obj == Py_None) {
        out->reset();
        return true;
    }
    PyTypeObject* config = xy_cut_config_type();
    if (config == nullptr) return false;
    if (!PyObject_TypeCheck(obj, config)) {
        diag::raise_new(PyExc_TypeError, not_instance_message(obj, "XYCutConfig"));
        return fail_reworded("config");
    }
    XYCutConfig values;
    if (!copy_config(obj, &values)) return false;
    *out = values;
    return true;
}

PyObject* ids_to_list(const std::vector<std::uint64_t>& ids) noexcept {
    // The list is created at full length, and PyList_SET_ITEM then steals each new int into its
    // slot, which suits only a fresh list.
    py::object list = diag::expect(PyList_New(static_cast<Py_ssize_t>(ids.size())));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        py::object id = diag::expect(PyLong_FromUnsignedLongLong(ids[i]));
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), id.release());
    }
    return list.release();
}

}  // namespace quorlex::core_module
