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
    Index rules(mem);
    Boxes text(mem);
    Buffer<double> heights(mem);
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (rule(i)) {
            rules.push_back(i);
            continue;
        }
        text.push_back(b[i]);
        heights.push_back(height(b[i]));
    }
    if (rules.empty()) return aside;
    // whether the rule overlaps a box of text (shares a stretch of positive
    // length in x and in y; min - max > 0 exactly when min > max), looked
    // at sixteen boxes at a time without a branch on each
    auto overlaps_text = [&](const Box& r) {
        for (std::size_t p = 0; p < text.size(); p += 16) {
            bool any = false;
            for (std::size_t q = p; q < std::min(text.size(), p + 16); ++q) {
                const Box& x = text[q];
                any |= (std::max(r.x1, x.x1) < std::min(r.x2, x.x2)) & (std::max(r.y1, x.y1) < std::min(r.y2, x.y2));
            }
            if (any) return true;
        }
        return false;
    };
    const double least = s.rule_length * median(heights);
    for (std::size_t i : rules) {
        const Box& r = b[i];
        // a dash or an ornament; a rule overlapping a box (under a heading,
        // through a column it was drawn too close to) is no cut between
        // boxes
        aside[i] = std::max(width(r), height(r)) < least || overlaps_text(r);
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
