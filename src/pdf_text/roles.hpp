// What the lines of a PDF page are: running heads and feet, page numbers
// and footnotes, read from the places and sizes of the page's boxes (the
// text layer says nothing of it). The rules are those told in the reader's
// pdf_roles.py; its Python reference in the tests follows them step by step.
// Plain C++: whether a line's text is a page number or starts with a
// footnote mark is asked of the caller, which reads the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "pdf_text/chars.hpp"

namespace quorlex::pdf_text {

// One box of the page as the search reads it: a text line (`line`, its
// text `length` characters long, starting with the number `lead` in
// decimal digits that a space or the end of the text follows, or -1 when
// it starts with none) or a picture.
struct RoleBox {
    Box box;
    bool line;
    std::size_t length;
    long lead = -1;
};

// A page number standing alone may stand this far in (a share of the page
// height) from the edge.
inline constexpr double kNumberZone = 0.2;
// A line taller than this many typical lines is a title, not a running head.
inline constexpr double kLarger = 1.15;
// A line at most this many typical line heights (or typical character
// widths) tall is set smaller, as footnotes are.
inline constexpr double kSmaller = 0.88;
// Lines at the foot of a column that run on from the text above them are
// parted from the notes under them by a gap at least this many typical
// line heights tall.
inline constexpr double kApart = 0.25;

enum class Role : std::uint8_t { kNone, kHeader, kFooter, kPageNumber, kFootnote };

// Where running heads and feet may stand: within `zone` of the page height
// from its edge (`number_zone` for a page number standing alone), at most
// `height` of it tall.
struct RoleZones {
    double zone;
    double height;
};

// Asked of a line (its index among the boxes) whether its text is a page
// number, or starts with a footnote mark.
using LineTest = std::function<bool(std::size_t)>;

// The role of each box of a page `height` tall (kNone for body text and
// pictures): running heads and feet, the page numbers among their lines,
// and footnotes; `rtl`: lines begin at their right ends. Time near-linear
// in the boxes.
std::vector<Role> page_roles(std::span<const RoleBox> boxes, double height, bool rtl, const RoleZones& zones,
                             const LineTest& is_number, const LineTest& is_marked);

}  // namespace quorlex::pdf_text
