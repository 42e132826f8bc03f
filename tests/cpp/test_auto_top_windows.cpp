// The automatic ordering's index of boxes by top and x-edge windows
// against a plain look at every box: pages of every size around the powers
// of two that the index's runs are cut at, many equal tops and edges,
// windows that are points, empty or reversed, and infinite bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory_resource>
#include <random>
#include <vector>

#include "engines/auto/arena.hpp"
#include "engines/auto/sort.hpp"
#include "engines/auto/top_windows.hpp"

namespace {

using quorlex::auto_::Box;
using quorlex::auto_::detail::Boxes;
using quorlex::auto_::detail::Memory;
using quorlex::auto_::detail::sorted_by;
using quorlex::auto_::detail::TopWindows;

constexpr double kInf = std::numeric_limits<double>::infinity();

class TopWindowsQuery : public testing::TestWithParam<std::size_t> {
protected:
    // GetParam() boxes on a coarse grid, so that tops and edges often tie.
    Boxes page(unsigned seed) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> x(0, 30), y(0, 40), w(0, 8), h(1, 4);
        Boxes out{Memory(&arena_)};
        for (std::size_t i = 0; i < GetParam(); ++i) {
            const double x1 = 5.0 * x(rng), y1 = 5.0 * y(rng);
            out.push_back(Box{x1, y1, x1 + 5.0 * w(rng), y1 + 5.0 * h(rng)});
        }
        return out;
    }

private:
    std::pmr::monotonic_buffer_resource arena_;
};

// Each box whose top and edge lie in the windows (bounds included) is
// visited once, and no other, on either edge.
TEST_P(TopWindowsQuery, VisitsTheBoxesInTheWindowsOnce) {
    for (unsigned seed = 0; seed < 3; ++seed) {
        const Boxes b = page(seed);
        const auto by_top = sorted_by(b.size(), [&](std::size_t i) { return b[i].y1; }, b.get_allocator());
        for (const bool left : {true, false}) {
            auto edge = [&](const Box& x) { return left ? x.x1 : x.x2; };
            const TopWindows windows(b, by_top, edge);
            const double bounds[][4] = {{-kInf, kInf, -kInf, kInf}, {50, 50, 40, 40},   {50, 80, 30, 90},
                                        {80, 50, 30, 90},           {0, 200, 90, 30},   {-kInf, 35, 60, kInf},
                                        {199, 1000, -10, 155},      {12, 13, 12, 13}};
            for (const auto& w : bounds) {
                std::vector<std::size_t> seen, expected;
                windows.each_within(w[0], w[1], w[2], w[3], [&](std::size_t j) { seen.push_back(j); });
                for (std::size_t j = 0; j < b.size(); ++j)
                    if (b[j].y1 >= w[0] && b[j].y1 <= w[1] && edge(b[j]) >= w[2] && edge(b[j]) <= w[3])
                        expected.push_back(j);
                std::sort(seen.begin(), seen.end());
                ASSERT_EQ(seen, expected) << "seed " << seed << " left " << left << " windows " << w[0] << ".."
                                          << w[1] << ", " << w[2] << ".." << w[3];
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, TopWindowsQuery,
                         testing::Values(std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
                                         std::size_t{8}, std::size_t{9}, std::size_t{64}, std::size_t{65},
                                         std::size_t{300}, std::size_t{1000}));

}  // namespace
