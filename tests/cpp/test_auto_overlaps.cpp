// The automatic ordering's index of boxes overlapping in x: the walks down
// from a height against a plain look at every pair, on pages with many
// equal edges and tops, boxes of no width, and more boxes below a height
// than a walk looks at one by one before it turns to the index's lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory_resource>
#include <numeric>
#include <optional>
#include <random>
#include <vector>

#include "engines/auto/arena.hpp"
#include "engines/auto/overlaps.hpp"

namespace {

using quorlex::auto_::Box;
using quorlex::auto_::detail::Boxes;
using quorlex::auto_::detail::Index;
using quorlex::auto_::detail::Memory;
using quorlex::auto_::detail::XOverlaps;

// `n` boxes on a coarse grid (so that edges and tops often tie), a tenth
// of them of no width.
Boxes random_boxes(std::size_t n, unsigned seed, Memory mem) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> x(0, 40), y(0, 60), w(1, 12), h(1, 4), none(0, 9);
    Boxes out(mem);
    for (std::size_t i = 0; i < n; ++i) {
        const double x1 = 5.0 * x(rng), y1 = 5.0 * y(rng);
        const double width = none(rng) == 0 ? 0.0 : 5.0 * w(rng);
        out.push_back(Box{x1, y1, x1 + width, y1 + 5.0 * h(rng)});
    }
    return out;
}

bool overlap(const Box& a, const Box& b) {
    return a.x2 > a.x1 && b.x2 > b.x1 && b.x1 < a.x2 && a.x1 < b.x2;
}

// Pages of GetParam() boxes drawn from one arena.
class XOverlapsWalk : public testing::TestWithParam<std::size_t> {
protected:
    Boxes page(unsigned seed) { return random_boxes(GetParam(), seed, Memory(&arena_)); }

private:
    std::pmr::monotonic_buffer_resource arena_;
};

// Every box other than i that overlaps it and starts at or below the
// height, each once, by top edge; and none of them for a box of no width.
// So also where the order by top edge is given, ties the other way round
// (boxes of one top by input order reversed).
TEST_P(XOverlapsWalk, VisitsTheOverlappingBoxesBelowOnceByTop) {
    for (unsigned seed = 0; seed < 8; ++seed) {
        const Boxes b = page(seed / 2);
        std::optional<XOverlaps> given;
        if (seed % 2 == 1) {
            Index by_top(b.size(), b.get_allocator());
            std::iota(by_top.begin(), by_top.end(), std::size_t{0});
            std::sort(by_top.begin(), by_top.end(), [&](std::size_t p, std::size_t q) {
                return b[p].y1 < b[q].y1 || (b[p].y1 == b[q].y1 && p > q);
            });
            given.emplace(b, by_top);
        }
        const XOverlaps own(b);
        const XOverlaps& xs = given ? *given : own;
        for (std::size_t i = 0; i < b.size(); ++i) {
            for (const double from : {-1.0, b[i].y1, (b[i].y1 + b[i].y2) / 2, 150.0, 400.0}) {
                std::vector<std::size_t> seen;
                xs.each_below(i, from, [&](std::size_t j) {
                    seen.push_back(j);
                    return false;
                });
                std::vector<std::size_t> expected;
                for (std::size_t j = 0; j < b.size(); ++j)
                    if (j != i && overlap(b[i], b[j]) && b[j].y1 >= from) expected.push_back(j);
                for (std::size_t k = 1; k < seen.size(); ++k) ASSERT_LE(b[seen[k - 1]].y1, b[seen[k]].y1);
                std::sort(seen.begin(), seen.end());
                ASSERT_EQ(seen, expected) << "box " << i << " from " << from << " seed " << seed;
            }
        }
    }
}

// A walk stops at the first box for which f says so, wherever it is found.
TEST_P(XOverlapsWalk, StopsWhereAsked) {
    const Boxes b = page(7);
    const XOverlaps xs(b);
    for (std::size_t i = 0; i < b.size(); ++i) {
        std::size_t all = 0;
        xs.each_below(i, -1.0, [&](std::size_t) {
            ++all;
            return false;
        });
        for (const std::size_t stop : {std::size_t{1}, all / 2, all}) {
            if (stop == 0 || stop > all) continue;
            std::size_t calls = 0;
            xs.each_below(i, -1.0, [&](std::size_t) { return ++calls == stop; });
            ASSERT_EQ(calls, stop) << "box " << i;
        }
    }
}

// The widest box overlapping each box, or the box itself.
TEST_P(XOverlapsWalk, WidestAmongOverlapping) {
    const Boxes b = page(11);
    const XOverlaps xs(b);
    for (std::size_t i = 0; i < b.size(); ++i) {
        double widest = b[i].x2 > b[i].x1 ? b[i].x2 - b[i].x1 : 0.0;
        for (std::size_t j = 0; j < b.size(); ++j)
            if (overlap(b[i], b[j])) widest = std::max(widest, b[j].x2 - b[j].x1);
        ASSERT_EQ(xs.widest(i), widest) << "box " << i;
    }
}

// A handful of boxes (the index holds no lists: a walk looks at every box
// by top edge), about as many boxes of some width as a walk looks at one
// by one (the index begins to hold lists there), and pages where most
// walks go on into the lists.
INSTANTIATE_TEST_SUITE_P(Sizes, XOverlapsWalk, testing::Values(std::size_t{2}, std::size_t{30}, std::size_t{52},
                                                               std::size_t{56}, std::size_t{300}, std::size_t{1500}));

}  // namespace
