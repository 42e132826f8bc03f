// The printed rules of a page (boxes whose role is separator) made ready to
// steer the steps: each rule narrowed to the line it draws, a rule that
// runs through a box set aside (see "Separators" in docs/auto.md).
#pragma once

#include <span>

#include "engines/auto/arena.hpp"
#include "engines/auto/roles.hpp"
#include "engines/auto/settings.hpp"

namespace quorlex::auto_::detail {

// Narrows each rule of `b` (corners in order; `roles` one per box) to its
// middle line, in place, and flags in the result the rules that steer no
// cut: those running through another box (not a rule), and those shorter
// than `rule_length` times the median height of the other boxes. Flags
// nothing, and leaves `b` alone, where no box is a rule.
Flags prepare_rules(Boxes& b, std::span<const Role> roles, const Settings& s, Memory mem);

}  // namespace quorlex::auto_::detail
