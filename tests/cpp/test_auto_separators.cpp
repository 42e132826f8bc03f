// Printed rules in the automatic ordering: a rule across the columns
// closes a tier (whole or printed in pieces), a table ruled as a grid
// whose cells are not given is one box, while rules crossing it down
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
        // the lines of a double rule are one rule: one reaching into the
        // boxes above past the middle of the whole rule, it is no cut; the
        // whole rule merely grazing their outlines (its middle line in the
        // gap, running on past each box) closes the tier
        RuleCase{"DoubleRuleOverlappingTheBoxes", &kTiers, {{50, 388, 950, 394}, {50, 400, 950, 404}}, {0, 2, 1, 3}},
        RuleCase{"DoubleRuleGrazingTheBoxes", &kTiers, {{50, 398, 950, 404}, {50, 410, 950, 414}}, {0, 1, 2, 3}},
        // overlapping the boxes above and below with its middle line in the
        // boxes above, through both upper boxes, or a dash in the gap: no
        // cut
        RuleCase{"OverlappingTheBoxes", &kTiers, {{50, 360, 950, 432}}, {0, 2, 1, 3}},
        RuleCase{"ThroughBoxes", &kTiers, {{50, 200, 950, 204}}, {0, 2, 1, 3}},
        RuleCase{"Dash", &kTiers, {{440, 414, 560, 416}}, {0, 2, 1, 3}},
        // a rule across the fold lies within neither page: each page is read
        // column by column as without it; one within the left page closes
        // its tier there
        RuleCase{"AcrossTheFold", &kSpread, {{50, 414, 950, 416}}, {0, 2, 1, 3, 4, 6, 5, 7}},
        RuleCase{"WithinOnePage", &kSpread, {{50, 414, 430, 416}}, {0, 1, 2, 3, 4, 6, 5, 7}},
        // a rule drawn out past the boxes to the margins lies in their part
        // and closes the tier as one ending level with them does
        RuleCase{"DrawnOutToTheMargins", &kTiers, {{20, 412, 980, 418}}, {0, 1, 2, 3}}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// A table ruled as a grid, its cells not given: `across` rules across and
// `down` rules down, 4 thick, over the outline x1..x2, y1..y2.
std::vector<Box> ruled_table(double x1, double y1, double x2, double y2, int across, int down) {
    std::vector<Box> rules;
    for (int k = 0; k < across; ++k) {
        const double y = y1 + (y2 - y1) * k / (across - 1);
        rules.push_back({x1, y - 2, x2, y + 2});
    }
    for (int k = 0; k < down; ++k) {
        const double x = x1 + (x2 - x1) * k / (down - 1);
        rules.push_back({x - 2, y1, x + 2, y2});
    }
    return rules;
}

struct GridCase {
    const char* name;
    std::vector<Box> text;
    std::vector<std::vector<Box>> tables;
    std::vector<Box> outlines;  // per table: the outline its first rule is given, or none (its rules kept)
};

class AutoGrids : public ::testing::TestWithParam<GridCase> {};

// The rules of a table whose cells are not given are one box, the
// outline, carried by the table's first rule; its other rules steer
// nothing. A grid holding a box of text, or of one direction only, keeps
// its rules.
TEST_P(AutoGrids, TableRuledWithoutCellsIsOneBox) {
    const GridCase& c = GetParam();
    std::vector<Box> b = c.text;
    std::vector<Role> roles(b.size(), Role::paragraph);
    std::vector<std::size_t> first;
    for (const auto& table : c.tables) {
        first.push_back(b.size());
        b.insert(b.end(), table.begin(), table.end());
        roles.resize(b.size(), Role::separator);
    }
    detail::Boxes boxes(b.begin(), b.end(), detail::Memory(std::pmr::new_delete_resource()));
    const detail::Flags aside = detail::rules_aside(boxes, roles, Settings{}, detail::Memory(std::pmr::new_delete_resource()));
    for (std::size_t t = 0; t < c.tables.size(); ++t) {
        const Box& want = c.outlines[t];
        const std::size_t n = c.tables[t].size();
        if (want.x2 > want.x1) {
            EXPECT_EQ(boxes[first[t]].x1, want.x1) << "table " << t;
            EXPECT_EQ(boxes[first[t]].y1, want.y1) << "table " << t;
            EXPECT_EQ(boxes[first[t]].x2, want.x2) << "table " << t;
            EXPECT_EQ(boxes[first[t]].y2, want.y2) << "table " << t;
            EXPECT_EQ(aside[first[t]], 0) << "table " << t;
            for (std::size_t k = 1; k < n; ++k) EXPECT_EQ(aside[first[t] + k], 1) << "table " << t << " rule " << k;
        } else {
            // each rule is judged alone, as it is: those across steer
            for (std::size_t k = 0; k < n; ++k) {
                const Box& r = b[first[t] + k];
                if (r.y2 - r.y1 < r.x2 - r.x1) {
                    EXPECT_EQ(aside[first[t] + k], 0) << "table " << t << " rule " << k;
                }
                EXPECT_EQ(boxes[first[t] + k].x1, r.x1) << "table " << t << " rule " << k;
                EXPECT_EQ(boxes[first[t] + k].x2, r.x2) << "table " << t << " rule " << k;
            }
        }
    }
}

const Box kNoOutline{0, 0, 0, 0};

INSTANTIATE_TEST_SUITE_P(
    Cases, AutoGrids,
    ::testing::Values(
        GridCase{"InOneColumn",
                 {{50, 50, 480, 300}, {50, 540, 480, 950}, {520, 50, 950, 480}, {520, 520, 950, 950}},
                 {ruled_table(60, 330, 470, 510, 4, 3)},
                 {{58, 328, 472, 512}}},
        // two tables side by side a gutter (20) apart: their borders are no
        // double rule, nor do their rules meet across it
        GridCase{"TwoAGutterApart",
                 {{50, 50, 470, 343}, {50, 574, 470, 950}, {500, 50, 920, 382}, {500, 539, 920, 950}},
                 {ruled_table(60, 355, 478, 544, 3, 3), ruled_table(499, 416, 925, 516, 3, 4)},
                 {{58, 353, 480, 546}, {497, 414, 927, 518}}},
        // rules ruling the cells of a table that are given; rules of one
        // direction only (rules between paragraphs) are no table
        GridCase{"AroundTheirCells", {{70, 340, 200, 380}, {70, 600, 200, 640}},
                 {ruled_table(60, 330, 470, 510, 4, 3)}, {kNoOutline}},
        GridCase{"OneDirection", {{50, 50, 480, 300}, {50, 540, 480, 950}},
                 {ruled_table(60, 330, 470, 510, 4, 0)}, {kNoOutline}}),
    [](const ::testing::TestParamInfo<GridCase>& info) { return std::string(info.param.name); });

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
        // a rule across, a line by its shape, running on past a box by more
        // than the median height, overlaps it only by more than half its
        // thickness
        const double w = b[i].x2 - b[i].x1, t = b[i].y2 - b[i].y1;
        for (std::size_t j = 0; j < b.size(); ++j) {
            const bool graze = !down(i) && t > 0 && w >= s.line_aspect * t &&
                               (b[i].x1 < b[j].x1 - median || b[i].x2 > b[j].x2 + median);
            if (!rule(j) && overlap(b[i].x1, b[i].x2, b[j].x1, b[j].x2) &&
                std::min(b[i].y2, b[j].y2) - std::max(b[i].y1, b[j].y1) > (graze ? t / 2 : 0.0))
                aside[i] = 1;
        }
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
