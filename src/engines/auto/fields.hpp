// Forms: the fields of a form, each key read with its values (the forms
// rule of docs/auto.md, under Roles).
#pragma once

#include <span>

#include "engines/auto/arena.hpp"
#include "engines/auto/roles.hpp"

namespace quorlex::auto_::detail {

// Whether any of the roles is a key of a form.
bool any_key(std::span<const Role> roles);

// Positions of the boxes `b` (a band, sorted by top edge then left edge)
// in reading order where some of them are keys: groups of fields side by
// side (over the whole band, or over a tier of it) group by group; else
// each key and its values read as one box among the others (row by row
// where they read as a table, else by step 8, headings heading them as they
// head other boxes), the key first, then its values row by row.
Index read_fields(const Boxes& b, std::span<const Role> roles, double page_height, const Settings& s, Memory mem);

// Positions of the boxes `b` (a band of a page given as lines, sorted by top
// edge then left edge) in reading order where they hold lists of terms
// beside their descriptions (a definition list, a table of keys): each term
// with the box beside it, and the terms with nothing beside them stacked
// right above it, read as one box among the others, the terms first, then
// the description. Empty where the band holds no such list (step 7 of
// docs/auto.md).
Index read_terms(const Boxes& b, std::span<const Role> roles, double page_height, const Settings& s, Memory mem);

}  // namespace quorlex::auto_::detail
