// The reference ordering engine: masking, recursive XY-cut over projection
// histograms, row-band sort and re-insertion of masked elements by cost.
// The page as a whole is in order_page.cpp, the cuts in xy_cut.cpp, the
// histograms in histogram.cpp and the re-insertion in reinsertion.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engines/records.hpp"

namespace quorlex::reference {

// A rectangle of the page that one XY-cut call orders its elements in.
struct Region {
    float x_min;
    float y_min;
    float x_max;
    float y_max;
};

// Ids of `elements` in reading order; empty for invalid page bounds.
std::vector<std::uint64_t> order_page(std::vector<Element> elements, PageBounds page,
                                      std::optional<XYCutConfig> config);

// Ids of `elements` ordered by recursive cuts inside `region`.
std::vector<std::uint64_t> xy_cut(std::vector<Element> elements, const XYCutConfig& config, Region region);

// Cut position of the longest qualifying empty run of the x-projection
// histogram over x_min..x_max, if any.
std::optional<float> find_vertical_gap(std::span<const Element> elements, const XYCutConfig& config, float x_min,
                                       float x_max);

// The same over the y-projection; never logs.
std::optional<float> find_horizontal_gap(std::span<const Element> elements, const XYCutConfig& config,
                                         float y_min, float y_max);

// Stable sort by (row band of centre y, centre x in total order).
void sort_by_position(std::vector<Element>& elements, float same_row_tolerance);

namespace detail {

// Cost of placing masked element `m` directly before the ordered element
// `c`: separation, distance, vertical order and left edge, added in that
// order. Empty when the running sum exceeds `best_cost` after one of the
// first three terms (the candidate cannot win).
std::optional<float> insertion_cost(const Element& m, const Element& c, float best_cost) noexcept;

}  // namespace detail

}  // namespace quorlex::reference
