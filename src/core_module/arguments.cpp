// Binding of call arguments to parameters, with the TypeError messages the
// interpreter itself uses for functions written in Python.
#include "core_module/arguments.hpp"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "diagnostics/failure.hpp"
#include "binding/pyobject.hpp"

namespace quorlex::core_module {
namespace {

// --- parameter names as Python strings --------------------------------------

// Keyword names in a call are nearly always interned strings, so an interned
// copy of each parameter name lets most keywords match by identity. The
// names come from static tables, so their addresses identify them; the cache
// is never released.
//
// Threads may fill the cache at the same time (where the interpreter runs
// without its lock): a thread claims a slot by one atomic increment, writes
// the name, then publishes the text with release order; readers look only
// at published slots. Two threads interning the same text may both claim a
// slot; the duplicate holds the same interned string and does no harm.
struct InternedName {
    std::atomic<const char*> text{nullptr};
    std::atomic<PyObject*> name{nullptr};
};

constexpr std::size_t kInternedCapacity = 64;
InternedName g_interned[kInternedCapacity];
std::atomic<std::size_t> g_interned_claimed{0};

// The interned string of `text`, or null once the cache is full (matching
// then falls back to string comparison alone).
PyObject* interned(const char* text) noexcept {
    const std::size_t claimed = std::min(g_interned_claimed.load(std::memory_order_acquire), kInternedCapacity);
    for (std::size_t i = 0; i < claimed; ++i) {
        if (g_interned[i].text.load(std::memory_order_acquire) == text) {
            return g_interned[i].name.load(std::memory_order_relaxed);
        }
    }
    const std::size_t slot = g_interned_claimed.fetch_add(1, std::memory_order_acq_rel);
    if (slot >= kInternedCapacity) {
        g_interned_claimed.store(kInternedCapacity, std::memory_order_relaxed);
        return nullptr;
    }
    PyObject* name = diag::expect(PyUnicode_InternFromString(text)).release();
    g_interned[slot].name.store(name, std::memory_order_relaxed);
    g_interned[slot].text.store(text, std::memory_order_release);
    return name;
}

// Index of the parameter named by `keyword`, or -1. Identity first over all
// parameters, then string equality; a keyword that is not a str names
// nothing.
Py_ssize_t find_parameter(const FunctionDescription& desc, PyObject* keyword) noexcept {
    const std::size_t count = desc.parameters.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (interned(desc.parameters[i]) == keyword) return static_cast<Py_ssize_t>(i);
    }
    if (!PyUnicode_Check(keyword)) return -1;
    for (std::size_t i = 0; i < count; ++i) {
        if (PyUnicode_CompareWithASCIIString(keyword, desc.parameters[i]) == 0) return static_cast<Py_ssize_t>(i);
    }
    return -1;
}

// --- messages -----------------------------------------------------------------

// "Element.__new__()" for constructors, "compute_order()" for functions.
std::string full_name(const FunctionDescription& desc) {
    std::string name;
    if (desc.class_name != nullptr) {
        name += desc.class_name;
        name += '.';
    }
    name += desc.function_name;
    name += "()";
    return name;
}

const char* was_or_were(std::size_t count) noexcept { return count == 1 ? "was" : "were"; }

bool too_many_positional(const FunctionDescription& desc, std::size_t given) noexcept {
    const std::size_t count = desc.parameters.size();
    std::string message = full_name(desc);
    if (desc.required == count) {
        message += " takes " + std::to_string(count);
    } else {
        message += " takes from " + std::to_string(desc.required) + " to " + std::to_string(count);
    }
    message += " positional arguments but " + std::to_string(given) + " " + was_or_were(given) + " given";
    diag::raise_new(PyExc_TypeError, message);
    return false;
}

// "{full name}{middle}'{keyword}'". The keyword goes in as a Python string so
// that any str (lone surrogates included) prints as the interpreter would.
bool keyword_error(const FunctionDescription& desc, const char* middle, PyObject* keyword) noexcept {
    std::string prefix = full_name(desc) + middle + "'";
    py::object head = diag::expect(PyUnicode_FromStringAndSize(prefix.data(), static_cast<Py_ssize_t>(prefix.size())));
    py::object name;
    if (PyUnicode_Check(keyword)) {
        name = py::object::borrow(keyword);
    } else {
        std::string text = diag::text_of(keyword);
        name = diag::expect(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
    }
    py::object message = diag::expect(PyUnicode_FromFormat("%U%U'", head.get(), name.get()));
    PyErr_SetObject(PyExc_TypeError, message.get());
    return false;
}

bool unexpected_keyword(const FunctionDescription& desc, PyObject* keyword) noexcept {
    return keyword_error(desc, " got an unexpected keyword argument ", keyword);
}

bool multiple_values(const FunctionDescription& desc, PyObject* keyword) noexcept {
    return keyword_error(desc, " got multiple values for argument ", keyword);
}

// 'a'; 'a' and 'b'; 'a', 'b', and 'c'.
std::string quoted_list(const std::vector<const char*>& names) {
    std::string text;
    const std::size_t count = names.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            if (count > 2) text += ',';
            text += (i + 1 == count) ? " and " : " ";
        }
        text += '\'';
        text += names[i];
        text += '\'';
    }
    return text;
}

