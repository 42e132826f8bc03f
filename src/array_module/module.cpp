// The module quorlex._native: the engines over boxes read straight from
// buffers. The package's `order` validates and converts its arguments, then
// calls these functions with one float array, one label array and an output
// array of the same length; no Python object is made per box.
//
// This shared object carries its own copy of the engines and of the logging
// facade, so it installs its own bridge to the same Python loggers.
#include "binding/compat.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "array_module/array_arguments.hpp"
#include "array_module/block_unions.hpp"
#include "array_module/ocr_boxes.hpp"
#include "array_module/page_union.hpp"
#include "array_module/pdf_images.hpp"
#include "array_module/pdf_lines.hpp"
#include "array_module/pdf_roles.hpp"
#include "binding/density_records.hpp"
#include "binding/entry_log.hpp"
#include "binding/guarded.hpp"
#include "binding/module_slots.hpp"
#include "diagnostics/failure.hpp"
#include "diagnostics/python_bridge.hpp"
#include "engines/auto/order.hpp"
#include "engines/density/sorter.hpp"
#include "engines/records.hpp"
#include "engines/reference/xy_cut.hpp"

namespace quorlex::array_module {
namespace {

// Fixed-count check for the fastcall functions, with Python's usual message: with nargs 1 and
// expected 2 it reads "takes 2 positional arguments but 1 was given".
bool expect_arguments(const char* name, Py_ssize_t nargs, Py_ssize_t expected) noexcept {
    if (nargs == expected) return true;
    PyErr_Format(PyExc_TypeError, "%s() takes %zd positional arguments but %zd %s given", name, expected, nargs,
                 nargs == 1 ? "was" : "were");
    return false;
}

// As expect_arguments, for a function whose last `optional` arguments may
// be left out.
bool expect_arguments(const char* name, Py_ssize_t nargs, Py_ssize_t least, Py_ssize_t most) noexcept {
    // The range is inclusive: order_auto passes 4 and 6, so 4, 5 or 6 arguments pass and 3 or 7
    // raise TypeError.
    if (nargs >= least && nargs <= most) return true;
    PyErr_Format(PyExc_TypeError, "%s() takes from %zd to %zd positional arguments but %zd %s given", name, least,
                 most, nargs, nargs == 1 ? "was" : "were");
    return false;
}

// --- functions -------------------------------------------------------------

// Writes `ids` to `out` and returns their number.
PyObject* finish(const Buffer& out, std::span<const std::uint64_t> ids) {
    // The ids go into the buffer before the count is built; the returned int tells the caller how
    // many leading items of out were filled.
    write_ids(out, ids);
    return PyLong_FromSize_t(ids.size());
}

PyObject* order_reference_impl(std::vector<Element> elements, PageBounds page, std::optional<XYCutConfig> config,
                               const Buffer& out) {
    // The entry is logged with the box count before ordering starts, so it is emitted even when
    // the engine then fails.
    entry_log::kEmitter.emit(entry_log::kComputeOrder, static_cast<std::uint64_t>(elements.size()));
    // elements was taken by value and is moved on here, so the engine receives it without another
    // copy.
    const std::vector<std::uint64_t> ids = reference::order_page(std::move(elements), page, config);
    return finish(out, ids);
}

// order_reference(boxes, labels, out, page, config) -> int
// `labels` None means all Regular, `page` None the union of the boxes.
PyObject* order_reference(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    return binding::guarded([&]() -> PyObject* {
        // Arguments are checked in order and the first failure stops the call. The boxes come
        // first because labels and out are checked against their count.
        if (!expect_arguments("order_reference", nargs, 5)) return nullptr;
        std::vector<Element> elements;
        PageBounds page{};
        std::optional<XYCutConfig> config;
        Buffer out;
        if (!read_boxes(args[0], &elements)) return nullptr;
        // Labels are applied before the page is worked out, so page_union is given the labelled
        // records.
        if (args[1] != Py_None && !read_labels(args[1], elements)) return nullptr;
        // out is acquired before page and config are read, and it stays held until the lambda
        // returns, through the engine run and the write.
        if (!acquire_output(args[2], elements.size(), &out)) return nullptr;
        if (args[3] == Py_None) {
            page = page_union(elements);
        } else if (!read_page(args[3], &page)) {
            return nullptr;
        }
        if (!read_config(args[4], &config)) return nullptr;
        return order_reference_impl(std::move(elements), page, config, out);
    });
}

PyObject* order_density_impl(std::span<const Element> elements, const Buffer& out) {
    entry_log::kEmitter.emit(entry_log::kComputeOrderPelorin, static_cast<std::uint64_t>(elements.size()));
    // The density sorter works on records built from the elements, and its order comes back as
    // ids, which are row indices of boxes.
    const std::vector<std::uint64_t> ids = binding::ids_of(density::sort_elements(binding::density_records(elements)));
    return finish(out, ids);
}

// order_density(boxes, out) -> int
PyObject* order_density(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    return binding::guarded([&]() -> PyObject* {
        if (!expect_arguments("order_density", nargs, 2)) return nullptr;
        std::vector<Element> elements;
        Buffer out;
        if (!read_boxes(args[0], &elements)) return nullptr;
        if (!acquire_output(args[1], elements.size(), &out)) return nullptr;
        // The density engine gets no labels, page or configuration; it works from the boxes alone.
        return order_density_impl(elements, out);
    });
}

PyObject* order_auto_impl(std::span<const Element> elements, std::span<const auto_::Role> roles, PageBounds page,
                          const Buffer& out, const Buffer* blocks, auto_::Writing writing) {
    // The automatic ordering sees only coordinates. The ids stay in elements and are looked up by
    // the positions it returns.
    std::vector<auto_::Box> boxes;
    boxes.reserve(elements.size());
    for (const Element& e : elements) boxes.push_back({e.x1, e.y1, e.x2, e.y2});
    std::vector<std::uint64_t> ids;
    ids.reserve(elements.size());
    if (blocks == nullptr) {
        // Only the page's vertical extent, y1 and y2, reaches the ordering; without a blocks
        // buffer, the plain ordering's positions are all that is needed.
        for (std::size_t i : auto_::order_page(boxes, roles, page.y1, page.y2)) ids.push_back(elements[i].id);
        return finish(out, ids);
    }
    // starts is read as block boundaries in the order: block k covers positions starts[k] up to,
    // but not including, starts[k+1].
    const auto_::OrderedBlocks read = auto_::order_page_blocks(boxes, roles, page.y1, page.y2, writing);
    for (std::size_t i : read.order) ids.push_back(elements[i].id);
    // the block of each position of the order, numbered from 0 as read
    std::vector<std::uint64_t> numbers;
    numbers.reserve(read.order.size());
    // Block k contributes starts[k+1] - starts[k] copies of k, so starts {0, 3, 5} gives numbers
    // {0, 0, 0, 1, 1}. A starts with fewer than two entries gives no numbers.
    for (std::size_t k = 0; k + 1 < read.starts.size(); ++k)
        numbers.insert(numbers.end(), read.starts[k + 1] - read.starts[k], k);
    // The block numbers go into the second buffer, which was checked against the same length as
    // out, before the ids are written.
    write_ids(*blocks, numbers);
    return finish(out, ids);
}

// order_auto(boxes, out, page, roles[, blocks[, vertical]]) -> int
// `page` None means the union of the boxes, as for order_reference;
// `roles` None means every box is a paragraph; `blocks`, when given (and
// not None), receives the block number of each position of `out`;
// `vertical` True says the boxes are those of a vertical page turned to
// read left to right (its blocks keep each short last line alone).
PyObject* order_auto(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    return binding::guarded([&]() -> PyObject* {
        // Four to six arguments are taken; args[4] and args[5] are read only when nargs reaches 5
        // and 6.
        if (!expect_arguments("order_auto", nargs, 4, 6)) return nullptr;
        std::vector<Element> elements;
        std::vector<auto_::Role> roles;
        Buffer out;
        Buffer blocks;
        PageBounds page{};
        if (!read_boxes(args[0], &elements)) return nullptr;
        if (!acquire_output(args[1], elements.size(), &out)) return nullptr;
        if (args[2] == Py_None) {
            page = page_union(elements);
        } else if (!read_page(args[2], &page)) {
            return nullptr;
        }
        // roles None leaves the vector empty, and that empty span is what order_auto_impl passes
        // on.
        if (args[3] != Py_None && !read_roles(args[3], elements.size(), &roles)) return nullptr;
        // blocks given as None counts as left out, so no second buffer is acquired or written.
        const bool want_blocks = nargs >= 5 && args[4] != Py_None;
        if (want_blocks && !acquire_output(args[4], elements.size(), &blocks, "blocks")) return nullptr;
        // Only True or False is accepted: the ints 1 and 0 raise TypeError, since bool cannot be
        // subclassed.
        if (nargs == 6 && !PyBool_Check(args[5])) {
            PyErr_SetString(PyExc_TypeError, "vertical must be a bool");
            return nullptr;
        }
        // Anything but a sixth argument of True, including a call with five arguments, gives
        // horizontal writing.
        const auto writing = nargs == 6 && args[5] == Py_True ? auto_::Writing::vertical : auto_::Writing::horizontal;
        return order_auto_impl(elements, roles, page, out, want_blocks ? &blocks : nullptr, writing);
    });
}

// page_union(boxes) -> (x1, y1, x2, y2)
PyObject* page_union_of(PyObject*, PyObject* boxes) {
    // Takes a single argument and no output buffer; the union is returned as a tuple of Python
    // floats widened from the 32-bit bounds.
    return binding::guarded([&]() -> PyObject* {
        std::vector<Element> elements;
        if (!read_boxes(boxes, &elements)) return nullptr;
        const PageBounds page = page_union(elements);
        return Py_BuildValue("(dddd)", static_cast<double>(page.x1), static_cast<double>(page.y1),
                             static_cast<double>(page.x2), static_cast<double>(page.y2));
    });
}

// --- tables ----------------------------------------------------------------

PyMethodDef module_methods[] = {
    {"reset_log_cache", binding::reset_log_cache, METH_NOARGS,
     "reset_log_cache()\n--\n\nEmpty this module's cache of logger levels."},
    {"order_reference", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(order_reference)),
     METH_FASTCALL,
     "order_reference(boxes, labels, out, page, config, /)\n--\n\n"
     "Order (n, 4) float boxes with the reference engine; write the indices\n"
     "to the int64 buffer `out` and return how many were written."},
    {"order_density", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(order_density)), METH_FASTCALL,
     "order_density(boxes, out, /)\n--\n\n"
     "Order (n, 4) float boxes with the density-aware sorter; write the\n"
     "indices to the int64 buffer `out` and return how many were written."},
    {"order_auto", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(order_auto)), METH_FASTCALL,
     "order_auto(boxes, out, page, roles, blocks=None, vertical=False, /)\n--\n\n"
     "Order (n, 4) float boxes from the page's geometry and the boxes' roles\n"
     "(pages of any size by the automatic ordering's own rules); write the\n"
     "indices to the int64 buffer `out` and return how\n"
     "many were written. `page` None means the union of the boxes, as\n"
     "page_union gives it; `roles` (uint8 role numbers) None means text.\n"
     "`blocks`, an int64 buffer like `out`, receives the block of each\n"
     "position of `out`: lines chained into one block share a number, the\n"
     "blocks numbered from 0 in reading order. `vertical` True: the boxes\n"
     "are a vertical page turned to read left to right."},
    {"page_union", page_union_of, METH_O,
     "page_union(boxes, /)\n--\n\n"
     "The page that order_reference and order_auto use for page=None, as\n"
     "four floats."},
    {"block_unions", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(block_unions)), METH_FASTCALL,
     "block_unions(values, groups, /)\n--\n\n"
     "The box [x1, y1, x2, y2] holding each group of boxes. `values` is a\n"
     "float64 buffer of four coordinates a box, `groups` a list of non-empty\n"
     "lists of box indices; each box's corners are put in order first."},
    {"pdf_lines", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(pdf_lines)), METH_FASTCALL,
     "pdf_lines(functions, textpage, view, bmp_facts, astral_facts, /)\n--\n\n"
     "The text lines of a PDFium text page as boxes, and the direction of\n"
     "its text (None without characters). `functions` holds the addresses of\n"
     "FPDFText_CountChars, FPDFText_GetUnicode, FPDFText_IsGenerated,\n"
     "FPDFText_GetLooseCharBox, FPDFText_GetMatrix, FPDFText_GetTextObject, FPDFTextObj_GetFont,\n"
     "FPDFFont_GetBaseFontName and FPDFFont_GetFlags, `textpage` that of the FPDF_TEXTPAGE, `view`\n"
     "is (left, bottom, right, top, rotation) of the displayed page;\n"
     "`bmp_facts` gives the Unicode facts of each code point below 0x10000\n"
     "(PDF_UNKNOWN_FACTS where not known yet) and `astral_facts(code)` those\n"
     "of one beyond it or not known in it; a writable `bmp_facts` is filled\n"
     "in with the answers."},
    {"pdf_images", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(pdf_images)), METH_FASTCALL,
     "pdf_images(functions, page, /)\n--\n\n"
     "The page-space bounds (left, bottom, right, top) of the image objects\n"
     "of a PDFium page, forms searched through their matrices. `functions`\n"
     "holds the addresses of FPDFPage_CountObjects, FPDFPage_GetObject,\n"
     "FPDFFormObj_CountObjects, FPDFFormObj_GetObject, FPDFPageObj_GetType,\n"
     "FPDFPageObj_GetMatrix and FPDFPageObj_GetBounds, `page` that of the\n"
     "FPDF_PAGE."},
    {"pdf_place", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(pdf_place)), METH_FASTCALL,
     "pdf_place(view, bounds, /)\n--\n\n"
     "The size (width, height) of the page as displayed and the page-space\n"
     "boxes of `bounds`, (left, bottom, right, top) each, on it as\n"
     "[x1, y1, x2, y2] cut to the page; boxes wholly off it are left out.\n"
     "`view` is (left, bottom, right, top, rotation) as for pdf_lines."},
    {"pdf_roles", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(pdf_roles)), METH_FASTCALL,
     "pdf_roles(boxes, height, rtl, is_number, is_marked, /)\n--\n\n"
     "Label the running heads and feet, page numbers and footnotes among a\n"
     "PDF page's boxes (dicts with \"bbox\" and, for lines, \"text\") in place.\n"
     "`is_number(text)` and `is_marked(text)` tell whether a line's text is a\n"
     "page number, or starts with a footnote mark."},
    {"alto_boxes", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(alto_boxes)), METH_FASTCALL,
     "alto_boxes(body, level, /)\n--\n\n"
     "The boxes (dicts) at `level` (0 region, 1 line, 2 word) of an ALTO page\n"
     "body in the plain shape that quorlex.formats._alto_shape.BODY matched,\n"
     "as its reader gives them."},
    {"hocr_words", hocr_words, METH_O,
     "hocr_words(body, /)\n--\n\n"
     "The word-level boxes (dicts) of an hOCR page body in Tesseract's shape\n"
     "(quorlex.formats._hocr_tesseract.PAGE) in which nothing gives a\n"
     "direction, as its reader gives them."},
    {nullptr, nullptr, 0, nullptr},  // sentinel
};

// Runs when the module object is created. The PDF constants are added first, and a failure there
// returns -1 without installing the logging bridge.
int exec_module(PyObject* module) {
    if (add_pdf_constants(module) != 0) return -1;
    return diag::install_logging_bridge();
}

// m_size 0 keeps no per-module state. The slots carry exec_module, so the module is built by
// multi-phase initialisation.
PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "quorlex._native",                                       // m_name
    "The engines over boxes read straight from buffers.",  // m_doc
    0,                                                       // m_size
    module_methods,                                          // m_methods
    binding::module_slots<exec_module>,                      // m_slots
    nullptr,                                                 // m_traverse
    nullptr,                                                 // m_clear
    nullptr,                                                 // m_free
};

}  // namespace
}  // namespace quorlex::array_module

// The import system finds this function by the last part of the module name, _native.
// PyModuleDef_Init returns the definition itself, and the slots then build the module.
PyMODINIT_FUNC PyInit__native(void) {
    return PyModuleDef_Init(&quorlex::array_module::module_def);
}
