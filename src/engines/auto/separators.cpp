// Printed rules as real pages give them: many, short, broken into pieces,
// crossing each other and the boxes they border. A rule steers the steps
// only where it lies in a gap between boxes; see "Separators" in
// docs/auto.md.
#include "engines/auto/separators.hpp"

#include <algorithm>
#include <cmath>

#include "engines/auto/geometry.hpp"
#include "engines/auto/sort.hpp"

namespace quorlex::auto_::detail {

namespace {

// The thickness of the rule: its lesser extent.
double thickness(const Box& r) { return std::min(width(r), height(r)); }

// Whether the rule runs down the page rather than across it.
bool down(const Box& r) { return height(r) > width(r); }

// The box with its axes swapped: a rule down the page, and the boxes
// around it, seen as a rule across the page.
Box swapped(const Box& x) { return {x.y1, x.x1, x.y2, x.x2}; }

// The box as the rules of one direction see it: as it is for rules across
// the page, with its axes swapped for rules down it.
Box seen(const Box& x, bool downward) { return downward ? swapped(x) : x; }

// Whether the boxes share some width and some height (more than touch).
bool overlap(const Box& p, const Box& q) {
    return shared(p.x1, p.x2, q.x1, q.x2) > 0 && shared(p.y1, p.y2, q.y1, q.y2) > 0;
}

// Joins the collinear pieces of the rules `rules` (all of one direction,
// `downward`) into one rule each: a piece continues a rule when its
// centre line lies within `reach` of that of the rule's last piece and it
// overlaps the rule along its length (the lines of a double rule, within
// `meet` times the thicker one's thickness of each other), or
// starts at most `reach` past its end with no box of `text` between them
// and no rule of `crossing` (the rules of the other direction) meeting the
// gap: a rule broken where another crosses it is two rules, one on each
// side of the other. The piece given first carries the joined rule; the
// others are flagged in `aside`.
void join_pieces(Boxes& b, const Index& rules, const Index& text, const Index& crossing, bool downward, double reach,
                 double meet, Flags& aside, Memory mem) {
    Index order(rules.begin(), rules.end(), mem);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t p, std::size_t q) { return seen(b[p], downward).x1 < seen(b[q], downward).x1; });
    // per rule joined so far: its first piece given, the piece reaching
    // furthest, and the rule as a whole (seen across the page)
    Index head(mem), last(mem), chain_of(b.size(), kNone, mem);
    Boxes whole(mem);
    for (std::size_t q : order) {
        const Box r = seen(b[q], downward);
        std::size_t into = kNone;
        for (std::size_t c = 0; c < whole.size() && into == kNone; ++c) {
            const Box end = seen(b[last[c]], downward);
            if (r.x1 - whole[c].x2 > reach || std::fabs(yc(r) - yc(end)) > reach) continue;
            // the gap between the rule and the piece, across their thickness
            const Box between{std::min(whole[c].x2, r.x1), std::min(end.y1, r.y1), std::max(whole[c].x2, r.x1),
                              std::max(end.y2, r.y2)};
            auto in_gap = [&](std::size_t j) { return overlap(between, seen(b[j], downward)); };
            auto meets = [&](std::size_t j) {
                const Box x = seen(b[j], downward);
                return shared(between.x1, between.x2, x.x1, x.x2) >= 0 &&
                       shared(between.y1, between.y2, x.y1, x.y2) >= 0;
            };
            // the lines of a double rule stand a few times their thickness
            // apart; two tables a gutter apart are ruled by lines of their own
            const bool along = r.x1 <= whole[c].x2;
            const bool double_rule = std::fabs(yc(r) - yc(end)) <= meet * std::max(height(r), height(end));
            if (along ? double_rule
                      : std::none_of(text.begin(), text.end(), in_gap) &&
                            std::none_of(crossing.begin(), crossing.end(), meets))
                into = c;
        }
        if (into == kNone) {
            chain_of[q] = whole.size();
            head.push_back(q);
            last.push_back(q);
            whole.push_back(r);
            continue;
        }
        chain_of[q] = into;
        if (r.x2 > whole[into].x2) last[into] = q;
        whole[into] = joined(whole[into], r);
        head[into] = std::min(head[into], q);
    }
    for (std::size_t q : rules) {
        const std::size_t c = chain_of[q];
        if (q == head[c])
            b[q] = seen(whole[c], downward);
        else
            aside[q] = 1;
    }
}

