// Arguments of the array functions: boxes and labels read from buffers into
// engine records, the page and configuration read from tuples, and the
// caller's output buffer of indices.
#pragma once

#include "binding/compat.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "array_module/buffer.hpp"
#include "engines/auto/roles.hpp"
#include "engines/records.hpp"

namespace quorlex::array_module {

// Reads an (n, 4) C-contiguous float32 or float64 buffer into `out`, one
// record per row with the row index as id and the label Regular. Each
// value is narrowed to a 32-bit float. False with ValueError or TypeError
// (naming `boxes`) set.
bool read_boxes(PyObject* boxes, std::vector<Element>* out) noexcept;

// Sets the label of each record from a 1-D uint8 buffer of the same length
// whose values are label numbers 0 to 4.
bool read_labels(PyObject* labels, std::span<Element> elements) noexcept;

// Reads the role of each record from a 1-D uint8 buffer of the same
// length whose values are role numbers (indices into quorlex.ROLES).
bool read_roles(PyObject* roles, std::size_t count, std::vector<auto_::Role>* out) noexcept;

// A tuple of four real numbers, each narrowed to a 32-bit float.
bool read_page(PyObject* page, PageBounds* out) noexcept;

// None (absent) or a tuple of three real numbers: min_cut_threshold,
// histogram_resolution_scale, same_row_tolerance.
bool read_config(PyObject* config, std::optional<XYCutConfig>* out) noexcept;

// A writable 1-D C-contiguous int64 buffer of exactly `count` items; the
// messages name it `name`.
bool acquire_output(PyObject* out, std::size_t count, Buffer* view, const char* name = "out") noexcept;

// Writes `ids` into the acquired output buffer.
void write_ids(const Buffer& view, std::span<const std::uint64_t> ids) noexcept;

}  // namespace quorlex::array_module
