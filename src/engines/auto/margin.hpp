// The margin where lines begin: a narrow strip of boxes along the left
// edge of the page (after turning, the head of a vertical page, the right
// margin of a right-to-left one), read after the rest (step 0 of the
// _auto.py docstring).
#pragma once

#include "engines/auto/arena.hpp"
#include "engines/auto/settings.hpp"

namespace quorlex::auto_::detail {

// The boxes of `b` (corners in order) that make up the strip, by top edge
// (ties by left edge, then input order); none when there is no strip.
// `by_left` holds the boxes by left edge, ties in input order.
Index margin_strip(const Boxes& b, const Index& by_left, const Settings& s, Memory mem);

}  // namespace quorlex::auto_::detail
