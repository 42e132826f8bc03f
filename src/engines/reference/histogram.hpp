// Projection histograms of the reference engine and the search for the
// widest empty run in them, where the XY-cut cuts.
//
// A histogram over lo..hi has bin_count slices of equal width; each box
// covers the run of slices [first, end) that it touches. Only the empty runs
// between covered slices matter for a cut, so the covered runs are kept and
// swept in order instead of one counter per slice: bin_count follows the
// page size and the resolution scale without bound (up to 2^64 - 1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engines/records.hpp"

namespace quorlex::reference::detail {

enum class Axis : bool { X, Y };

// The slices [first, end) that one box covers.
struct BinSpan {
    std::uint64_t first;
    std::uint64_t end;
};

// Outcome of one gap search, with the figures that the histogram records show.
struct GapSearch {
    std::uint64_t bin_count = 0;
    std::uint64_t min_gap = 0;
    std::uint64_t best_centre = 0;
    bool found = false;
    float position = 0.0f;
};

// Projects the boxes onto one axis over lo..hi and finds the cut position.
// `covered` is scratch space, reused between searches.
GapSearch search_gap(std::span<const Element> elements, const XYCutConfig& config, float lo, float hi, Axis axis,
                     std::vector<BinSpan>& covered);

// Logs a vertical search of `count` elements over x_min..x_max (for regions
// of more than a few elements) and returns its cut position, if any.
std::optional<float> report_vertical(const GapSearch& search, std::size_t count, float x_min, float x_max) noexcept;

}  // namespace quorlex::reference::detail
