// The OCR readers' native side: the boxes of a page body that the readers
// have already found to be in the plain shape Tesseract and ABBYY write
// (python/quorlex/formats/_alto_shape.py, _hocr_tesseract.py), read from
// their start tags into the boxes the readers give, with no Python work per
// box. The shape is checked before; a body that still holds something
// these scanners do not expect raises ValueError, never reads past its end.
#pragma once

#include "binding/compat.hpp"

namespace quorlex::array_module {

// alto_boxes(body, level) -> list of dicts
// The boxes of an ALTO page body at `level` (0 region, 1 line, 2 word):
// each TextBlock, TextLine or String (a TextLine without any, a TextBlock
// without lines, a box itself), and each picture; a ComposedBlock of text
// blocks opened up, one of pictures alone a box itself.
PyObject* alto_boxes(PyObject* module, PyObject* const* args, Py_ssize_t nargs);

// hocr_words(body) -> list of dicts
// The word-level boxes of an hOCR page body in which nothing gives a
// direction: each ocrx_word (its text's white space collapsed, no "text"
// where none is left), and each element without text.
PyObject* hocr_words(PyObject* module, PyObject* body);

}  // namespace quorlex::array_module
