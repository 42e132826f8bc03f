// What a box is on the page, as layout detectors label it: the roles of
// the package's label table (quorlex.ROLES, in the same order; its last
// role, a watermark, is given to the ordering as a separator). Roles
// steer the automatic ordering where geometry cannot tell: a heading
// starts the text under it, a page header comes before the body, a
// separator is a rule between boxes, not something to read, and boxes
// given as lines of text chain into blocks without the page having to
// show that it is made of lines, and the value of a form's field is read
// right after its key.
#pragma once

#include <cstdint>

namespace quorlex::auto_ {

enum class Role : std::uint8_t {
    paragraph,
    title,
    heading,
    list_item,
    caption,
    picture,
    table,
    formula,
    page_header,
    page_footer,
    page_number,
    footnote,
    separator,
    line,
    key,
    value,
};

// The last role: role numbers above it are no roles.
inline constexpr Role kLastRole = Role::value;

// Titles head more than headings do: a heading's text ends at the next
// heading or title, a title's at the next title.
inline int heading_rank(Role r) { return r == Role::title ? 1 : r == Role::heading ? 2 : 0; }

// Page headers, footers, numbers and separators stand outside the text
// that headings head.
inline bool outside_text(Role r) {
    return r == Role::page_header || r == Role::page_footer || r == Role::page_number || r == Role::separator;
}

}  // namespace quorlex::auto_
