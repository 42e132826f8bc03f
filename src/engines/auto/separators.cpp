// Printed rules as real pages give them: many, short, broken into pieces,
// crossing each other and the boxes they border. A rule steers the steps
// only where it runs along a gap between boxes; see "Separators" in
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
        // a rule is the line it draws: however thick it is printed, it
        // neither overlaps the boxes it borders nor is a line of text
        const bool upright_rule = height(r) > width(r);
        if (upright_rule) r.x1 = r.x2 = xc(r);
        else r.y1 = r.y2 = yc(r);
        if (std::max(width(r), height(r)) < least) {
            aside[i] = 1;  // a dash or an ornament, no cut
            continue;
        }
        // a rule running through a box (its line inside the box across,
        // along some of its length) is no cut between boxes
        for (std::size_t j = 0; j < b.size() && !aside[i]; ++j) {
            if (rule(j)) continue;
            const Box& x = b[j];
            const bool through = upright_rule ? x.x1 < r.x1 && r.x1 < x.x2 && shared(r.y1, r.y2, x.y1, x.y2) > 0
                                              : x.y1 < r.y1 && r.y1 < x.y2 && shared(r.x1, r.x2, x.x1, x.x2) > 0;
            if (through) aside[i] = 1;
        }
    }
    return aside;
}

}  // namespace quorlex::auto_::detail
