// The printed rules of a page (boxes whose role is separator) sorted into
// those that steer the steps and those set aside (see "Separators" in
// docs/auto.md).
#pragma once

#include <span>

#include "engines/auto/arena.hpp"
#include "engines/auto/roles.hpp"
#include "engines/auto/settings.hpp"

namespace quorlex::auto_::detail {

// Flags the rules of `b` (corners in order; `roles` empty or one per box)
// that steer no step: the pieces of a rule printed in pieces other than
// the one given first (which is given the whole rule's extent in `b`), a
// rule shorter than `rule_length` times the median height of the boxes
// that are no rules, a rule overlapping such a box, and a rule down the
// page (taller than wide) crossed by a rule across it that steers. Flags
// nothing where no box is a rule.
Flags rules_aside(Boxes& b, std::span<const Role> roles, const Settings& s, Memory mem);

}  // namespace quorlex::auto_::detail