// Sets TypeError for the required parameters left unfilled, if any.
bool check_required(const FunctionDescription& desc, std::span<PyObject*> out) noexcept {
    std::vector<const char*> missing;
    for (std::size_t i = 0; i < desc.required; ++i) {
        if (out[i] == nullptr) missing.push_back(desc.parameters[i]);
    }
    if (missing.empty()) return true;
    std::string message = full_name(desc) + " missing " + std::to_string(missing.size()) + " required positional " +
                          (missing.size() == 1 ? "argument" : "arguments") + ": " + quoted_list(missing);
    diag::raise_new(PyExc_TypeError, message);
    return false;
}

// Fills the positional arguments; false when there are too many.
bool bind_positional(const FunctionDescription& desc, PyObject* const* args, std::size_t nargs,
                     std::span<PyObject*> out) noexcept {
    if (out.size() != desc.parameters.size()) diag::fail("argument slots do not match the parameters");
    for (PyObject*& slot : out) slot = nullptr;
    if (nargs > desc.parameters.size()) return too_many_positional(desc, nargs);
    for (std::size_t i = 0; i < nargs; ++i) out[i] = args[i];
    return true;
}

// Puts one keyword argument in its parameter's slot.
bool bind_keyword(const FunctionDescription& desc, PyObject* keyword, PyObject* value,
                  std::span<PyObject*> out) noexcept {
    const Py_ssize_t index = find_parameter(desc, keyword);
    if (index < 0) return unexpected_keyword(desc, keyword);
    PyObject*& slot = out[static_cast<std::size_t>(index)];
    if (slot != nullptr) return multiple_values(desc, keyword);
    slot = value;
    return true;
}

}  // namespace

bool bind_fastcall(const FunctionDescription& desc, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                   std::span<PyObject*> out) noexcept {
    const std::size_t positional = static_cast<std::size_t>(PyVectorcall_NARGS(nargs));
    if (!bind_positional(desc, args, positional, out)) return false;
    if (kwnames != nullptr) {
        const Py_ssize_t count = PyTuple_GET_SIZE(kwnames);
        for (Py_ssize_t i = 0; i < count; ++i) {
            PyObject* value = args[static_cast<Py_ssize_t>(positional) + i];
            if (!bind_keyword(desc, PyTuple_GET_ITEM(kwnames, i), value, out)) return false;
        }
    }
    return check_required(desc, out);
}

bool bind_tuple_dict(const FunctionDescription& desc, PyObject* args, PyObject* kwargs,
                     std::span<PyObject*> out) noexcept {
    const std::size_t positional = static_cast<std::size_t>(PyTuple_GET_SIZE(args));
    if (!bind_positional(desc, PySequence_Fast_ITEMS(args), positional, out)) return false;
    if (kwargs != nullptr) {
        Py_ssize_t pos = 0;
        PyObject* keyword = nullptr;
        PyObject* value = nullptr;
        // Nothing below runs Python code before an error ends the loop, so
        // the dict cannot change under the iteration.
        while (PyDict_Next(kwargs, &pos, &keyword, &value)) {
            if (!bind_keyword(desc, keyword, value, out)) return false;
        }
    }
    return check_required(desc, out);
}

}  // namespace quorlex::core_module
