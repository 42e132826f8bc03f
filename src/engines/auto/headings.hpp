// Headings and the text they head: within a band, a heading with the boxes
// under it is read as one box among the others, the heading first (the
// headings rule of docs/auto.md).
#pragma once

#include <span>

#include "engines/auto/arena.hpp"
#include "engines/auto/roles.hpp"

namespace quorlex::auto_::detail {

// Positions of the boxes `b` (a band, sorted by top edge then left edge)
// in reading order: row by row where the band reads as a table (step 7),
// else by step 8 with each heading and the boxes it heads as one box, the
// heading read right before them; `roles` holds the role of each box.
Index read_headed(const Boxes& b, std::span<const Role> roles, double page_height, const Settings& s, Memory mem);

// Whether any of the roles is a title or heading.
bool any_heading(std::span<const Role> roles);

}  // namespace quorlex::auto_::detail