// Takes each ruled table whose cells are not given as the one box it is:
// the rules `rules` meeting each other (their boxes, widened by `meet`
// times the thicker one's thickness and by no more than `reach`, touch or
// overlap) make up a grid when it holds at least `least` rules of
// each direction and no box of `text` has its centre within the grid's
// outline. The rule of the grid given first is given that outline; the
// other rules of it are flagged in `aside`. A table's ruling cuts no gaps
// between the boxes around it: its rules would each part the page where
// the table, one box, stands.
void join_grids(Boxes& b, const Index& rules, const Index& text, double reach, double meet, double least,
                Flags& aside, Memory mem) {
    // the rules meeting one another, as trees of their positions in `rules`
    Index parent(rules.size(), 0, mem);
    for (std::size_t k = 0; k < rules.size(); ++k) parent[k] = k;
    auto root = [&](std::size_t k) {
        while (parent[k] != k) k = parent[k] = parent[parent[k]];
        return k;
    };
    // each rule against the rules of one direction (`downward`) lying
    // within `reach` of it across their thickness: those are found among
    // them by where they start across it, no further from the rule than
    // `reach` and the thickest of them (a page of rules has thousands)
    auto meet_those = [&](bool downward) {
        Index of(mem);
        double thickest = 0;
        for (std::size_t k = 0; k < rules.size(); ++k)
            if (down(b[rules[k]]) == downward) {
                of.push_back(k);
                thickest = std::max(thickest, thickness(b[rules[k]]));
            }
        std::stable_sort(of.begin(), of.end(), [&](std::size_t p, std::size_t q) {
            return seen(b[rules[p]], downward).y1 < seen(b[rules[q]], downward).y1;
        });
        Buffer<double> starts(mem);
        starts.reserve(of.size());
        for (std::size_t k : of) starts.push_back(seen(b[rules[k]], downward).y1);
        for (std::size_t k = 0; k < rules.size(); ++k) {
            const Box& r = b[rules[k]];
            const Box across = seen(r, downward);
            for (std::size_t p = first_not_below(starts, across.y1 - reach - thickest);
                 p < of.size() && starts[p] <= across.y2 + reach; ++p) {
                const Box& x = b[rules[of[p]]];
                // rules broken short of the rule they meet stop a few
                // times their thickness from it; the rules of two tables a
                // gutter apart do not meet
                const double near = std::min(reach, meet * std::max(thickness(r), thickness(x)));
                if (shared(r.x1 - near, r.x2 + near, x.x1, x.x2) >= 0 &&
                    shared(r.y1 - near, r.y2 + near, x.y1, x.y2) >= 0)
                    parent[root(k)] = root(of[p]);
            }
        }
    };
    meet_those(false);
    meet_those(true);
    // per tree: its outline, and its rules of each direction
    Boxes outline(rules.size(), Box{kInf, kInf, -kInf, -kInf}, mem);
    Buffer<double> downs(rules.size(), 0.0, mem), acrosses(rules.size(), 0.0, mem);
    for (std::size_t k = 0; k < rules.size(); ++k) {
        const std::size_t t = root(k);
        outline[t] = joined(outline[t], b[rules[k]]);
        (down(b[rules[k]]) ? downs : acrosses)[t] += 1;
    }
    Flags grid(rules.size(), 0, mem);
    for (std::size_t t = 0; t < rules.size(); ++t) {
        if (root(t) != t || downs[t] < least || acrosses[t] < least) continue;
        const Box& o = outline[t];
        grid[t] = std::none_of(text.begin(), text.end(), [&](std::size_t j) {
            return o.x1 < xc(b[j]) && xc(b[j]) < o.x2 && o.y1 < yc(b[j]) && yc(b[j]) < o.y2;
        });
    }
    // the rule given first carries the grid (`rules` is in input order)
    Index first(rules.size(), kNone, mem);
    for (std::size_t k = 0; k < rules.size(); ++k) {
        const std::size_t t = root(k);
        if (!grid[t]) continue;
        if (first[t] == kNone) {
            first[t] = k;
            b[rules[k]] = outline[t];
        } else {
            aside[rules[k]] = 1;
        }
    }
}

}  // namespace

