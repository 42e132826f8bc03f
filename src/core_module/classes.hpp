// The module's three classes, as the rest of the surface uses them.
#pragma once

#include "binding/compat.hpp"

#include "engines/records.hpp"

namespace quorlex::core_module {

// Each type object is created on first call and reused for the life of the
// process; null with an exception set when creation fails.
PyTypeObject* xy_cut_config_type() noexcept;
PyTypeObject* semantic_label_type() noexcept;
PyTypeObject* element_type() noexcept;

// The process-wide shared object of a label variant (borrowed).
PyObject* label_object(SemanticLabel label) noexcept;

// Reads the variant of an object already checked to be a SemanticLabel,
// under a shared claim; failure as below.
bool copy_label(PyObject* obj, SemanticLabel* out) noexcept;

// Copies the record of an object already checked to be an Element, under a
// shared claim. False with RuntimeError "Already mutably borrowed" set when
// the object is claimed exclusively.
bool copy_element(PyObject* obj, Element* out) noexcept;

// Copies the values of an object already checked to be an XYCutConfig,
// under a shared claim; failure as above.
bool copy_config(PyObject* obj, XYCutConfig* out) noexcept;

}  // namespace quorlex::core_module
