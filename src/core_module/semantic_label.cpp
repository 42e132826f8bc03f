// The Python class SemanticLabel: five shared objects, one per variant,
// created once per process and compared by identity.
#include "binding/compat.hpp"

#include <atomic>
#include <mutex>
#include <new>

#include "core_module/access_counter.hpp"
#include "core_module/claims.hpp"
#include "core_module/class_cell.hpp"
#include "core_module/classes.hpp"
#include "diagnostics/failure.hpp"
#include "binding/pyobject.hpp"

namespace quorlex::core_module {
namespace {

// --- state ----------------------------------------------------------------------

struct LabelObject {
    PyObject_HEAD
    AccessCounter counter;
    SemanticLabel value;
};

struct Variant {
    SemanticLabel value;
    const char* name;  // class attribute
    const char* repr;
};

// In declaration order, which is also the order of the class attributes.
constexpr Variant kVariants[kSemanticLabelCount] = {
    {SemanticLabel::CrossLayout, "CrossLayout", "SemanticLabel.CrossLayout"},
    {SemanticLabel::HorizontalTitle, "HorizontalTitle", "SemanticLabel.HorizontalTitle"},
    {SemanticLabel::VerticalTitle, "VerticalTitle", "SemanticLabel.VerticalTitle"},
    {SemanticLabel::Vision, "Vision", "SemanticLabel.Vision"},
    {SemanticLabel::Regular, "Regular", "SemanticLabel.Regular"},
};

const Variant& variant_of(SemanticLabel value) noexcept {
    const auto index = static_cast<std::size_t>(value);
    if (index >= static_cast<std::size_t>(kSemanticLabelCount)) diag::fail("label value out of range");
    return kVariants[index];
}

// The one-time cell of a variant's shared object. The object is published
// through `object` once created and never released.
struct LabelCell {
    std::once_flag once;
    std::atomic<PyObject*> object{nullptr};
};

LabelCell g_cells[kSemanticLabelCount];

std::atomic<PyTypeObject*> g_type{nullptr};  // process-wide, never released
std::atomic<bool> g_attributes_set{false};   // the five class attributes are in place

LabelObject* as_label(PyObject* self) noexcept { return reinterpret_cast<LabelObject*>(self); }

// A new instance of `type` holding `value`; the interpreter failing to
// allocate a few bytes is an internal failure.
PyObject* new_label(PyTypeObject* type, SemanticLabel value) noexcept {
    py::object obj = diag::expect(type->tp_alloc(type, 0));
    LabelObject* label = as_label(obj.get());
    new (&label->counter) AccessCounter();
    label->value = value;
    return obj.release();
}

// The shared object of `value`, created in its cell on first need. The
// once-flag is waited on with the interpreter lock released so that a
// thread creating the object (which needs the lock) cannot deadlock with
// one waiting here; the creator takes the lock back before touching Python.
PyObject* shared_label(PyTypeObject* type, SemanticLabel value) noexcept {
    LabelCell& cell = g_cells[static_cast<std::size_t>(value)];
    if (PyObject* ready = cell.object.load(std::memory_order_acquire)) return ready;
    PyThreadState* saved = PyEval_SaveThread();
    try {
        std::call_once(cell.once, [&] {
            PyEval_RestoreThread(saved);
            cell.object.store(new_label(type, value), std::memory_order_release);
            saved = PyEval_SaveThread();
        });
    } catch (...) {
        diag::fail("could not wait for the creation of a label object");
    }
    PyEval_RestoreThread(saved);
    return cell.object.load(std::memory_order_acquire);
}

// --- slots ------------------------------------------------------------------------

PyObject* label_repr(PyObject* self) {
    SharedClaim claim(as_label(self)->counter);
    if (!claim.held()) return nullptr;
    return diag::expect(PyUnicode_FromString(variant_of(as_label(self)->value).repr)).release();
}

PyObject* label_int(PyObject* self) {
    SharedClaim claim(as_label(self)->counter);
    if (!claim.held()) return nullptr;
    return diag::expect(PyLong_FromLong(static_cast<long>(as_label(self)->value))).release();
}

void label_dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

PyType_Slot label_slots[] = {
    {Py_tp_repr, reinterpret_cast<void*>(label_repr)},
    {Py_nb_int, reinterpret_cast<void*>(label_int)},
    {Py_tp_dealloc, reinterpret_cast<void*>(label_dealloc)},
    {0, nullptr},  // sentinel
};

PyType_Spec label_spec = {
    .name = "builtins.SemanticLabel",
    .basicsize = static_cast<int>(sizeof(LabelObject)),
    .itemsize = 0,
    .flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    .slots = label_slots,
};

// Sets the five variants on the class, in declaration order. Repeating it
// after a partial failure (or from a second thread while the first waits
// for a label object) sets the same objects again.
bool set_class_attributes(PyTypeObject* type) noexcept {
    for (const Variant& variant : kVariants) {
        PyObject* label = shared_label(type, variant.value);
        if (PyObject_SetAttrString(reinterpret_cast<PyObject*>(type), variant.name, label) < 0) return false;
    }
    return true;
}

}  // namespace

PyTypeObject* semantic_label_type() noexcept {
    PyTypeObject* type = g_type.load(std::memory_order_acquire);
    if (type == nullptr) {
        py::object created = py::object::steal(PyType_FromSpec(&label_spec));
        if (!created) return nullptr;
        // Creating the type may run Python code (a collection) and let
        // another thread in, and without the interpreter lock threads run at
        // once: the first type published wins, so every label object has it.
        type = publish_type(g_type, std::move(created));
    }
    if (!g_attributes_set.load(std::memory_order_acquire)) {
        if (!set_class_attributes(type)) return nullptr;
        g_attributes_set.store(true, std::memory_order_release);
    }
    return type;
}

PyObject* label_object(SemanticLabel label) noexcept {
    PyTypeObject* type = semantic_label_type();
    if (type == nullptr) diag::fail_null_object();
    return shared_label(type, variant_of(label).value);
}

bool copy_label(PyObject* obj, SemanticLabel* out) noexcept {
    SharedClaim claim(as_label(obj)->counter);
    if (!claim.held()) return false;
    *out = as_label(obj)->value;
    return true;
}

}  // namespace quorlex::core_module
