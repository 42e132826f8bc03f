// The text lines of a PDF page, read straight from PDFium: the characters
// through PDFium's public C functions (whose addresses the caller gives:
// the package does not link against PDFium, pypdfium2 has it loaded), the
// lines from the line builder of src/pdf_text, the result as Python objects.
#pragma once

#include "binding/compat.hpp"

namespace quorlex::array_module {

// pdf_lines(functions, textpage, view, bmp_facts, astral_facts) -> (boxes, direction)
// `functions` holds the addresses of FPDFText_CountChars, FPDFText_GetUnicode,
// FPDFText_IsGenerated and FPDFText_GetLooseCharBox; `textpage` is the
// address of an FPDF_TEXTPAGE; `view` is (left, bottom, right, top,
// rotation); `bmp_facts` the facts byte of each code point below 0x10000 and
// `astral_facts` a callable giving that of a code point beyond. `boxes` is a
// list of {"bbox": [x1, y1, x2, y2], "label": "Text", "text": str} and
// `direction` "ltr", "rtl", "ttb", or None for a page without characters.
PyObject* pdf_lines(PyObject* module, PyObject* const* args, Py_ssize_t nargs);

}  // namespace quorlex::array_module
