// Printed rules in the automatic ordering: a rule across the columns
// closes a tier (whole or printed in pieces), while rules crossing it down
// the page, rules overlapping a box, dashes and rules across the fold of
// a spread steer nothing, the page then read as without them. Rules are
// read after all other boxes, in input order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <random>
#include <vector>

#include "engines/auto/arena.hpp"
#include "engines/auto/order.hpp"
#include "engines/auto/separators.hpp"

namespace {

using quorlex::auto_::Box;
using quorlex::auto_::order_page;
using quorlex::auto_::Role;
using quorlex::auto_::Settings;
namespace detail = quorlex::auto_::detail;

// Two tiers of two columns on a page 1000 tall, parted by an ordinary gap
// (30, as between the paragraphs of a column): read column by column
// from geometry alone.
const std::vector<Box> kTiers = {{50, 50, 480, 400}, {520, 50, 950, 400}, {50, 430, 480, 950}, {520, 430, 950, 950}};
// A spread: two pages of two columns each (gutters 20, the fold 140),
// each page in two tiers.
const std::vector<Box> kSpread = {{50, 50, 230, 400},   {250, 50, 430, 400},  {50, 430, 230, 950},
                                  {250, 430, 430, 950}, {570, 50, 750, 400},  {770, 50, 950, 400},
                                  {570, 430, 750, 950}, {770, 430, 950, 950}};

struct RuleCase {
    const char* name;
    const std::vector<Box>* text;
    std::vector<Box> rules;
    std::vector<std::size_t> want;  // the text boxes; the rules follow in input order
};

class AutoSeparators : public ::testing::TestWithParam<RuleCase> {};

TEST_P(AutoSeparators, SteerOnlyWhereTheyPartBoxes) {
    const RuleCase& c = GetParam();
    std::vector<Box> boxes = *c.text;
    std::vector<Role> roles(boxes.size(), Role::paragraph);
    std::vector<std::size_t> want = c.want;
    for (const Box& r : c.rules) {
        want.push_back(boxes.size());
        boxes.push_back(r);
        roles.push_back(Role::separator);
    }
    EXPECT_EQ(order_page(boxes, roles, 0, 1000), want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AutoSeparators,
    ::testing::Values(
        RuleCase{"NoRules", &kTiers, {}, {0, 2, 1, 3}},
        // a rule across both columns in the gap closes the upper tier
        RuleCase{"AcrossTheColumns", &kTiers, {{50, 412, 950, 418}}, {0, 1, 2, 3}},
        // a rule down the gutter crossing it joins no tiers; alone, in
        // pieces, it keeps the columns apart
        RuleCase{"CrossedByAColumnRule", &kTiers, {{50, 412, 950, 418}, {498, 20, 502, 960}}, {0, 1, 2, 3}},
        RuleCase{"ColumnRuleInPieces", &kTiers, {{498, 20, 502, 300}, {497, 310, 501, 980}}, {0, 2, 1, 3}},
        // a rule across the columns printed in pieces, each shorter than
        // half the median height (a worn rule), is joined and closes the
        // tier; pieces on one line but far apart stay pieces: dashes,
        // steering nothing
        RuleCase{"AcrossInShortPieces", &kTiers,
                 {{50, 413, 200, 417}, {640, 414, 800, 418}, {300, 414, 450, 418}, {800, 413, 950, 417},
                  {200, 414, 300, 417}, {450, 413, 640, 417}},
                 {0, 1, 2, 3}},
        RuleCase{"PiecesFarApart", &kTiers, {{50, 413, 200, 417}, {400, 414, 560, 418}, {760, 413, 950, 417}},
                 {0, 2, 1, 3}},
        // rules across each column ending at the rule down the gutter are
        // two rules, not one broken by it: the columns stay apart
        RuleCase{"StoppingAtTheColumnRule", &kTiers, {{50, 413, 496, 417}, {504, 413, 950, 417}, {498, 20, 502, 980}},
                 {0, 2, 1, 3}},
        // the lines of a double rule are one rule: one overlapping the
        // boxes above, the whole rule is no cut
        RuleCase{"DoubleRuleOverlappingTheBoxes", &kTiers, {{50, 398, 950, 404}, {50, 410, 950, 414}}, {0, 2, 1, 3}},
        // overlapping the boxes above and below, through both upper boxes,
        // or a dash in the gap: no cut
        RuleCase{"OverlappingTheBoxes", &kTiers, {{50, 398, 950, 432}}, {0, 2, 1, 3}},
        RuleCase{"ThroughBoxes", &kTiers, {{50, 200, 950, 204}}, {0, 2, 1, 3}},
        RuleCase{"Dash", &kTiers, {{440, 414, 560, 416}}, {0, 2, 1, 3}},
        // a rule across the fold lies within neither page: each page is read
        // column by column as without it; one within the left page closes
        // its tier there
        RuleCase{"AcrossTheFold", &kSpread, {{50, 414, 950, 416}}, {0, 2, 1, 3, 4, 6, 5, 7}},
        RuleCase{"WithinOnePage", &kSpread, {{50, 414, 430, 416}}, {0, 1, 2, 3, 4, 6, 5, 7}}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// The rules set aside, found by looking at every pair: a dash, a rule
// overlapping a box, a rule down the page crossed by a rule across it that
// steers.
std::vector<std::uint8_t> plain_rules_aside(const std::vector<Box>& b, const std::vector<Role>& roles,
                                            const Settings& s) {
    auto rule = [&](std::size_t i) { return roles[i] == Role::separator; };
    auto down = [&](std::size_t i) { return b[i].y2 - b[i].y1 > b[i].x2 - b[i].x1; };
    auto overlap = [](double a1, double a2, double b1, double b2) { return std::min(a2, b2) - std::max(a1, b1) > 0; };
    std::vector<double> heights;
    for (std::size_t i = 0; i < b.size(); ++i)
        if (!rule(i)) heights.push_back(b[i].y2 - b[i].y1);
    std::sort(heights.begin(), heights.end());
    const std::size_t n = heights.size();
    const double median = n == 0 ? 0.0 : n % 2 == 1 ? heights[n / 2] : (heights[n / 2 - 1] + heights[n / 2]) / 2;
    std::vector<std::uint8_t> aside(b.size(), 0);
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (!rule(i)) continue;
        aside[i] = std::max(b[i].x2 - b[i].x1, b[i].y2 - b[i].y1) < s.rule_length * median;
        for (std::size_t j = 0; j < b.size(); ++j)
            if (!rule(j) && overlap(b[i].x1, b[i].x2, b[j].x1, b[j].x2) && overlap(b[i].y1, b[i].y2, b[j].y1, b[j].y2))
                aside[i] = 1;
    }
    const std::vector<std::uint8_t> steering = aside;
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (!rule(i) || steering[i] || !down(i)) continue;
        const double x = (b[i].x1 + b[i].x2) / 2;
        for (std::size_t j = 0; j < b.size(); ++j) {
            const double y = (b[j].y1 + b[j].y2) / 2;
            if (rule(j) && !steering[j] && !down(j) && b[j].x1 < x && x < b[j].x2 && b[i].y1 < y && y < b[i].y2)
                aside[i] = 1;
        }
    }
    return aside;
}

// Pages of hundreds of rules down and across the page on a coarse grid
// (middles of rules across level with the ends of rules down, centres of
// rules down on the ends of rules across), among a few boxes of text: the
// rules set aside are those a look at every pair finds.
TEST(AutoSeparators, RulesAsideAsByEveryPair) {
    std::mt19937 rng(2026);
    std::uniform_int_distribution<int> at(0, 100), len(1, 60), thick(0, 2), kind(0, 4);
    // pieces are not joined here (no reach can be met): the look at every
    // pair below knows nothing of joining, which the tests above check
    Settings s;
    s.rule_join = -1.0;
    for (int page = 0; page < 40; ++page) {
        std::vector<Box> b;
        std::vector<Role> roles;
        for (int k = 0; k < 300; ++k) {
            const double x = 10.0 * at(rng), y = 10.0 * at(rng);
            switch (kind(rng)) {
                case 0:  // a box of text
                    b.push_back({x, y, x + 5.0 * len(rng), y + 2.0 * len(rng)});
                    roles.push_back(Role::paragraph);
                    break;
                case 1:
                case 2:  // a rule across
                    b.push_back({x, y, x + 10.0 * len(rng), y + 2.0 * thick(rng)});
                    roles.push_back(Role::separator);
                    break;
                default:  // a rule down
                    b.push_back({x, y, x + 2.0 * thick(rng), y + 10.0 * len(rng)});
                    roles.push_back(Role::separator);
            }
        }
        detail::Boxes boxes(b.begin(), b.end(), detail::Memory(std::pmr::new_delete_resource()));
        const detail::Flags aside = detail::rules_aside(boxes, roles, s, detail::Memory(std::pmr::new_delete_resource()));
        ASSERT_EQ(std::vector<std::uint8_t>(aside.begin(), aside.end()), plain_rules_aside(b, roles, s)) << "page " << page;
    }
}

}  // namespace
