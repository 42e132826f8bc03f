// The density-aware sorter as it was first written, kept for the tests:
// the optimised sorter must give the same order and the same log records.
#pragma once

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "diagnostics/log.hpp"
#include "engines/density/sorter.hpp"

namespace quorlex::testing::reference_density {

using density::SortElement;

enum class Axis { X, Y };

// A cut position and the width of its gap; (0, 0) when there is none.
struct GapCut {
    float position;
    float gap;
};

inline std::vector<SortElement> sort_elements(std::span<const SortElement> elements);
inline std::vector<std::size_t> find_cross_layout(std::span<const SortElement> elements);
inline std::vector<SortElement> segment(std::span<const SortElement> elements, bool prefer_horizontal_first);
inline std::vector<SortElement> sort_y_then_x(std::span<const SortElement> elements);
inline std::vector<SortElement> merge_cross_layout(std::span<const SortElement> main_order,
                                                   std::span<const SortElement> cross_layout);

namespace detail {
inline namespace impl {

// ---------------------------------------------------------------------------
// Log records

constexpr log::Emitter kLog{"quorlexy::pelorin", "quorlex_sorter", "src/pelorin/quorlex_sorter/src/lib.cpp"};

using log::Message;

// Logs `m` on the sorter's target when the maximum level admits it.
template <class... A>
inline void emit(const Message& m, const A&... args) noexcept {
    kLog.emit(m, args...);
}

// A size as the unsigned integer a message prints.
inline std::uint64_t count(std::size_t n) noexcept { return static_cast<std::uint64_t>(n); }

// ---------------------------------------------------------------------------
// Box measures

// Unsigned key whose order is the IEEE 754 totalOrder of the float:
// negatives (NaN first) have every bit flipped, the rest get the sign bit.
inline std::uint32_t total_key(float v) noexcept {
    const auto b = std::bit_cast<std::uint32_t>(v);
    return (b & 0x8000'0000u) != 0 ? ~b : (b | 0x8000'0000u);
}

// Two floats as one key: first by `major`, then by `minor`, both in totalOrder.
inline std::uint64_t total_key2(float major, float minor) noexcept {
    return (std::uint64_t{total_key(major)} << 32) | total_key(minor);
}

// The smaller value, ignoring a NaN operand. Ties between -0 and +0, and
// between two NaNs, go by totalOrder so that swapping the operands (the
// corners of a box) never changes the result.
inline float min_num(float a, float b) noexcept {
    if (a < b) return a;
    if (b < a) return b;
    if (std::isnan(a) != std::isnan(b)) return std::isnan(a) ? b : a;
    return total_key(b) < total_key(a) ? b : a;
}

// The larger value, ignoring a NaN operand; symmetric like `min_num`.
inline float max_num(float a, float b) noexcept {
    if (a > b) return a;
    if (b > a) return b;
    if (std::isnan(a) != std::isnan(b)) return std::isnan(a) ? b : a;
    return total_key(b) > total_key(a) ? b : a;
}

// Negative values and NaN become 0.
inline float clamp0(float v) noexcept { return v > 0.0f ? v : 0.0f; }

// Edges of the box whichever corner comes first; width and height never negative.
inline float left(const SortElement& e) noexcept { return min_num(e.x1, e.x2); }
inline float right(const SortElement& e) noexcept { return max_num(e.x1, e.x2); }
inline float top(const SortElement& e) noexcept { return min_num(e.y1, e.y2); }
inline float bottom(const SortElement& e) noexcept { return max_num(e.y1, e.y2); }
inline float width(const SortElement& e) noexcept { return clamp0(right(e) - left(e)); }
inline float height(const SortElement& e) noexcept { return clamp0(bottom(e) - top(e)); }

// Midpoint of the box along the axis: the sum first, then the halving.
inline float centre(const SortElement& e, Axis axis) noexcept {
    return axis == Axis::Y ? (e.y1 + e.y2) * 0.5f : (e.x1 + e.x2) * 0.5f;
}

// Horizontal span of a non-empty set: largest right minus smallest left, at least 0.
inline float horizontal_extent(std::span<const SortElement> elements) noexcept {
    float lo = left(elements.front());
    float hi = right(elements.front());
    for (const auto& e : elements.subspan(1)) {
        lo = min_num(lo, left(e));
        hi = max_num(hi, right(e));
    }
    return clamp0(hi - lo);
}

// ---------------------------------------------------------------------------
// Widest gap

constexpr float kMinGap = 5.0f;
constexpr float kWideFraction = 0.1f;
constexpr float kTieTolerance = 0x1p-23f;

// One box projected on an axis, keyed by (start, end) in totalOrder.
struct Extent {
    std::uint64_t key;
    float start;
    float end;
};

inline Extent extent_of(const SortElement& e, Axis axis) noexcept {
    const float start = axis == Axis::Y ? top(e) : left(e);
    const float end = axis == Axis::Y ? bottom(e) : right(e);
    return Extent{total_key2(start, end), start, end};
}

// Sweeps the projected extents in (start, end) order and returns the centre
// and width of the widest uncovered interval between them.
inline GapCut widest_gap(std::vector<Extent>& extents) noexcept {
    if (extents.size() < 2) return GapCut{0.0f, 0.0f};
    // Extents with equal keys have bit-identical start and end, so the sweep
    // cannot tell them apart and an unstable sort gives the stable result.
    // Boxes often arrive in reading order already; checking is cheaper than sorting.
    const auto by_key = [](const Extent& a, const Extent& b) { return a.key < b.key; };
    if (!std::is_sorted(extents.begin(), extents.end(), by_key)) std::sort(extents.begin(), extents.end(), by_key);
    float reach = extents.front().end;
    GapCut best{0.0f, 0.0f};
    for (std::size_t i = 1; i < extents.size(); ++i) {
        const Extent& x = extents[i];
        if (x.start > reach) {
            const float gap = x.start - reach;
            if (gap > best.gap) best = GapCut{(x.start + reach) * 0.5f, gap};
        }
        reach = max_num(reach, x.end);
    }
    return best;
}

// A gap wide enough to cut at; NaN never is.
inline bool valid_gap(float gap) noexcept { return gap >= kMinGap; }

// The best column gap of a set, retrying over its wide boxes alone when
// narrow boxes (marks, page numbers) bridge every gutter.
inline GapCut vertical_candidate(std::span<const SortElement> elements) {
    std::vector<Extent> extents;
    extents.reserve(elements.size());
    for (const auto& e : elements) extents.push_back(extent_of(e, Axis::X));
    GapCut cut = widest_gap(extents);
    const std::size_t n = elements.size();
    if (n < 3 || valid_gap(cut.gap)) return cut;

    const float threshold = horizontal_extent(elements) * kWideFraction;
    extents.clear();
    for (const auto& e : elements) {
        if (width(e) >= threshold) extents.push_back(extent_of(e, Axis::X));
    }
    if (extents.size() < 2 || extents.size() >= n) return cut;
    const GapCut wide = widest_gap(extents);
    if (wide.gap > cut.gap && valid_gap(wide.gap)) cut = wide;
    return cut;
}

// ---------------------------------------------------------------------------
// Segmentation

constexpr Message kNoValidCuts{log::Level::Debug, 254,
                               "[segment] no valid cuts for {} elements, falling back to y-then-x sort"};
constexpr Message kHorizontalCut{log::Level::Debug, 263,
                                 "[segment] horizontal cut at y={:.1} (gap={:.1}) on {} elements"};
constexpr Message kVerticalCut{log::Level::Debug, 270, "[segment] vertical cut at x={:.1} (gap={:.1}) on {} elements"};
constexpr Message kOneGroup{log::Level::Warn, 279,
                            "[segment] cut produced only 1 group for {} elements, falling back to y-then-x sort"};
constexpr Message kSplit{log::Level::Debug, 287, "[segment] split into {} groups: {}"};

// "a, b" for the two group sizes, written into a fixed buffer.
class GroupSizes {
public:
    GroupSizes(std::size_t a, std::size_t b) noexcept {
        char* p = std::to_chars(buf_, buf_ + 20, a).ptr;
        *p++ = ',';
        *p++ = ' ';
        end_ = std::to_chars(p, p + 20, b).ptr;
    }
    std::string_view view() const noexcept { return {buf_, static_cast<std::size_t>(end_ - buf_)}; }

private:
    char buf_[44];
    char* end_;
};

// The outcome of one level: either a fallback order of the whole set, or
// the two groups to order next, first before second.
struct Step {
    bool split;
    std::vector<SortElement> first;
    std::vector<SortElement> second;
};

// Chooses and applies the cut of one set of two or more boxes, logging the decision.
inline Step segment_level(std::vector<SortElement> set, bool prefer_horizontal_first) {
    const std::size_t n = set.size();
    std::vector<Extent> rows;
    rows.reserve(n);
    for (const auto& e : set) rows.push_back(extent_of(e, Axis::Y));
    const GapCut h = widest_gap(rows);
    const GapCut v = vertical_candidate(set);

    const bool h_valid = valid_gap(h.gap);
    const bool v_valid = valid_gap(v.gap);
    bool horizontal;
    if (h_valid && v_valid) {
        horizontal = std::fabs(h.gap - v.gap) < kTieTolerance ? prefer_horizontal_first : h.gap > v.gap;
    } else if (h_valid || v_valid) {
        horizontal = h_valid;
    } else {
        emit(kNoValidCuts, count(n));
        return Step{false, reference_density::sort_y_then_x(set), {}};
    }

    const Axis axis = horizontal ? Axis::Y : Axis::X;
    const GapCut cut = horizontal ? h : v;
    emit(horizontal ? kHorizontalCut : kVerticalCut, cut.position, cut.gap, count(n));

    std::vector<SortElement> first;
    std::vector<SortElement> second;
    for (const auto& e : set) {
        // A NaN centre compares false and lands in the second group.
        (centre(e, axis) < cut.position ? first : second).push_back(e);
    }
    if (first.empty() || second.empty()) {
        emit(kOneGroup, count(n));
        return Step{false, reference_density::sort_y_then_x(set), {}};
    }
    emit(kSplit, count(2), GroupSizes(first.size(), second.size()).view());
    return Step{true, std::move(first), std::move(second)};
}

// ---------------------------------------------------------------------------
// Cross-layout detection and density

constexpr float kBeta = 2.0f;
constexpr float kDensityThreshold = 0.9f;
constexpr float kOverlapFraction = 0.1f;
constexpr int kOverlappingNeighbours = 2;

// Median of non-negative widths: the middle one, or the mean of the two middle ones.
inline float median(std::vector<float> widths) noexcept {
    std::sort(widths.begin(), widths.end(), [](float a, float b) { return total_key(a) < total_key(b); });
    const std::size_t mid = widths.size() / 2;
    if (widths.size() % 2 == 1) return widths[mid];
    return (widths[mid - 1] + widths[mid]) * 0.5f;
}

// Whether two boxes share at least a tenth of the narrower one's width.
inline bool overlaps(const SortElement& a, float width_a, const SortElement& b, float width_b) noexcept {
    const float overlap = clamp0(min_num(right(a), right(b)) - max_num(left(a), left(b)));
    const float narrower = min_num(width_a, width_b);
    return overlap > 0.0f && narrower > 0.0f && overlap / narrower >= kOverlapFraction;
}

// Share of the union box covered by the boxes (overlaps counted twice), capped at 1.
inline float density_ratio(std::span<const SortElement> main) noexcept {
    float lo_x = left(main.front());
    float hi_x = right(main.front());
    float lo_y = top(main.front());
    float hi_y = bottom(main.front());
    for (const auto& e : main.subspan(1)) {
        lo_x = min_num(lo_x, left(e));
        hi_x = max_num(hi_x, right(e));
        lo_y = min_num(lo_y, top(e));
        hi_y = max_num(hi_y, bottom(e));
    }
    const float area = clamp0(hi_x - lo_x) * clamp0(hi_y - lo_y);
    if (!(area > 0.0f)) return 1.0f;
    float covered = 0.0f;
    for (const auto& e : main) covered += width(e) * height(e);
    // A NaN quotient (infinite sums) also ends at 1.
    return min_num(covered / area, 1.0f);
}

constexpr Message kSortStart{log::Level::Debug, 87, "[sort] {} elements (beta={}, density_threshold={})"};
constexpr Message kPartition{log::Level::Debug, 110, "[sort] cross-layout: {}, remaining: {}"};
constexpr Message kAllCrossLayout{log::Level::Warn, 117,
                                  "[sort] all elements are cross-layout, falling back to y-then-x sort"};
constexpr Message kDensity{log::Level::Debug, 126, "[sort] density_ratio={:.3}, prefer_horizontal_first={}"};

// ---------------------------------------------------------------------------
// Merge

constexpr Message kMergeStart{log::Level::Debug, 468, "[merge] merging {} cross-layout elements into {} main elements"};
constexpr Message kMergeResult{log::Level::Debug, 500, "[merge] result: {} elements total"};

}  // namespace impl

inline std::vector<SortElement> sort_partitioned(std::span<const SortElement> elements,
                                          std::span<const std::size_t> cross_positions) {
    std::vector<SortElement> cross;
    std::vector<SortElement> main;
    cross.reserve(cross_positions.size());
    main.reserve(elements.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (next < cross_positions.size() && cross_positions[next] == i) {
            cross.push_back(elements[i]);
            ++next;
        } else {
            main.push_back(elements[i]);
        }
    }
    emit(kPartition, count(cross.size()), count(main.size()));
    if (main.empty()) {
        emit(kAllCrossLayout);
        return reference_density::sort_y_then_x(elements);
    }
    const float ratio = density_ratio(main);
    const bool prefer_horizontal_first = ratio > kDensityThreshold;
    emit(kDensity, ratio, prefer_horizontal_first);
    return reference_density::merge_cross_layout(reference_density::segment(main, prefer_horizontal_first), cross);
}

}  // namespace detail

using detail::count;
using detail::emit;

inline std::vector<SortElement> sort_elements(std::span<const SortElement> elements) {
    const std::size_t n = elements.size();
    if (n < 2) return {elements.begin(), elements.end()};
    emit(detail::kSortStart, count(n), detail::kBeta, detail::kDensityThreshold);
    const std::vector<std::size_t> cross = n == 2 ? std::vector<std::size_t>{} : reference_density::find_cross_layout(elements);
    return detail::sort_partitioned(elements, cross);
}

inline std::vector<std::size_t> find_cross_layout(std::span<const SortElement> elements) {
    using detail::overlaps;
    const std::size_t n = elements.size();
    // An element needs two others to reach across.
    if (n < 3) return {};
    std::vector<float> widths;
    widths.reserve(n);
    for (const auto& e : elements) widths.push_back(detail::width(e));
    // The gate compares against the median box: the typical single-column
    // width of the page. Against the widest box only boxes of width 0 could
    // pass, and those never overlap anything, so nothing would ever be
    // cross-layout.
    const float gate = detail::kBeta * detail::median(widths);

    std::vector<std::size_t> result;
    for (std::size_t i = 0; i < n; ++i) {
        if (!(widths[i] >= gate)) continue;
        int neighbours = 0;
        for (std::size_t j = 0; j < n && neighbours < detail::kOverlappingNeighbours; ++j) {
            if (j != i && overlaps(elements[i], widths[i], elements[j], widths[j])) ++neighbours;
        }
        if (neighbours >= detail::kOverlappingNeighbours) result.push_back(i);
    }
    return result;
}

inline std::vector<SortElement> segment(std::span<const SortElement> elements, bool prefer_horizontal_first) {
    std::vector<SortElement> out;
    out.reserve(elements.size());
    // Sets still to be ordered, the next one on top. A split pushes its
    // second group below its first, so the first is ordered completely (and
    // logs all its decisions) before the second: the order of a depth-first
    // recursion, without using the call stack, however deep the cuts nest.
    std::vector<std::vector<SortElement>> pending;
    pending.emplace_back(elements.begin(), elements.end());
    while (!pending.empty()) {
        std::vector<SortElement> set = std::move(pending.back());
        pending.pop_back();
        if (set.size() < 2) {
            out.insert(out.end(), set.begin(), set.end());
            continue;
        }
        detail::Step step = detail::segment_level(std::move(set), prefer_horizontal_first);
        if (!step.split) {
            out.insert(out.end(), step.first.begin(), step.first.end());
            continue;
        }
        pending.push_back(std::move(step.second));
        pending.push_back(std::move(step.first));
    }
    return out;
}

inline std::vector<SortElement> sort_y_then_x(std::span<const SortElement> elements) {
    std::vector<SortElement> out(elements.begin(), elements.end());
    std::stable_sort(out.begin(), out.end(), [](const SortElement& a, const SortElement& b) {
        return detail::total_key2(detail::top(a), detail::left(a)) < detail::total_key2(detail::top(b), detail::left(b));
    });
    return out;
}

inline std::vector<SortElement> merge_cross_layout(std::span<const SortElement> main_order,
                                            std::span<const SortElement> cross_layout) {
    if (cross_layout.empty()) return {main_order.begin(), main_order.end()};
    if (main_order.empty()) return reference_density::sort_y_then_x(cross_layout);
    emit(detail::kMergeStart, count(cross_layout.size()), count(main_order.size()));
    const std::vector<SortElement> cross = reference_density::sort_y_then_x(cross_layout);
    std::vector<SortElement> out;
    out.reserve(main_order.size() + cross.size());
    std::size_t m = 0;
    std::size_t c = 0;
    while (m < main_order.size() && c < cross.size()) {
        // Equal tops put the cross-layout element first; a NaN top never goes before.
        if (detail::top(cross[c]) <= detail::top(main_order[m])) {
            out.push_back(cross[c++]);
        } else {
            out.push_back(main_order[m++]);
        }
    }
    out.insert(out.end(), main_order.begin() + static_cast<std::ptrdiff_t>(m), main_order.end());
    out.insert(out.end(), cross.begin() + static_cast<std::ptrdiff_t>(c), cross.end());
    emit(detail::kMergeResult, count(out.size()));
    return out;
}

}  // namespace quorlex::testing::reference_density
