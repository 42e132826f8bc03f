// The density-aware sorter: cross-layout detection, density measure,
// recursive gap segmentation and merge by top edge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quorlex::density {

// The sorter's label-less record. Either corner may come first.
struct SortElement {
    std::uint64_t id;
    float x1;
    float y1;
    float x2;
    float y2;
};

// Every input record once, in reading order.
std::vector<SortElement> sort_elements(std::span<const SortElement> elements);

// Ascending positions of the cross-layout elements (for three or more).
std::vector<std::size_t> find_cross_layout(std::span<const SortElement> elements);

// Reading order by recursive cuts at the widest gap.
std::vector<SortElement> segment(std::span<const SortElement> elements, bool prefer_horizontal_first);

// Stable copy in (top, left) IEEE 754 total order.
std::vector<SortElement> sort_y_then_x(std::span<const SortElement> elements);

// Puts the cross-layout elements back into the main order by top edge.
std::vector<SortElement> merge_cross_layout(std::span<const SortElement> main_order,
                                            std::span<const SortElement> cross_layout);

namespace detail {

// The pipeline after the cross-layout test, with the cross-layout elements
// given by their ascending positions; `sort_elements` is this over the
// positions `find_cross_layout` returns.
std::vector<SortElement> sort_partitioned(std::span<const SortElement> elements,
                                          std::span<const std::size_t> cross_positions);

}  // namespace detail

}  // namespace quorlex::density