Flags rules_aside(Boxes& b, std::span<const Role> roles, const Settings& s, Memory mem) {
    Flags aside(b.size(), 0, mem);
    if (roles.empty()) return aside;
    auto rule = [&](std::size_t i) { return roles[i] == Role::separator; };
    Index across(mem), downs(mem), text(mem);
    Buffer<double> heights(mem);
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (!rule(i)) {
            text.push_back(i);
            heights.push_back(height(b[i]));
        } else {
            (down(b[i]) ? downs : across).push_back(i);
        }
    }
    if (across.empty() && downs.empty()) return aside;
    const double usual = text.empty() ? 0.0 : median(heights);
    // a rule printed in pieces (worn, or broken where a box or a rule
    // meets it) is judged whole: its pieces are joined first
    const double reach = s.rule_join * usual;
    join_pieces(b, across, text, downs, false, reach, s.grid_meet, aside, mem);
    join_pieces(b, downs, text, across, true, reach, s.grid_meet, aside, mem);
    Index rules(mem);
    for (std::size_t i = 0; i < b.size(); ++i)
        if (rule(i) && !aside[i]) rules.push_back(i);
    // a ruled table whose cells are not given is one box among the others
    join_grids(b, rules, text, reach, s.grid_meet, s.grid_rules, aside, mem);
    std::erase_if(rules, [&](std::size_t i) { return aside[i] != 0; });
    // the boxes of text side by side in memory: whether a rule overlaps one
    // (shares a stretch of positive length in x and in y; min - max > 0
    // exactly when min > max) is looked at sixteen boxes at a time without
    // a branch on each. A rule across the page (a line by its shape) that
    // runs on past a box at either end by more than the usual height of a
    // box overlaps it only where the box holds more than half the rule's
    // thickness: the outline of a box is drawn loosely round its ink, and a
    // rule across columns set close under the last line of one of them
    // grazes that column's outline while lying in the gap under it (a rule
    // under a heading is as wide as the heading and counts whole).
    Boxes text_boxes(mem);
    text_boxes.reserve(text.size());
    for (std::size_t j : text) text_boxes.push_back(b[j]);
    auto overlaps_text = [&](const Box& r) {
        const double slack = !down(r) && is_line(r, s) ? height(r) / 2 : 0.0;
        for (std::size_t p = 0; p < text_boxes.size(); p += 16) {
            unsigned any = 0;
            for (std::size_t q = p; q < std::min(text_boxes.size(), p + 16); ++q) {
                const Box& x = text_boxes[q];
                const double past = std::max(x.x1 - r.x1, r.x2 - x.x2) > usual ? slack : 0.0;
                any |= static_cast<unsigned>(std::max(r.x1, x.x1) < std::min(r.x2, x.x2)) &
                       static_cast<unsigned>(std::max(r.y1, x.y1) + past < std::min(r.y2, x.y2));
            }
            if (any) return true;
        }
        return false;
    };
    Flags steers(b.size(), 0, mem);
    for (std::size_t i : rules) {
        const Box& r = b[i];
        // a dash or an ornament; a rule overlapping a box (under a heading,
        // through a column it was drawn too close to) is no cut between
        // boxes
        steers[i] = !(std::max(width(r), height(r)) < s.rule_length * usual || overlaps_text(r));
    }
    // a rule down the page crossing a rule across it that steers runs past
    // the tier that rule closes, and would join the tiers above and below;
    // the rules across that steer, by the height of their middle, so that
    // each rule down looks only at those whose middle lies within its
    // height (a page of rules has hundreds of them)
    Index steering_across(mem);
    for (std::size_t j : rules)
        if (steers[j] && !down(b[j])) steering_across.push_back(j);
    const Index by_middle =
        sorted_by(steering_across.size(), [&](std::size_t k) { return yc(b[steering_across[k]]); }, mem);
    Buffer<double> middles(mem);
    middles.reserve(steering_across.size());
    for (std::size_t k : by_middle) middles.push_back(yc(b[steering_across[k]]));
    for (std::size_t i : rules) {
        if (!steers[i] || !down(b[i])) continue;
        const double x = xc(b[i]);
        const auto first = std::upper_bound(middles.begin(), middles.end(), b[i].y1) - middles.begin();
        for (auto p = static_cast<std::size_t>(first); p < middles.size() && middles[p] < b[i].y2; ++p) {
            const Box& h = b[steering_across[by_middle[p]]];
            if (h.x1 < x && x < h.x2) {
                steers[i] = 0;
                break;
            }
        }
    }
    for (std::size_t i : rules) aside[i] = !steers[i];
    return aside;
}

}  // namespace quorlex::auto_::detail
