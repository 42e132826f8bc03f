// The automatic ordering's skew read through the overlap index of a whole
// page with the rules passed over, against the skew of the page's other
// boxes indexed alone: the same slope to the last bit, on slanted and
// upright pages of columns crossed and parted by rules.
#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <random>

#include "engines/auto/arena.hpp"
#include "engines/auto/overlaps.hpp"
#include "engines/auto/skew.hpp"
#include "engines/auto/sort.hpp"

namespace {

using quorlex::auto_::Box;
using quorlex::auto_::Settings;
using quorlex::auto_::detail::Boxes;
using quorlex::auto_::detail::Flags;
using quorlex::auto_::detail::Index;
using quorlex::auto_::detail::Memory;
using quorlex::auto_::detail::Skew;
using quorlex::auto_::detail::sorted_by;
using quorlex::auto_::detail::XOverlaps;

constexpr double kPageHeight = 1000;

Index by_left(const Boxes& b) {
    return sorted_by(b.size(), [&](std::size_t i) { return b[i].x1; }, b.get_allocator());
}

Skew skew_of(const Boxes& b, const Flags& skip) {
    const XOverlaps xs(b);
    return quorlex::auto_::detail::skew(b, xs, by_left(b), kPageHeight, Settings{}, skip);
}

// Columns of paragraphs turned by `slope` (upright for 0), with rules
// across between paragraphs and down the gutters, some of them crossing
// the text, mixed in among the boxes; `rule` flags the rules.
Boxes slanted_page(unsigned seed, double slope, Flags& rule, Memory mem) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> paragraphs(2, 9), lines(1, 6), coin(0, 3);
    Boxes out(mem);
    auto add = [&](double x1, double y1, double x2, double y2, bool is_rule) {
        const double sx = -slope * (y1 + y2) / 2, sy = slope * (x1 + x2) / 2;
        out.push_back(Box{x1 + sx, y1 + sy, x2 + sx, y2 + sy});
        rule.push_back(is_rule ? 1 : 0);
    };
    for (int c = 0; c < 3; ++c) {
        const double left = 50 + 300.0 * c;
        double y = 40 + 7.0 * coin(rng);
        for (int p = paragraphs(rng); p-- > 0;) {
            const double height = 14.0 * lines(rng);
            add(left, y, left + 260 - 4.0 * coin(rng), y + height, false);
            if (coin(rng) == 0) add(left - 10, y + height + 3, left + 270, y + height + 4, true);
            y += height + 10;
        }
        if (c > 0 && coin(rng) < 2) add(left - 21, 30, left - 20, y, true);
        if (coin(rng) == 0) add(left + 100, 35, left + 101, y - 40, true);  // through the text
    }
    return out;
}

TEST(AutoSkew, RulesPassedOverReadAsTheOtherBoxesAlone) {
    std::size_t turned = 0;
    for (unsigned seed = 0; seed < 60; ++seed) {
        std::pmr::monotonic_buffer_resource arena;
        const Memory mem(&arena);
        const double slope = (seed % 3 == 0) ? 0.0 : (seed % 3 == 1 ? 0.012 : -0.02);
        Flags rule(mem);
        const Boxes page = slanted_page(seed, slope, rule, mem);
        Boxes text(mem);
        for (std::size_t i = 0; i < page.size(); ++i)
            if (rule[i] == 0) text.push_back(page[i]);
        const Skew passed_over = skew_of(page, rule);
        const Skew alone = skew_of(text, Flags(mem));
        ASSERT_EQ(std::bit_cast<std::uint64_t>(passed_over.slope), std::bit_cast<std::uint64_t>(alone.slope))
            << "seed " << seed;
        // the nearest boxes found passing rules over are not the page's
        EXPECT_TRUE(passed_over.nearest.right_of.empty() && passed_over.nearest.gap_below.empty());
        turned += alone.slope != 0 ? 1 : 0;
    }
    EXPECT_GT(turned, 20U);  // the slanted pages are read as slanted
}

}  // namespace
