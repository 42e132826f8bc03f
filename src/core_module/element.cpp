// The Python class Element: one immutable layout box.
#include "binding/compat.hpp"

#include <atomic>
#include <cstdint>
#include <new>

#include "core_module/access_counter.hpp"
#include "core_module/arguments.hpp"
#include "core_module/claims.hpp"
#include "core_module/class_cell.hpp"
#include "core_module/classes.hpp"
#include "core_module/conversions.hpp"
#include "diagnostics/failure.hpp"
#include "core_module/instance_check.hpp"
#include "binding/pyobject.hpp"

namespace quorlex::core_module {
namespace {

// --- state ----------------------------------------------------------------------

struct ElementObject {
    PyObject_HEAD
    AccessCounter counter;
    // Written once in element_new before the object is returned; every getter and copy_element
    // reads it only while holding a shared claim on counter.
    Element record;
};

// Null until element_type first succeeds; it is loaded with acquire order so a thread that sees
// the pointer also sees the finished type.
std::atomic<PyTypeObject*> g_type{nullptr};  // process-wide, never released

ElementObject* as_element(PyObject* self) noexcept { return reinterpret_cast<ElementObject*>(self); }

// --- constructor ----------------------------------------------------------------

constexpr const char* kParameters[] = {"id", "x1", "y1", "x2", "y2", "label"};
// All six parameters are required, so Element(1, 0, 0, 1, 1) fails in check_required with "missing
// 1 required positional argument: 'label'".
constexpr FunctionDescription kNew{"Element", "__new__", kParameters, 6};

// Converts the six bound arguments in parameter order; the first failure
// wins and leaves its exception set.
bool convert_arguments(PyObject* const (&values)[6], Element* out) noexcept {
    // Only a plain TypeError is reworded, so id=-1 keeps the OverflowError from the unsigned
    // conversion, unprefixed.
    if (!extract_u64(values[0], kParameters[0], &out->id)) return false;
    if (!extract_f32(values[1], kParameters[1], &out->x1)) return false;
    if (!extract_f32(values[2], kParameters[2], &out->y1)) return false;
    if (!extract_f32(values[3], kParameters[3], &out->x2)) return false;
    if (!extract_f32(values[4], kParameters[4], &out->y2)) return false;
    // The label type is created on first use here, and a failed creation leaves its exception set.
    PyTypeObject* label_type = semantic_label_type();
    if (label_type == nullptr) return false;
    // Both failures go through reword_argument_error, which prefixes "argument 'label': " only to
    // an exact TypeError; the RuntimeError from copy_label passes through unchanged.
    if (!check_instance(values[5], label_type) || !copy_label(values[5], &out->label)) {
        reword_argument_error(kParameters[5]);
        return false;
    }
    return true;
}

PyObject* element_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    PyObject* values[6] = {};
    if (!bind_tuple_dict(kNew, args, kwargs, values)) return nullptr;
    Element record{};
    // Conversion comes before allocation, so a bad argument never creates an object.
    if (!convert_arguments(values, &record)) return nullptr;
    py::object obj = py::object::steal(type->tp_alloc(type, 0));
    if (!obj) return nullptr;
    ElementObject* element = as_element(obj.get());
    // Placement new starts the atomic counter's lifetime at zero before any other code can reach
    // the object.
    new (&element->counter) AccessCounter();
    element->record = record;
    return obj.release();
}

void element_dealloc(PyObject* self) {
    // The type is read first because self is gone after tp_free; instances of a type made from a
    // spec hold a reference to it, which is dropped last.
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

// --- attributes -----------------------------------------------------------------

PyObject* get_id(PyObject* self, void*) {
    SharedClaim claim(as_element(self)->counter);
    if (!claim.held()) return nullptr;
    return diag::expect(PyLong_FromUnsignedLongLong(as_element(self)->record.id)).release();
}

// A corner coordinate, widened exactly from its 32-bit value.
template <float Element::*Field>
PyObject* get_coordinate(PyObject* self, void*) {
    // A getter fails with RuntimeError only while another holder has the counter exclusively.
    SharedClaim claim(as_element(self)->counter);
    if (!claim.held()) return nullptr;
    // Widening is exact, so x1=0.1 reads back as 0.10000000149011612, the 32-bit value.
    return diag::expect(PyFloat_FromDouble(static_cast<double>(as_element(self)->record.*Field))).release();
}

PyObject* get_label(PyObject* self, void*) {
    SemanticLabel value{};
    {
        // The claim ends at the closing brace, before the shared label object is looked up and
        // given a new reference for the caller.
        SharedClaim claim(as_element(self)->counter);
        if (!claim.held()) return nullptr;
        value = as_element(self)->record.label;
    }
    return Py_NewRef(label_object(value));
}

// No entry has a setter, so assigning to any attribute raises AttributeError.
PyGetSetDef element_getset[] = {
    {"id", get_id, nullptr, nullptr, nullptr},
    {"x1", get_coordinate<&Element::x1>, nullptr, nullptr, nullptr},
    {"y1", get_coordinate<&Element::y1>, nullptr, nullptr, nullptr},
    {"x2", get_coordinate<&Element::x2>, nullptr, nullptr, nullptr},
    {"y2", get_coordinate<&Element::y2>, nullptr, nullptr, nullptr},
    {"label", get_label, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},  // sentinel
};

// --- type -------------------------------------------------------------------------

constexpr const char* kDoc = "Element(id, x1, y1, x2, y2, label)\n--\n\n";

PyType_Slot element_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(element_new)},
    {Py_tp_getset, element_getset},
    {Py_tp_doc, const_cast<char*>(kDoc)},
    {Py_tp_dealloc, reinterpret_cast<void*>(element_dealloc)},
    {0, nullptr},  // sentinel
};

// The dotted name sets __module__ to 'builtins'; without the base-type flag the class cannot be
// subclassed.
PyType_Spec element_spec = {
    .name = "builtins.Element",
    .basicsize = static_cast<int>(sizeof(ElementObject)),
    .itemsize = 0,
    .flags = Py_TPFLAGS_DEFAULT,
    .slots = element_slots,
};

}  // namespace

PyTypeObject* element_type() noexcept {
    if (PyTypeObject* ready = g_type.load(std::memory_order_acquire)) return ready;
    // A failed creation returns null with the exception set, and g_type stays null so the next
    // call tries again.
    py::object type = py::object::steal(PyType_FromSpec(&element_spec));
    if (!type) return nullptr;
    // Creating the type may run Python code and let another thread in, and
    // without the interpreter lock threads run at once: the first type
    // published wins and a later one is dropped.
    return publish_type(g_type, std::move(type));
}

bool copy_element(PyObject* obj, Element* out) noexcept {
    // obj is cast without a check; the caller must already have confirmed it is an Element.
    SharedClaim claim(as_element(obj)->counter);
    if (!claim.held()) return false;
    *out = as_element(obj)->record;
    return true;
}

}  // namespace quorlex::core_module
