// The reference ordering engine: masking, recursive XY-cut over projection
// histograms, row-band sort and re-insertion of masked elements by cost.
// The page as a whole is in order_page.cpp, the masking in masking.cpp, the
// cuts in xy_cut.cpp, the histograms in histogram.cpp, the groups of masked
// elements in rank_groups.cpp and their re-insertion in reinsertion.cpp (the
// ordered list, the candidates and the cost beside it).
#pragma once

#include <cstdint>
#include <optional>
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

// Stable sort by (row band of centre y, centre x in total order).
void sort_by_position(std::vector<Element>& elements, float same_row_tolerance);

}  // namespace quorlex::reference
