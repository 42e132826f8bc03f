#include "array_module/ocr_boxes.hpp"

#include <array>
#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "binding/guarded.hpp"
#include "binding/pyobject.hpp"

namespace quorlex::array_module {
namespace {

using std::string_view;
constexpr std::size_t npos = string_view::npos;

constexpr char kNotPlain[] = "page body not in the plain shape";

// --- markup ----------------------------------------------------------------

// A tag: its name ("/name" for an end tag), what follows the name up to its
// '>' (or "/>"), and where the text after it starts.
struct Tag {
    string_view name;
    string_view attributes;
    std::size_t end = 0;
};

// The tags of a body in document order. In the plain shapes no attribute
// value holds a '<' or a '>', so each tag runs from a '<' to the next '>'.
class Tags {
public:
    explicit Tags(string_view text) noexcept : text_(text) {}

    // The next tag into `tag`; false at the end of the text, or with `broken`
    // set for a '<' that no '>' closes.
    bool next(Tag* tag) noexcept {
        const std::size_t open = text_.find('<', at_);
        if (open == npos) return false;
        const std::size_t close = text_.find('>', open);
        if (close == npos) {
            broken = true;
            return false;
        }
        string_view inside = text_.substr(open + 1, close - open - 1);
        if (!inside.empty() && inside.back() == '/') inside.remove_suffix(1);
        const std::size_t name_end = inside.find(' ');
        tag->name = inside.substr(0, name_end);
        tag->attributes = name_end == npos ? string_view{} : inside.substr(name_end);
        tag->end = at_ = close + 1;
        return true;
    }

    // The text from `from` up to the next '<' (or the end).
    string_view text_at(std::size_t from) const noexcept {
        const std::size_t stop = text_.find('<', from);
        return text_.substr(from, (stop == npos ? text_.size() : stop) - from);
    }

    bool starts_with(std::size_t from, string_view what) const noexcept {
        return text_.substr(from).starts_with(what);
    }

    bool broken = false;

private:
    string_view text_;
    std::size_t at_ = 0;
};

// Calls `visit(name, value)` for each attribute of ` NAME="VALUE"` pairs
// (either quote); false where the attributes are not such pairs.
template <class Visit>
bool each_attribute(string_view attributes, Visit&& visit) {
    std::size_t k = 0;
    while (k < attributes.size()) {
        if (attributes[k] != ' ') return false;
        const std::size_t equals = attributes.find('=', k + 1);
        if (equals == npos || equals + 1 >= attributes.size()) return false;
        const char quote = attributes[equals + 1];
        if (quote != '"' && quote != '\'') return false;
        const std::size_t close = attributes.find(quote, equals + 2);
        if (close == npos) return false;
        visit(attributes.substr(k + 1, equals - k - 1), attributes.substr(equals + 2, close - equals - 2));
        k = close + 1;
    }
    return true;
}

// A decimal number as Python's float() reads it (the shapes allow "-?d+(.d+)?"
// only, which both read to the nearest double).
bool read_number(string_view text, double* out) noexcept {
    if (text.empty()) return false;
    const char* last = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), last, *out);
    return error == std::errc() && stop == last;
}

// --- Python values ---------------------------------------------------------

Py_ssize_t length(string_view text) noexcept { return static_cast<Py_ssize_t>(text.size()); }

// The character references the shapes allow and what each stands for.
constexpr std::array<std::pair<string_view, char>, 6> kReferences{{
    {"&amp;", '&'},
    {"&lt;", '<'},
    {"&gt;", '>'},
    {"&quot;", '"'},
    {"&apos;", '\''},
    {"&#39;", '\''},
}};

