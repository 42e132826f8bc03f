// Projection histograms: the slices each box covers, the longest empty run
// between them, and the cut position at its centre.
#include "engines/reference/histogram.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engines/reference/log_records.hpp"
#include "engines/reference/numeric.hpp"

namespace quorlex::reference::detail {
namespace {

// Low and high coordinate of a box along the projection axis.
std::pair<float, float> extent(const Element& e, Axis axis) noexcept {
    return axis == Axis::X ? std::pair{e.x1, e.x2} : std::pair{e.y1, e.y2};
}

// The slices of `bin_count` slices of width `bin_width` from `lo` that the
// extent s..e touches, clipped to the range; first >= end when none.
BinSpan covered_bins(float s, float e, float lo, float bin_width, std::uint64_t bin_count) noexcept {
    // A NaN or negative slice index clamps to the first slice.
    const std::uint64_t first = to_u64_saturating(std::floor((s - lo) / bin_width));
    // A NaN end reaches the last slice. The float count may round above the
    // integer one, hence the second clamp.
    const float end_f = std::ceil((e - lo) / bin_width);
    const float count_f = static_cast<float>(bin_count);
    const float clamped = end_f < count_f ? end_f : count_f;
    const std::uint64_t end = std::min(to_u64_saturating(clamped), bin_count);
    return {first, end};
}

// Centre slice of the longest empty run of at least `min_gap` slices; the
// earliest among equally long runs. Reorders `covered`.
void find_longest_empty_run(std::vector<BinSpan>& covered, GapSearch& search) noexcept {
    const auto by_first = [](const BinSpan& a, const BinSpan& b) { return a.first < b.first; };
    if (!std::is_sorted(covered.begin(), covered.end(), by_first)) {
        std::sort(covered.begin(), covered.end(), by_first);
    }
    std::uint64_t best_length = 0;
    // An empty run [start, start + length): it must reach min_gap and be
    // strictly longer than the best so far, so earlier runs win ties.
    const auto consider = [&](std::uint64_t start, std::uint64_t length) {
        if (length >= search.min_gap && length > best_length) {
            best_length = length;
            search.best_centre = start + length / 2;
            search.found = true;
        }
    };
    std::uint64_t cursor = 0;  // first slice not known to be covered
    for (const BinSpan& span : covered) {
        if (span.first > cursor) consider(cursor, span.first - cursor);
        cursor = std::max(cursor, span.end);
    }
    if (cursor < search.bin_count) consider(cursor, search.bin_count - cursor);
}

}  // namespace

// Projects the boxes onto one axis over lo..hi and finds the cut position.
// `covered` is scratch space, reused between searches.
GapSearch search_gap(std::span<const Element> elements, const XYCutConfig& config, float lo, float hi, Axis axis,
                     std::vector<BinSpan>& covered) {
    GapSearch search;
    const float range = hi - lo;
    search.bin_count = to_u64_saturating(config.histogram_resolution_scale * range);
    search.min_gap = to_u64_saturating(config.min_cut_threshold * config.histogram_resolution_scale);
    const float bin_width = range / static_cast<float>(search.bin_count);

    covered.clear();
    for (const Element& e : elements) {
        const auto [s, t] = extent(e, axis);
        const BinSpan span = covered_bins(s, t, lo, bin_width, search.bin_count);
        if (span.end > span.first) covered.push_back(span);
    }
    find_longest_empty_run(covered, search);
    if (search.found) {
        search.position = (static_cast<float>(search.best_centre) / static_cast<float>(search.bin_count)) * range + lo;
    }
    return search;
}

std::optional<float> report_vertical(const GapSearch& search, std::size_t count, float x_min, float x_max) noexcept {
    const bool logs = count > kHistogramLogMinimum;
    if (logs) emit(kHistogram, search.bin_count, search.min_gap, x_min, x_max);
    if (!search.found) return std::nullopt;
    if (logs) emit(kGapFound, search.best_centre, search.position);
    return search.position;
}

}  // namespace quorlex::reference::detail
