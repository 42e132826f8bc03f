// The PDF reader's native side, roles: the running heads and feet, page
// numbers and footnotes among the boxes of a page that the reader has made
// (src/pdf_text/roles.hpp), their labels set in place. Whether a line's
// text is a page number or starts with a footnote mark is asked of the
// reader's own patterns, so that the text is read as Python reads it.
#pragma once

#include "binding/compat.hpp"

namespace quorlex::array_module {

// pdf_roles(boxes, height, rtl, is_number, is_marked) -> None
// `boxes` is a list of dicts {"bbox": [x1, y1, x2, y2], "label": ..., and
// "text": str for a line}; `height` the page's; `rtl` whether its lines
// begin at their right ends. `is_number(text)` and `is_marked(text)` answer
// with a true value, or a false one (None). Each box found to be a running
// head, running foot, page number or footnote gets the label
// "Page-header", "Page-footer", "page-number" or "Footnote".
PyObject* pdf_roles(PyObject* module, PyObject* const* args, Py_ssize_t nargs);

}  // namespace quorlex::array_module
