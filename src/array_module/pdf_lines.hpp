// The PDF reader's native side: the text lines of a page, read straight
// from PDFium (the characters through PDFium's public C functions, whose
// addresses the caller gives: the package does not link against PDFium,
// pypdfium2 has it loaded), the lines from the line builder of
// src/pdf_text, the result as Python objects; boxes of page space placed
// on the page as displayed; and the facts the reader's Python side works
// with, published once here.
#pragma once

#include "binding/compat.hpp"

namespace quorlex::array_module {

// pdf_lines(functions, textpage, view, bmp_facts, astral_facts) -> (boxes, direction)
// `functions` holds the addresses of FPDFText_CountChars, FPDFText_GetUnicode,
// FPDFText_IsGenerated, FPDFText_GetLooseCharBox, FPDFText_GetMatrix,
// FPDFText_GetTextObject, FPDFTextObj_GetFont, FPDFFont_GetBaseFontName and
// FPDFFont_GetFlags;
// `textpage` is the
// address of an FPDF_TEXTPAGE; `view` is (left, bottom, right, top,
// rotation); `bmp_facts` the facts byte of each code point below 0x10000,
// PDF_UNKNOWN_FACTS where it is not known yet, and `astral_facts` a callable
// giving that of a code point beyond the table or not known in it (a
// writable table is filled in with its answers). `boxes` is a
// list of {"bbox": [x1, y1, x2, y2], "label": "TextLine", "text": str},
// with "bold": True on a line set in bold (TextLine::bold), and
// `direction` "ltr", "rtl", "ttb", or None for a page without characters.
PyObject* pdf_lines(PyObject* module, PyObject* const* args, Py_ssize_t nargs);

// pdf_place(view, bounds) -> ((width, height), boxes)
// The size of the page as displayed (from the numbers of `view`, in their
// own types), and the page-space boxes of `bounds`
// ((left, bottom, right, top) each, y upward) turned onto it and cut to it
// as [x1, y1, x2, y2] (y downward); boxes wholly off the page are left out.
PyObject* pdf_place(PyObject* module, PyObject* const* args, Py_ssize_t nargs);

// An address (of a PDFium object or function) from a Python int; false
// with an exception set for anything else, zero included.
bool read_address(PyObject* value, const char* name, void** out) noexcept;

// Adds to the module PDF_FACTS, the bit of each Unicode fact of the line
// builder by name, PDF_UNKNOWN_FACTS, the entry of a facts table not known
// yet, and RUNNING_HEAD, (zone, height): a running head or foot
// ends within `zone` of the page height from its edge and stands at most
// `height` of it tall, and ROLE_THRESHOLDS, (number_zone, larger,
// smaller), the other thresholds of that search (src/pdf_text/roles.hpp).
// 0, or -1 with an exception set.
int add_pdf_constants(PyObject* module) noexcept;

}  // namespace quorlex::array_module
