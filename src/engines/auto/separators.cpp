// Printed rules as real pages give them: many, short, broken into pieces,
// crossing each other and the boxes they border. Only a rule across the
// page lying in a gap between boxes steers the steps; see "Separators" in
// docs/auto.md.
#include "engines/auto/separators.hpp"

#include "engines/auto/geometry.hpp"

namespace quorlex::auto_::detail {

Flags prepare_rules(Boxes& b, std::span<const Role> roles, const Settings& s, Memory mem) {
    Flags aside(b.size(), 0, mem);
    if (roles.empty()) return aside;
    auto rule = [&](std::size_t i) { return roles[i] == Role::separator; };
    Buffer<double> heights(mem);
    for (std::size_t i = 0; i < b.size(); ++i)
        if (!rule(i)) heights.push_back(height(b[i]));
    if (heights.size() == b.size()) return aside;
    const double least = s.rule_length * median(heights);
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (!rule(i)) continue;
        Box& r = b[i];
        // a rule down the page runs along a column's edge, often past the
        // column (into a running head, across the rule that closes a tier)
        // or in pieces: the gaps between the boxes part the columns, and
        // such a rule would join what the page parts
        if (!(width(r) >= height(r))) {
            aside[i] = 1;
            continue;
        }
        // a rule is the line it draws: however thick it is printed, it
        // neither overlaps the boxes it borders nor is a line of text
        r.y1 = r.y2 = yc(r);
        if (width(r) < least) {
            aside[i] = 1;  // a dash or an ornament
            continue;
        }
        // a rule through a box (its line inside the box, along some of its
        // length) is no cut between boxes; a rule beside or between boxes
        // only touches them
        for (std::size_t j = 0; j < b.size(); ++j) {
            const Box& x = b[j];
            if (!rule(j) && x.y1 < r.y1 && r.y1 < x.y2 && shared(r.x1, r.x2, x.x1, x.x2) > 0) {
                aside[i] = 1;
                break;
            }
        }
    }
    return aside;
}

}  // namespace quorlex::auto_::detail