// `text` with its character references replaced, left to right as the
// readers' unescape does (any other '&' stays).
std::string unescaped(string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t k = 0; k < text.size();) {
        bool replaced = false;
        if (text[k] == '&') {
            for (const auto& [reference, character] : kReferences) {
                if (text.substr(k).starts_with(reference)) {
                    out += character;
                    k += reference.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += text[k++];
    }
    return out;
}

// A str of the UTF-8 `text` as it reads, its references replaced.
py::object str_of(string_view text) {
    if (text.find('&') == npos) return py::object::steal(PyUnicode_DecodeUTF8(text.data(), length(text), "strict"));
    const std::string plain = unescaped(text);
    return py::object::steal(PyUnicode_DecodeUTF8(plain.data(), length(plain), "strict"));
}

// The keys of a box's dict, made once a call.
struct Keys {
    py::object id = py::object::steal(PyUnicode_InternFromString("id"));
    py::object bbox = py::object::steal(PyUnicode_InternFromString("bbox"));
    py::object label = py::object::steal(PyUnicode_InternFromString("label"));
    py::object region = py::object::steal(PyUnicode_InternFromString("region"));
    py::object line = py::object::steal(PyUnicode_InternFromString("line"));
    py::object text = py::object::steal(PyUnicode_InternFromString("text"));

    bool made() const noexcept { return id && bbox && label && region && line && text; }
};

struct Box {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
};

py::object bbox_list(const Box& box) {
    py::object list = py::object::steal(PyList_New(4));
    if (!list) return list;
    const std::array<double, 4> values{box.x1, box.y1, box.x2, box.y2};
    for (std::size_t k = 0; k < values.size(); ++k) {
        PyObject* value = PyFloat_FromDouble(values[k]);
        if (value == nullptr) return {};
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(k), value);
    }
    return list;
}

// Appends {"id", "bbox", "label", "region", "line", "text"} to `boxes`, in
// that order, leaving out those of the last three that are null; false with
// an exception set where Python fails (a null `id` is one that failed).
bool append_box(PyObject* boxes, const Keys& keys, const py::object& id, const Box& box, PyObject* label,
                PyObject* region, PyObject* line, PyObject* text) {
    if (!id) return false;
    py::object dict = py::object::steal(PyDict_New());
    py::object bbox = bbox_list(box);
    if (!dict || !bbox) return false;
    if (PyDict_SetItem(dict.get(), keys.id.get(), id.get()) != 0 ||
        PyDict_SetItem(dict.get(), keys.bbox.get(), bbox.get()) != 0 ||
        PyDict_SetItem(dict.get(), keys.label.get(), label) != 0)
        return false;
    if (region != nullptr && PyDict_SetItem(dict.get(), keys.region.get(), region) != 0) return false;
    if (line != nullptr && PyDict_SetItem(dict.get(), keys.line.get(), line) != 0) return false;
    if (text != nullptr && PyDict_SetItem(dict.get(), keys.text.get(), text) != 0) return false;
    return PyList_Append(boxes, dict.get()) == 0;
}

PyObject* not_plain() {
    PyErr_SetString(PyExc_ValueError, kNotPlain);
    return nullptr;
}

// The UTF-8 of a str argument; false with an exception set for anything else.
bool utf8_of(PyObject* body, string_view* out) {
    if (!PyUnicode_Check(body)) {
        PyErr_SetString(PyExc_TypeError, "body must be a str");
        return false;
    }
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(body, &size);
    if (data == nullptr) return false;
    *out = string_view(data, static_cast<std::size_t>(size));
    return true;
}

// --- ALTO ------------------------------------------------------------------

// What becomes a box: blocks, lines or words (the reader's levels, in order).
enum class AltoLevel : long { kRegion = 0, kLine = 1, kWord = 2 };

// An element as its start tag has it: name, ID, TYPE, box, CONTENT.
struct AltoElement {
    string_view name;
    string_view id;
    string_view type;
    string_view content;
    Box box;
};

struct AltoLine {
    AltoElement element;
    std::size_t first_word = 0;
    std::size_t end_word = 0;
    string_view hyphen;  // the CONTENT of its last HYP
};

struct AltoBlock {
    AltoElement element;
    std::size_t first_line = 0;
    std::size_t end_line = 0;
};

// The attributes of an element; `boxed` ones must have all four coordinates.
bool read_alto_element(const Tag& tag, bool boxed, AltoElement* out) {
    string_view coordinates[4];
    bool ok = each_attribute(tag.attributes, [&](string_view name, string_view value) {
        if (name == "ID") out->id = value;
        else if (name == "TYPE") out->type = value;
        else if (name == "CONTENT") out->content = value;
        else if (name == "HPOS") coordinates[0] = value;
        else if (name == "VPOS") coordinates[1] = value;
        else if (name == "WIDTH") coordinates[2] = value;
        else if (name == "HEIGHT") coordinates[3] = value;
    });
    out->name = tag.name;
    if (!ok || !boxed) return ok;
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
    if (!read_number(coordinates[0], &x) || !read_number(coordinates[1], &y) ||
        !read_number(coordinates[2], &width) || !read_number(coordinates[3], &height))
        return false;
    out->box = {x, y, x + width, y + height};  // the far edges summed in doubles, as the general reader does
    return true;
}

// The blocks, lines and words of a body, and the blocks that are boxes at the
// region level in order (a composed block of text blocks gives them, one of
// pictures alone itself).
struct AltoPage {
    std::vector<AltoBlock> blocks;
    std::vector<AltoLine> lines;
    std::vector<AltoElement> words;
    std::vector<std::size_t> shown;
};

bool read_alto_page(string_view body, AltoPage* page) {
    Tags tags(body);
    Tag tag;
    constexpr std::size_t kNone = npos;
    std::size_t composed = kNone;  // the composed block open now
    std::vector<std::size_t> members;  // the blocks it holds
    // the line open now, where the last block holds any
    const auto open_line = [&]() -> AltoLine* {
        if (page->blocks.empty()) return nullptr;
        const AltoBlock& block = page->blocks.back();
        return block.end_line > block.first_line ? &page->lines[block.end_line - 1] : nullptr;
    };
    while (tags.next(&tag)) {
        const string_view name = tag.name;
        if (name == "String") {
            AltoElement word;
            AltoLine* line = open_line();
            if (line == nullptr || !read_alto_element(tag, true, &word)) return false;
            page->words.push_back(word);
            line->end_word = page->words.size();
        } else if (name == "HYP") {
            AltoElement hyphen;
            AltoLine* line = open_line();
            if (line == nullptr || !read_alto_element(tag, false, &hyphen)) return false;
            line->hyphen = hyphen.content;
        } else if (name == "TextLine") {
            AltoLine line;
            if (page->blocks.empty() || page->blocks.back().element.name != "TextBlock" ||
                !read_alto_element(tag, true, &line.element))
                return false;
            line.first_word = line.end_word = page->words.size();
            page->lines.push_back(line);
            page->blocks.back().end_line = page->lines.size();
        } else if (name == "TextBlock" || name == "Illustration" || name == "GraphicalElement" ||
                   name == "ComposedBlock") {
            AltoBlock block;
            if (!read_alto_element(tag, true, &block.element)) return false;
            block.first_line = block.end_line = page->lines.size();
            const std::size_t index = page->blocks.size();
            page->blocks.push_back(block);
            if (name == "ComposedBlock") {
                if (composed != kNone) return false;
                composed = index;
            } else if (composed != kNone) {
                members.push_back(index);
            } else {
                page->shown.push_back(index);
            }
        } else if (name == "/ComposedBlock") {
            if (composed == kNone) return false;
            bool text = false;
            for (std::size_t k : members) text = text || page->blocks[k].element.name == "TextBlock";
            if (text) {
                page->shown.insert(page->shown.end(), members.begin(), members.end());
            } else {
                page->shown.push_back(composed);
            }
            composed = kNone;
            members.clear();
        }
    }
    return !tags.broken && composed == kNone;
}

// A line's text as its markup has it: its words' contents joined by spaces,
// a closing hyphen's at the end (references still in it: each is whole, so
// they are replaced once the texts are joined).
std::string line_markup(const AltoPage& page, const AltoLine& line) {
    std::string text;
    for (std::size_t w = line.first_word; w < line.end_word; ++w) {
        if (w > line.first_word) text += ' ';
        text += page.words[w].content;
    }
    text += line.hyphen;
    return text;
}

PyObject* alto_boxes_impl(string_view body, AltoLevel level) {
    AltoPage page;
    if (!read_alto_page(body, &page)) return not_plain();
    const Keys keys;
    py::object boxes = py::object::steal(PyList_New(0));
    if (!keys.made() || !boxes) return nullptr;
    for (std::size_t index : page.shown) {
        const AltoBlock& block = page.blocks[index];
        const AltoElement& element = block.element;
        // a block's TYPE is the label of its boxes, else their element's name
        const auto label_or = [&](string_view name) { return str_of(element.type.empty() ? name : element.type); };
        py::object id = str_of(element.id);
        py::object label = label_or(element.name);
        if (!label) return nullptr;
        if (element.name != "TextBlock") {
            if (!append_box(boxes.get(), keys, id, element.box, label.get(), nullptr, nullptr, nullptr))
                return nullptr;
            continue;
        }
        if (level == AltoLevel::kRegion || block.first_line == block.end_line) {  // the block, its lines' text
            std::string markup;
            for (std::size_t l = block.first_line; l < block.end_line; ++l) {
                if (l > block.first_line) markup += '\n';
                markup += line_markup(page, page.lines[l]);
            }
            py::object text = str_of(markup);
            if (!text || !append_box(boxes.get(), keys, id, element.box, label.get(), nullptr, nullptr, text.get()))
                return nullptr;
            continue;
        }
        py::object line_label = label_or("TextLine");
        py::object word_label = label_or("String");
        if (!id || !line_label || !word_label) return nullptr;
        for (std::size_t l = block.first_line; l < block.end_line; ++l) {
            const AltoLine& line = page.lines[l];
            py::object line_id = str_of(line.element.id);
            if (level == AltoLevel::kLine || line.first_word == line.end_word) {  // the line (without words at word level)
                py::object text = str_of(line_markup(page, line));
                if (!text || !append_box(boxes.get(), keys, line_id, line.element.box, line_label.get(), id.get(),
                                         nullptr, text.get()))
                    return nullptr;
                continue;
            }
            if (!line_id) return nullptr;
            for (std::size_t w = line.first_word; w < line.end_word; ++w) {
                const AltoElement& word = page.words[w];
                py::object text = str_of(word.content);
                if (!text || !append_box(boxes.get(), keys, str_of(word.id), word.box, word_label.get(), id.get(),
                                         line_id.get(), text.get()))
                    return nullptr;
            }
        }
    }
    return boxes.release();
}

// --- hOCR ------------------------------------------------------------------

enum class HocrKind { kBlock, kLine, kNoText, kOther };

// What a class other than a word's makes of its element.
HocrKind hocr_kind(string_view cls) noexcept {
    if (cls == "ocr_carea") return HocrKind::kBlock;
    if (cls == "ocr_line" || cls == "ocr_header" || cls == "ocr_caption" || cls == "ocr_textfloat")
        return HocrKind::kLine;
    if (cls == "ocr_separator" || cls == "ocr_photo" || cls == "ocr_image" || cls == "ocr_linedrawing" ||
        cls == "ocr_noise" || cls == "ocr_math" || cls == "ocr_chem")
        return HocrKind::kNoText;
    return HocrKind::kOther;
}

// The box a title starts with: "bbox X1 Y1 X2 Y2" in decimal digits.
bool read_title_box(string_view title, Box* out) {
    constexpr string_view kStart = "bbox ";
    if (!title.starts_with(kStart)) return false;
    std::size_t k = kStart.size();
    std::array<double, 4> values{};
    for (std::size_t n = 0; n < values.size(); ++n) {
        if (n > 0) {
            if (k >= title.size() || title[k] != ' ') return false;
            ++k;
        }
        const std::size_t first = k;
        while (k < title.size() && title[k] >= '0' && title[k] <= '9') ++k;
        if (k == first || !read_number(title.substr(first, k - first), &values[n])) return false;
    }
    *out = {values[0], values[1], values[2], values[3]};
    return true;
}

// A word's text with its white space collapsed as " ".join(text.split())
// does: by this code for ASCII, by Python's own split for the rest.
py::object collapsed(string_view text) {
    bool ascii = true;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (!ascii) {
        py::object raw = str_of(text);
        if (!raw) return raw;
        py::object parts = py::object::steal(PyUnicode_Split(raw.get(), nullptr, -1));
        py::object space = py::object::steal(PyUnicode_FromString(" "));
        if (!parts || !space) return {};
        return py::object::steal(PyUnicode_Join(space.get(), parts.get()));
    }
    const std::string plain = text.find('&') == npos ? std::string(text) : unescaped(text);
    // the ASCII characters str.split() takes for white space
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r') || (c >= '\x1c' && c <= '\x1f'); };
    std::string out;
    out.reserve(plain.size());
    for (std::size_t k = 0; k < plain.size();) {
        if (space(plain[k])) {
            ++k;
            continue;
        }
        if (!out.empty()) out += ' ';
        while (k < plain.size() && !space(plain[k])) out += plain[k++];
    }
    return py::object::steal(PyUnicode_FromStringAndSize(out.data(), length(out)));
}

PyObject* hocr_words_impl(string_view body) {
    const Keys keys;
    py::object boxes = py::object::steal(PyList_New(0));
    py::object word_label = py::object::steal(PyUnicode_InternFromString("ocrx_word"));
    py::object block_id = py::object::steal(PyUnicode_FromString(""));
    py::object line_id = py::object::steal(PyUnicode_FromString(""));
    if (!keys.made() || !boxes || !word_label || !block_id || !line_id) return nullptr;
    Tags tags(body);
    Tag tag;
    while (tags.next(&tag)) {
        if (tag.name != "span" && tag.name != "div") continue;
        string_view cls, id, title;
        const bool ok = each_attribute(tag.attributes, [&](string_view name, string_view value) {
            if (name == "class") cls = value;
            else if (name == "id") id = value;
            else if (name == "title") title = value;
        });
        if (!ok) return not_plain();
        Box box;
        if (cls == "ocrx_word") {
            if (!read_title_box(title, &box)) return not_plain();
            std::size_t at = tag.end;  // the text, inside the emphasis Tesseract may put around it
            for (string_view emphasis : {string_view("<strong>"), string_view("<em>")}) {
                if (tags.starts_with(at, emphasis)) at += emphasis.size();
            }
            py::object text = collapsed(tags.text_at(at));
            if (!text) return nullptr;
            if (PyUnicode_GET_LENGTH(text.get()) == 0) text = {};
            if (!append_box(boxes.get(), keys, str_of(id), box, word_label.get(), block_id.get(), line_id.get(),
                            text.get()))
                return nullptr;
            continue;
        }
        if (!cls.starts_with("ocr_")) continue;
        const HocrKind kind = hocr_kind(cls);
        if (kind == HocrKind::kOther) return not_plain();
        py::object ident = str_of(id);
        if (!ident || !read_title_box(title, &box)) return ident ? not_plain() : nullptr;
        if (kind == HocrKind::kLine) {
            line_id = std::move(ident);
        } else if (kind == HocrKind::kBlock) {
            block_id = std::move(ident);
        } else {  // an element without text: a box at every level, its class its label
            py::object label = str_of(cls);
            if (!label || !append_box(boxes.get(), keys, ident, box, label.get(), nullptr, nullptr, nullptr))
                return nullptr;
        }
    }
    if (tags.broken) return not_plain();
    return boxes.release();
}

}  // namespace

PyObject* alto_boxes(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    return binding::guarded([&]() -> PyObject* {
        if (nargs != 2) {
            PyErr_Format(PyExc_TypeError, "alto_boxes() takes 2 positional arguments but %zd were given", nargs);
            return nullptr;
        }
        string_view text;
        if (!utf8_of(args[0], &text)) return nullptr;
        const long level = PyLong_AsLong(args[1]);
        if (level == -1 && PyErr_Occurred()) return nullptr;
        if (level < 0 || level > 2) {
            PyErr_SetString(PyExc_ValueError, "level must be 0 (region), 1 (line) or 2 (word)");
            return nullptr;
        }
        return alto_boxes_impl(text, static_cast<AltoLevel>(level));
    });
}

PyObject* hocr_words(PyObject*, PyObject* body) {
    return binding::guarded([&]() -> PyObject* {
        string_view text;
        if (!utf8_of(body, &text)) return nullptr;
        return hocr_words_impl(text);
    });
}

}  // namespace quorlex::array_module
