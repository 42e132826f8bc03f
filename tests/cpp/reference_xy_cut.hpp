// The reference engine as it was first written, kept for the tests: the
// optimised engine must give the same ids and the same log records.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "diagnostics/log.hpp"
#include "engines/reference/xy_cut.hpp"
#include "engines/float_order.hpp"
#include "engines/reference/median_width.hpp"

namespace quorlex::testing::reference_xy_cut {

using reference::Region;
using quorlex::total_order_key;


inline float median_width(std::span<const Element> elements) {
    if (elements.empty()) return 0.0f;
    std::vector<float> widths;
    widths.reserve(elements.size());
    for (const Element& e : elements) widths.push_back(e.x2 - e.x1);
    // Keys that compare equal are bit-identical, so an unstable sort is enough.
    std::sort(widths.begin(), widths.end(),
              [](float a, float b) { return total_order_key(a) < total_order_key(b); });
    const std::size_t mid = widths.size() / 2;
    if (widths.size() % 2 == 1) return widths[mid];
    return (widths[mid - 1] + widths[mid]) * 0.5f;
}


// Forward declarations of the public functions, which the helpers call.
inline std::optional<float> find_vertical_gap(std::span<const Element> elements, const XYCutConfig& config,
                                              float x_min, float x_max);
inline std::optional<float> find_horizontal_gap(std::span<const Element> elements, const XYCutConfig& config,
                                                float y_min, float y_max);
inline void sort_by_position(std::vector<Element>& elements, float same_row_tolerance);
namespace detail {
inline std::optional<float> insertion_cost(const Element& m, const Element& c, float best_cost) noexcept;
}

namespace impl {

// ---------------------------------------------------------------------------
// Log records. Every record of this engine goes to one target, carries this
// file and a fixed line, and is built only when the sink asks for it.

constexpr log::Emitter kLog{"quorlexy::paper", "quorlex::core", "src/paper/quorlex/src/core.cpp"};

using log::Message;
using log::Level;

constexpr Message kInvalidPage{Level::Warn, 63, "Invalid page dimensions ({}, {})"};
constexpr Message kVerticalCutFirst{Level::Debug, 142,
                                    "[XYCut] Vertical cut at x={:.0}, splitting {} elements (multi-column)"};
constexpr Message kLeftRightFirst{Level::Debug, 149, "  Left: {} elements, Right: {} elements"};
constexpr Message kHorizontalCut{Level::Debug, 164, "[XYCut] Horizontal cut at y={:.0}, splitting {} elements"};
constexpr Message kTopBottom{Level::Debug, 171, "  Top: {} elements, Bottom: {} elements"};
constexpr Message kVerticalCut{Level::Debug, 185, "[XYCut] Vertical cut at x={:.0}, splitting {} elements"};
constexpr Message kLeftRight{Level::Debug, 192, "  Left: {} elements, Right: {} elements"};
constexpr Message kNoCut{Level::Debug, 205, "[XYCut] No cuts found, sorting {} elements by position"};
constexpr Message kHistogram{Level::Debug, 253, "[Histogram] Vertical: {} bins, min_gap={}, x_range={:.0}-{:.0}"};
constexpr Message kGapFound{Level::Debug, 264, "[Histogram] Found gap at bin {}, x={:.0}"};
constexpr Message kInserted{Level::Debug, 403,
                            "[INSERT] Masked element {} ({}) -> position {} (before element {})"};
constexpr Message kAppended{Level::Warn, 414, "No valid insertion for element {} ({}), appending"};

template <class... A>
inline void emit(const Message& m, const A&... args) noexcept {
    kLog.emit_if_enabled(m, args...);
}

// Regions holding more elements than this log their vertical histograms.
constexpr std::size_t kHistogramLogMinimum = 15;

// ---------------------------------------------------------------------------
// Numeric helpers.

// Truncates toward zero into an unsigned 64-bit count; NaN and negatives give 0,
// values past the top give the largest count.
inline std::uint64_t to_u64_saturating(float v) noexcept {
    if (!(v > 0.0f)) return 0;
    if (v >= 18446744073709551616.0f) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

// Truncates toward zero into a signed 32-bit integer; NaN gives 0, values at
// or beyond +-2^31 the nearest limit.
inline std::int32_t to_i32_saturating(float v) noexcept {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// The larger of two floats, ignoring a NaN; +0 counts as larger than -0.
inline float larger_of(float a, float b) noexcept {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    if (a < b) return b;
    if (b < a) return a;
    return std::signbit(a) ? b : a;
}

// The smaller of two floats, ignoring a NaN; -0 counts as smaller than +0.
inline float smaller_of(float a, float b) noexcept {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    if (a < b) return a;
    if (b < a) return b;
    return std::signbit(a) ? a : b;
}

// Horizontal centre of a box.
inline float centre_x(const Element& e) noexcept { return (e.x1 + e.x2) * 0.5f; }

// Vertical centre of a box.
inline float centre_y(const Element& e) noexcept { return (e.y1 + e.y2) * 0.5f; }

// ---------------------------------------------------------------------------
// Projection histograms.
//
// A histogram over lo..hi has bin_count slices of equal width; each box
// covers the run of slices [first, end) that it touches. Only the empty runs
// between covered slices matter for a cut, so the covered runs are kept and
// swept in order instead of one counter per slice: bin_count follows the
// page size and the resolution scale without bound (up to 2^64 - 1).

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

// Low and high coordinate of a box along the projection axis.
inline std::pair<float, float> extent(const Element& e, Axis axis) noexcept {
    return axis == Axis::X ? std::pair{e.x1, e.x2} : std::pair{e.y1, e.y2};
}

// The slices of `bin_count` slices of width `bin_width` from `lo` that the
// extent s..e touches, clipped to the range; first >= end when none.
inline BinSpan covered_bins(float s, float e, float lo, float bin_width, std::uint64_t bin_count) noexcept {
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
inline void find_longest_empty_run(std::vector<BinSpan>& covered, GapSearch& search) noexcept {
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

// Projects the boxes onto one axis over lo..hi and finds the cut position.
inline GapSearch search_gap(std::span<const Element> elements, const XYCutConfig& config, float lo, float hi,
                     Axis axis) {
    GapSearch search;
    const float range = hi - lo;
    search.bin_count = to_u64_saturating(config.histogram_resolution_scale * range);
    search.min_gap = to_u64_saturating(config.min_cut_threshold * config.histogram_resolution_scale);
    const float bin_width = range / static_cast<float>(search.bin_count);

    std::vector<BinSpan> covered;
    covered.reserve(elements.size());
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

// ---------------------------------------------------------------------------
// Recursive XY-cut, run on an explicit stack so that deep nesting never
// grows the C++ stack.

// One region still to be ordered, with the elements inside it.
struct Node {
    std::vector<Element> elements;
    Region region;
};

// Whether the boxes' aspect ratios favour trying a column cut first.
inline bool prefers_vertical(std::span<const Element> elements) noexcept {
    float cross_sum = 0.0f;
    float other_sum = 0.0f;
    for (const Element& e : elements) {
        const float height = e.y2 - e.y1;
        if (height != 0.0f) {
            const float aspect = (e.x2 - e.x1) / height;
            if (e.label == SemanticLabel::CrossLayout) {
                cross_sum += aspect;
            } else {
                other_sum += aspect;
            }
        }
    }
    return other_sum == 0.0f || cross_sum / other_sum > 0.9f;
}

// Splits the node at `cut` along `axis` and pushes both halves (first half on
// top) when the cut makes progress; returns whether it did.
inline bool split_at(Node& node, Axis axis, float cut, const Message& cut_message, const Message& sizes_message,
              std::vector<Node>& stack) {
    const auto before_cut = [axis, cut](const Element& e) {
        return (axis == Axis::X ? centre_x(e) : centre_y(e)) < cut;
    };
    const std::size_t n = node.elements.size();
    const auto first_count = static_cast<std::size_t>(
        std::count_if(node.elements.begin(), node.elements.end(), before_cut));
    const Region& r = node.region;
    const float lo = axis == Axis::X ? r.x_min : r.y_min;
    const float hi = axis == Axis::X ? r.x_max : r.y_max;
    // A cut on or beyond the region's edge can send every element to one side
    // with a region no smaller than this one (a margin run starting at slice
    // 0, or a position that rounds onto lo or hi at large coordinates); that
    // call would repeat this one forever. Such a cut is no cut: the search
    // goes on in the other direction. Every accepted cut therefore either
    // divides the elements or moves a region edge strictly inward (or makes
    // it NaN, after which that axis has no slices), so the cutting ends.
    if ((first_count == n && cut >= hi) || (first_count == 0 && cut <= lo)) return false;

    emit(cut_message, cut, n);
    Node first{{}, r};
    Node second{{}, r};
    first.elements.reserve(first_count);
    second.elements.reserve(n - first_count);
    for (const Element& e : node.elements) (before_cut(e) ? first : second).elements.push_back(e);
    emit(sizes_message, first.elements.size(), second.elements.size());
    if (axis == Axis::X) {
        first.region.x_max = cut;
        second.region.x_min = cut;
    } else {
        first.region.y_max = cut;
        second.region.y_min = cut;
    }
    node.elements = {};
    stack.push_back(std::move(second));
    stack.push_back(std::move(first));
    return true;
}

// Orders one node: either splits it onto the stack or appends its ids.
inline void cut_node(Node node, const XYCutConfig& config, std::vector<Node>& stack, std::vector<std::uint64_t>& out) {
    const std::size_t n = node.elements.size();
    if (n == 0) return;
    if (n == 1) {
        out.push_back(node.elements.front().id);
        return;
    }
    const Region r = node.region;
    if (prefers_vertical(node.elements)) {
        const auto x = find_vertical_gap(node.elements, config, r.x_min, r.x_max);
        if (x && split_at(node, Axis::X, *x, kVerticalCutFirst, kLeftRightFirst, stack)) return;
    }
    if (const auto y = find_horizontal_gap(node.elements, config, r.y_min, r.y_max)) {
        if (split_at(node, Axis::Y, *y, kHorizontalCut, kTopBottom, stack)) return;
    }
    if (const auto x = find_vertical_gap(node.elements, config, r.x_min, r.x_max)) {
        if (split_at(node, Axis::X, *x, kVerticalCut, kLeftRight, stack)) return;
    }
    emit(kNoCut, n);
    sort_by_position(node.elements, config.same_row_tolerance);
    for (const Element& e : node.elements) out.push_back(e.id);
}

// ---------------------------------------------------------------------------
// Masking and re-insertion.

// Precedence of a label: CrossLayout, titles, Vision, Regular.
inline int label_rank(SemanticLabel label) noexcept {
    switch (label) {
        case SemanticLabel::CrossLayout: return 0;
        case SemanticLabel::HorizontalTitle:
        case SemanticLabel::VerticalTitle: return 1;
        case SemanticLabel::Vision: return 2;
        case SemanticLabel::Regular: return 3;
    }
    return 3;
}

constexpr std::size_t kRankCount = 4;

// Labels that are always taken out before cutting.
inline bool masked_by_label(SemanticLabel label) noexcept {
    return label == SemanticLabel::HorizontalTitle || label == SemanticLabel::VerticalTitle ||
           label == SemanticLabel::Vision;
}

// Whether two boxes share interior area (touching edges do not count).
inline bool boxes_overlap(const Element& a, const Element& b) noexcept {
    return a.x1 < b.x2 && a.y1 < b.y2 && b.x1 < a.x2 && b.y1 < a.y2;
}

// Whether element i strictly overlaps at least two elements of other ids.
inline bool overlaps_two_others(std::span<const Element> elements, std::size_t i) noexcept {
    const Element& a = elements[i];
    int count = 0;
    for (const Element& b : elements) {
        if (b.id != a.id && boxes_overlap(a, b) && ++count == 2) return true;
    }
    return false;
}

struct Weights {
    float separation;
    float distance;
    float vertical;
    float left_edge;
};

// Weights of the four cost terms for masked element `m` of width w and height h.
inline Weights cost_weights(SemanticLabel label, float w, float h) noexcept {
    switch (label) {
        case SemanticLabel::HorizontalTitle:
        case SemanticLabel::VerticalTitle:
            return w > h ? Weights{1.0f, 0.1f, 0.1f, 1.0f} : Weights{0.2f, 0.1f, 1.0f, 1.0f};
        case SemanticLabel::CrossLayout: return {1.0f, 1.0f, 0.1f, 1.0f};
        case SemanticLabel::Vision:
        case SemanticLabel::Regular: break;
    }
    return {1.0f, 1.0f, 1.0f, 0.1f};
}

}  // namespace impl
using namespace impl;

// ---------------------------------------------------------------------------
// Public functions.

inline std::optional<float> find_vertical_gap(std::span<const Element> elements, const XYCutConfig& config, float x_min,
                                       float x_max) {
    const GapSearch search = search_gap(elements, config, x_min, x_max, Axis::X);
    const bool logs = elements.size() > kHistogramLogMinimum;
    if (logs) emit(kHistogram, search.bin_count, search.min_gap, x_min, x_max);
    if (!search.found) return std::nullopt;
    if (logs) emit(kGapFound, search.best_centre, search.position);
    return search.position;
}

inline std::optional<float> find_horizontal_gap(std::span<const Element> elements, const XYCutConfig& config,
                                         float y_min, float y_max) {
    const GapSearch search = search_gap(elements, config, y_min, y_max, Axis::Y);
    if (!search.found) return std::nullopt;
    return search.position;
}

inline void sort_by_position(std::vector<Element>& elements, float same_row_tolerance) {
    // Row band of the centre y, then the centre x in total order.
    const auto key = [same_row_tolerance](const Element& e) {
        return std::pair{to_i32_saturating(centre_y(e) / same_row_tolerance), total_order_key(centre_x(e))};
    };
    std::stable_sort(elements.begin(), elements.end(),
                     [&key](const Element& a, const Element& b) { return key(a) < key(b); });
}

inline std::vector<std::uint64_t> xy_cut(std::vector<Element> elements, const XYCutConfig& config, Region region) {
    std::vector<std::uint64_t> out;
    out.reserve(elements.size());
    // Nodes are taken from the back; a split pushes its second half first so
    // that the first half, and everything below it, is finished before the
    // second is started: ids and records come out in reading order.
    std::vector<Node> stack;
    stack.push_back(Node{std::move(elements), region});
    while (!stack.empty()) {
        Node node = std::move(stack.back());
        stack.pop_back();
        cut_node(std::move(node), config, stack, out);
    }
    return out;
}

namespace detail {

inline std::optional<float> insertion_cost(const Element& m, const Element& c, float best_cost) noexcept {
    const float w = m.x2 - m.x1;
    const float h = m.y2 - m.y1;
    const float d = larger_of(w, h);
    const Weights weight = cost_weights(m.label, w, h);
    const bool cross = m.label == SemanticLabel::CrossLayout;

    // Separation: nothing when the boxes share area, else 100 x D^2.
    const bool overlapping = c.x2 > m.x1 && m.x2 > c.x1 && c.y2 > m.y1 && m.y2 > c.y1;
    const float overlap = overlapping ? 0.0f : 100.0f;
    float cost = ((d * d) * weight.separation) * overlap;
    if (cost > best_cost) return std::nullopt;

    // Distance: the gap between the boxes along each axis.
    const float dx = c.x1 > m.x2 ? c.x1 - m.x2 : (m.x1 > c.x2 ? m.x1 - c.x2 : 0.0f);
    const float dy = c.y1 > m.y2 ? c.y1 - m.y2 : (m.y1 > c.y2 ? m.y1 - c.y2 : 0.0f);
    const float dist = cross ? dx + dy : smaller_of(dx, dy);
    cost = cost + (weight.distance * d) * dist;
    if (cost > best_cost) return std::nullopt;

    // Vertical order: cheap when the candidate starts below the masked box.
    float v = 0.0f;
    if (cross) {
        v = m.y1 > c.y2 ? m.y1 - c.y2 : -m.y2;
    } else {
        v = c.y1 >= m.y2 ? c.y1 - m.y1 : (m.y2 - c.y1) * 10.0f;
    }
    cost = cost + weight.vertical * v;
    if (cost > best_cost) return std::nullopt;

    // Left edge of the candidate.
    cost = cost + c.x1 * ((1.0f / d) * weight.left_edge);
    return cost;
}

}  // namespace detail

inline std::vector<std::uint64_t> order_page(std::vector<Element> elements, PageBounds page,
                                      std::optional<XYCutConfig> config) {
    if (elements.empty()) return {};
    const float page_width = page.x2 - page.x1;
    const float page_height = page.y2 - page.y1;
    if (!(std::isfinite(page_width) && page_width > 0.0f && std::isfinite(page_height) && page_height > 0.0f)) {
        emit(kInvalidPage, page_width, page_height);
        return {};
    }
    const XYCutConfig cfg = config.value_or(XYCutConfig{});

    // Take out titles, figures and wide boxes lying across two or more others.
    const float spanning_threshold = median_width(elements) * 1.3f;
    std::vector<Element> regular;
    std::vector<Element> masked;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const Element& e = elements[i];
        const bool spanning = e.x2 - e.x1 > spanning_threshold && overlaps_two_others(elements, i);
        (spanning || masked_by_label(e.label) ? masked : regular).push_back(e);
    }

    std::vector<std::uint64_t> order = reference_xy_cut::xy_cut(regular, cfg, Region{page.x1, page.y1, page.x2, page.y2});

    std::array<std::vector<Element>, kRankCount> groups;
    for (const Element& e : masked) groups[static_cast<std::size_t>(label_rank(e.label))].push_back(e);
    for (auto& group : groups) {
        if (group.size() >= 2) sort_by_position(group, cfg.same_row_tolerance);
    }

    // The element an ordered id stands for: the first regular element with
    // that id, else the first masked one.
    std::unordered_map<std::uint64_t, const Element*> by_id;
    by_id.reserve(elements.size());
    for (const Element& e : regular) by_id.try_emplace(e.id, &e);
    for (const Element& e : masked) by_id.try_emplace(e.id, &e);

    for (const auto& group : groups) {
        for (const Element& m : group) {
            const int rank = label_rank(m.label);
            float best_cost = std::numeric_limits<float>::infinity();
            std::size_t best_position = 0;
            bool found = false;
            for (std::size_t p = 0; p < order.size(); ++p) {
                const auto it = by_id.find(order[p]);
                if (it == by_id.end()) continue;
                const Element& c = *it->second;
                if (label_rank(c.label) < rank) continue;
                const std::optional<float> cost = detail::insertion_cost(m, c, best_cost);
                // Strictly lower only: the earliest of equal costs wins, NaN never.
                if (cost && best_cost > *cost) {
                    best_cost = *cost;
                    best_position = p;
                    found = true;
                }
            }
            if (found) {
                emit(kInserted, m.id, label_name(m.label), best_position, order[best_position]);
                order.insert(order.begin() + static_cast<std::ptrdiff_t>(best_position), m.id);
            } else {
                emit(kAppended, m.id, label_name(m.label));
                order.push_back(m.id);
            }
        }
    }
    return order;
}


}  // namespace quorlex::testing::reference_xy_cut
