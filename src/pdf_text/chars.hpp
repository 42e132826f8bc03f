// The characters of a PDF page as the line builder takes them: each one's
// box on the page as displayed (y downward), its code point, its place in
// the file and what Unicode says of it. Plain C++, no Python and no PDFium:
// the bridge reads the characters and the Unicode facts and hands them over.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorlex::pdf_text {

// What Unicode says of a code point, as bits. The reader's Python side
// works them out with `unicodedata` (so that every code point counts as the
// interpreter counts it) from the bit values that kFactNames publishes.
enum Fact : std::uint8_t {
    kSpace = 1,        // white space: a plain space in the line's text
    kDropped = 2,      // shows nothing (controls, unassigned code points, ...)
    kRightToLeft = 4,  // a strong right-to-left character
    kLeftToRight = 8,  // a strong left-to-right character
    kNumber = 16,      // a digit of a number, which takes the direction around it
};

// The name each fact bit is published under, for the side that computes them.
struct FactName {
    const char* name;
    Fact bit;
};
inline constexpr FactName kFactNames[] = {
    {"space", kSpace},
    {"dropped", kDropped},
    {"right_to_left", kRightToLeft},
    {"left_to_right", kLeftToRight},
    {"number", kNumber},
};

// The facts of every code point: a table over the Basic Multilingual Plane
// and, for code points beyond it, those the page holds.
struct Facts {
    std::span<const std::uint8_t> bmp;  // 0x10000 entries
    std::unordered_map<char32_t, std::uint8_t> astral;

    // The facts of `code`; a code point that neither holds counts as unassigned.
    std::uint8_t of(char32_t code) const noexcept;
};

// A box on the displayed page: x to the right, y downward.
struct Box {
    double x1;
    double y1;
    double x2;
    double y2;
};

// How page space maps to the displayed page: the crop box and a clockwise
// rotation of 0, 90, 180 or 270 degrees.
struct View {
    double left;
    double bottom;
    double right;
    double top;
    int rotation;

    // Whether the page is turned on its side (90 or 270 degrees), so that
    // its width as displayed is the crop box's height.
    bool sideways() const noexcept { return rotation == 90 || rotation == 270; }
    // Width and height of the page as displayed.
    double width() const noexcept;
    double height() const noexcept;
    // A box of page space (y upward) on the displayed page (y downward).
    Box box(double left, double bottom, double right, double top) const noexcept;
    // `b` cut to the page, or nothing when no part of it is on the page.
    std::optional<Box> clip(const Box& b) const noexcept;
    // Where a character of box `b` stands: cut to the page when its middle
    // is on the page (a glyph's loose box may reach a little past the edge),
    // its whole box when the middle is off the page, so that text set
    // beyond the page is kept where it stands rather than lost. Nothing for
    // a box of no area, or one further off the page than any page is large.
    std::optional<Box> keep(const Box& b) const noexcept;
};

// One character as PDFium reports it: its code point, whether PDFium made
// it up (a space or line break it adds), its loose box in page space when
// PDFium has one, and the way its baseline runs in page space (the first
// column, a and b, of its glyph's matrix: a skew that slants the glyph, as
// synthetic italics do, does not turn the baseline).
struct RawChar {
    std::uint32_t code;
    bool generated;
    bool has_box;
    float left;
    float top;
    float right;
    float bottom;
    float along_x = 1.0f;
    float along_y = 0.0f;
    // Whether its font is bold (is_bold_font).
    bool bold = false;
};

// Whether a font named `base_name` (the PDF's BaseFont, a subset's tag
// before it or not) with the font descriptor's `flags` (-1 for none) is bold: its name
// says so ("Bold", "Black", "Heavy", the TeX names cmbx10, cmb10,
// cmssbx10, sfbx1000, sfsx1000, ...) or its flags force bold glyphs. The
// name, not the weight PDFium works out: a font that states no weight gets
// one from the width of its stems, which puts a monospaced regular font
// (LMMono10-Regular) far above a bold one and the cm-super fonts all alike.
bool is_bold_font(std::string_view base_name, int flags) noexcept;

// Whether a baseline running along (x, y) in page space is set at a slant:
// more than a few degrees from every edge of the page (text along an edge,
// or along an edge of a page turned on its side, is upright, and so is a
// baseline PDFium cannot tell).
bool is_slanted(float x, float y) noexcept;

// One visible character on the displayed page. `seq` is its place among
// the page's visible characters in the file's order; every white-space
// character is a plain space.
struct Char {
    double x1;
    double y1;
    double x2;
    double y2;
    char32_t code;
    std::uint8_t facts;
    std::uint32_t seq;
    // Whether PDFium puts a word break (a space it makes up) between the
    // character before this one in the file and this one.
    bool broken;
    // Whether its baseline runs at a slant across the page (a watermark):
    // see is_slanted.
    bool slanted = false;
    // Whether its font is bold (is_bold_font).
    bool bold = false;

    bool is_space() const noexcept { return code == U' '; }
};

// The code point a raw code stands for on the page: PDFium reports the
// hyphen at the end of a line as 0x02.
char32_t shown_code(std::uint32_t code) noexcept;

// `raw` with each surrogate pair made one character. PDFium reports text in
// UTF-16 code units: a character beyond the Basic Multilingual Plane (a
// mathematical italic letter, an emoji, a rare CJK character) comes as its
// high surrogate then its low one, which are joined into its code point
// with the first box of the two that has an area (a half that comes
// without its other half stays as it is, and shows nothing).
std::vector<RawChar> code_points(std::span<const RawChar> raw);

// Whether `code` (as shown_code gives it) lies beyond the Basic
// Multilingual Plane, so that its facts must be asked for.
bool is_astral(char32_t code) noexcept;

// The page's visible characters in the file's order, on the displayed
// page: made-up characters, characters that show nothing (the form feed,
// vertical tab and separators too, white space that no text sets as a
// word space) and characters without a box are left out, a glyph drawn
// for one of them right beside the character before widening that
// character (LibreOffice's kashida, written as U+000C, opens no gap in its
// word); those off the page keep their boxes beyond it
// (View::keep), and so does a character cut to the page beside one (in
// the file's order) kept beyond the same edge, so that cutting opens no
// gap in a word that runs off the page. A glyph whose
// box has no width or no height (a glyph the font does not draw, a mark
// that takes no room) says only where it stands: it takes a box from its
// neighbour in the file (the nearest character before it with a box of
// some size, else the one after), along each axis the neighbour's extent
// where the glyph stands within it, else one as long from the glyph's own
// place; with no such neighbour on the page it is left out. A space
// without width marks no place: it is a word break before the next
// character, like one PDFium makes up; a space that the next glyph of the
// file draws over (covering more than half of it) opens no gap and is left
// out. `raw` holds code points
// (code_points).
std::vector<Char> page_chars(std::span<const RawChar> raw, const Facts& facts, const View& view);

}  // namespace quorlex::pdf_text
