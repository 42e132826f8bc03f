// Printed rules as real pages give them: many, short, broken into pieces,
// crossing each other and the boxes they border. A rule steers the steps
// only where it lies in a gap between boxes; see "Separators" in
// docs/auto.md.
#include "engines/auto/separators.hpp"

#include <algorithm>

#include "engines/auto/geometry.hpp"
#include "engines/auto/sort.hpp"

namespace quorlex::auto_::detail {

namespace {

// Whether the rule runs down the page rather than across it.
bool down(const Box& r) { return height(r) > width(r); }

}  // namespace

Flags rules_aside(const Boxes& b, std::span<const Role> roles, const Settings& s, Memory mem) {
    Flags aside(b.size(), 0, mem);
    if (roles.empty()) return aside;
    auto rule = [&](std::size_t i) { return roles[i] == Role::separator; };
    Index rules(mem), text(mem);
    Buffer<double> heights(mem);
    for (std::size_t i = 0; i < b.size(); ++i) {
        (rule(i) ? rules : text).push_back(i);
        if (!rule(i)) heights.push_back(height(b[i]));
    }
    if (rules.empty()) return aside;
    const double least = s.rule_length * median(heights);
    for (std::size_t i : rules) {
        const Box& r = b[i];
        // a dash or an ornament
        if (std::max(width(r), height(r)) < least) {
            aside[i] = 1;
            continue;
        }
        // a rule overlapping a box (under a heading, through a column it
        // was drawn too close to) is no cut between boxes
        for (std::size_t j : text) {
            const Box& x = b[j];
            if (shared(r.x1, r.x2, x.x1, x.x2) > 0 && shared(r.y1, r.y2, x.y1, x.y2) > 0) {
                aside[i] = 1;
                break;
            }
        }
    }
    // a rule down the page crossing a rule across it that steers runs past
    // the tier that rule closes, and would join the tiers above and below;
    // the rules across that steer, by the height of their middle, so that
    // each rule down looks only at those whose middle lies within its
    // height (a page of rules has hundreds of them)
    Index across(mem);
    for (std::size_t j : rules)
        if (!aside[j] && !down(b[j])) across.push_back(j);
    const Index by_middle = sorted_by(across.size(), [&](std::size_t k) { return yc(b[across[k]]); }, mem);
    Buffer<double> middles(mem);
    middles.reserve(across.size());
    for (std::size_t k : by_middle) middles.push_back(yc(b[across[k]]));
    for (std::size_t i : rules) {
        if (aside[i] || !down(b[i])) continue;
        const double x = xc(b[i]);
        const auto first = std::upper_bound(middles.begin(), middles.end(), b[i].y1) - middles.begin();
        for (auto p = static_cast<std::size_t>(first); p < middles.size() && middles[p] < b[i].y2; ++p) {
            const Box& h = b[across[by_middle[p]]];
            if (h.x1 < x && x < h.x2) {
                aside[i] = 1;
                break;
            }
        }
    }
    return aside;
}

}  // namespace quorlex::auto_::detail
