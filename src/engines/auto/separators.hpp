// The printed rules of a page (boxes whose role is separator) made ready to
// steer the steps: a rule across the page narrowed to the line it draws,
// the rules that part no boxes set aside (see "Separators" in
// docs/auto.md).
#pragma once

#include <span>

#include "engines/auto/arena.hpp"
#include "engines/auto/roles.hpp"
#include "engines/auto/settings.hpp"

namespace quorlex::auto_::detail {

// Narrows each rule of `b` (corners in order; `roles` empty or one per
// box) that runs across the page (wider than tall) to its middle line, in
// place, and flags in the result the rules that steer no step: a rule
// running down the page, one shorter than `rule_length` times the median
// height of the boxes that are no rules, and one whose line runs through
// such a box. Flags nothing where no box is a rule.
Flags prepare_rules(Boxes& b, std::span<const Role> roles, const Settings& s, Memory mem);

}  // namespace quorlex::auto_::detail
