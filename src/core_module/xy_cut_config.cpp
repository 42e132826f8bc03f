// The Python class XYCutConfig: the three tuning values of the reference
// engine, readable and writable.
#include "binding/compat.hpp"

#include <atomic>
#include <new>

#include "core_module/access_counter.hpp"
#include "core_module/arguments.hpp"
#include "core_module/claims.hpp"
#include "core_module/class_cell.hpp"
#include "core_module/classes.hpp"
#include "core_module/conversions.hpp"
#include "diagnostics/failure.hpp"
#include "binding/pyobject.hpp"

namespace quorlex::core_module {
namespace {

// --- state ----------------------------------------------------------------------

struct ConfigObject {
    PyObject_HEAD
    AccessCounter counter;
    XYCutConfig record;
};

std::atomic<PyTypeObject*> g_type{nullptr};  // process-wide, never released

ConfigObject* as_config(PyObject* self) noexcept { return reinterpret_cast<ConfigObject*>(self); }

// The fields in order, each with its parameter and attribute name.
struct Field {
    const char* name;
    float XYCutConfig::*member;
};

constexpr Field kFields[] = {
    {"min_cut_threshold", &XYCutConfig::min_cut_threshold},
    {"histogram_resolution_scale", &XYCutConfig::histogram_resolution_scale},
    {"same_row_tolerance", &XYCutConfig::same_row_tolerance},
};
constexpr std::size_t kFieldCount = std::size(kFields);

constexpr const char* kNoDeleter = "property has no deleter";

// --- constructor ----------------------------------------------------------------

constexpr const char* kParameters[kFieldCount] = {kFields[0].name, kFields[1].name, kFields[2].name};
constexpr FunctionDescription kNew{"XYCutConfig", "__new__", kParameters, 0};

PyObject* config_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    PyObject* values[kFieldCount] = {};
    if (!bind_tuple_dict(kNew, args, kwargs, values)) return nullptr;
    // Absent values keep the defaults; a given value, None included, must
    // convert.
    XYCutConfig record;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (values[i] == nullptr) continue;
        if (!extract_f32(values[i], kFields[i].name, &(record.*kFields[i].member))) return nullptr;
    }
    py::object obj = py::object::steal(type->tp_alloc(type, 0));
    if (!obj) return nullptr;
    ConfigObject* config = as_config(obj.get());
    new (&config->counter) AccessCounter();
    config->record = record;
    return obj.release();
}

void config_dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

// --- attributes -----------------------------------------------------------------

// `closure` is the attribute's entry in kFields.
PyObject* get_field(PyObject* self, void* closure) {
    const Field& field = *static_cast<const Field*>(closure);
    float value = 0.0f;
    {
        SharedClaim claim(as_config(self)->counter);
        if (!claim.held()) return nullptr;
        value = as_config(self)->record.*field.member;
    }
    return diag::expect(PyFloat_FromDouble(static_cast<double>(value))).release();
}

// Converts first, so a bad value leaves the object untouched, then stores
// under an exclusive claim.
int set_field(PyObject* self, PyObject* value, void* closure) {
    const Field& field = *static_cast<const Field*>(closure);
    if (value == nullptr) {
        diag::raise_new(PyExc_AttributeError, kNoDeleter);
        return -1;
    }
    float converted = 0.0f;
    if (!extract_f32(value, field.name, &converted)) return -1;
    ExclusiveClaim claim(as_config(self)->counter);
    if (!claim.held()) return -1;
    as_config(self)->record.*field.member = converted;
    return 0;
}

void* closure_of(std::size_t i) noexcept { return const_cast<Field*>(&kFields[i]); }

PyGetSetDef config_getset[] = {
    {kFields[0].name, get_field, set_field, nullptr, closure_of(0)},
    {kFields[1].name, get_field, set_field, nullptr, closure_of(1)},
    {kFields[2].name, get_field, set_field, nullptr, closure_of(2)},
    {nullptr, nullptr, nullptr, nullptr, nullptr},  // sentinel
};

// --- type -------------------------------------------------------------------------

constexpr const char* kDoc =
    "XYCutConfig(min_cut_threshold=15.0, histogram_resolution_scale=0.5, same_row_tolerance=10.0)\n--\n\n";

PyType_Slot config_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(config_new)},
    {Py_tp_getset, config_getset},
    {Py_tp_doc, const_cast<char*>(kDoc)},
    {Py_tp_dealloc, reinterpret_cast<void*>(config_dealloc)},
    {0, nullptr},  // sentinel
};

PyType_Spec config_spec = {
    .name = "builtins.XYCutConfig",
    .basicsize = static_cast<int>(sizeof(ConfigObject)),
    .itemsize = 0,
    .flags = Py_TPFLAGS_DEFAULT,
    .slots = config_slots,
};

}  // namespace

PyTypeObject* xy_cut_config_type() noexcept {
    if (PyTypeObject* ready = g_type.load(std::memory_order_acquire)) return ready;
    py::object type = py::object::steal(PyType_FromSpec(&config_spec));
    if (!type) return nullptr;
    // Creating the type may run Python code and let another thread in, and
    // without the interpreter lock threads run at once: the first type
    // published wins and a later one is dropped.
    return publish_type(g_type, std::move(type));
}

bool copy_config(PyObject* obj, XYCutConfig* out) noexcept {
    SharedClaim claim(as_config(obj)->counter);
    if (!claim.held()) return false;
    *out = as_config(obj)->record;
    return true;
}

}  // namespace quorlex::core_module
