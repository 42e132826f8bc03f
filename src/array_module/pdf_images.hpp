// The PDF reader's native side, pictures: where a page's images stand,
// found by walking its objects (and the objects of the forms it holds)
// through PDFium's public C functions, whose addresses the caller gives.
// A page holds many objects (every run of text, every path), so the walk
// is done here rather than one ctypes call per object.
#pragma once

#include "binding/compat.hpp"

namespace quorlex::array_module {

// pdf_images(functions, page) -> [(left, bottom, right, top), ...]
// `functions` holds the addresses of FPDFPage_CountObjects,
// FPDFPage_GetObject, FPDFFormObj_CountObjects, FPDFFormObj_GetObject,
// FPDFPageObj_GetType, FPDFPageObj_GetMatrix and FPDFPageObj_GetBounds;
// `page` is the address of an FPDF_PAGE. The bounds of each image object in
// page space (y upward), in the order the page holds them, forms searched
// to a depth of 15, each through the matrices of the forms around it; an
// image whose bounds PDFium cannot give is left out.
PyObject* pdf_images(PyObject* module, PyObject* const* args, Py_ssize_t nargs);

}  // namespace quorlex::array_module
