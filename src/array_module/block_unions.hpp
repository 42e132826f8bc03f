// The box holding each block of a page's boxes, for the blocks of text
// that quorlex.text gives with their boxes.
#pragma once

#include "binding/compat.hpp"

namespace quorlex::array_module {

// block_unions(values, groups) -> list of [x1, y1, x2, y2]
// `values` is a 1-D C-contiguous float64 buffer of the boxes' coordinates,
// four a box (x1, y1, x2, y2, ...), and `groups` a list of non-empty lists
// of box indices. The union of a group is the least of its boxes' lower
// corners and the greatest of their upper ones, each box's corners put in
// order first; of equal values the first stands, as Python's min and max
// keep it.
PyObject* block_unions(PyObject* module, PyObject* const* args, Py_ssize_t nargs);

}  // namespace quorlex::array_module
