// The density-aware sorter. Cross-layout boxes are set aside, the rest are
// ordered by recursive cuts at the widest gap between box edges, and the
// cross-layout boxes are merged back by their top edge. All geometry is in
// 32-bit floats; no intermediate is widened to double.
#include "engines/density/sorter.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "diagnostics/log.hpp"
#include "engines/float_order.hpp"

namespace quorlex::density {
namespace detail {
namespace {

// ---------------------------------------------------------------------------
// Log records

// The logger target, module path, file path and line numbers below are what
// this engine's log records carry: they are part of the module's contract
// and stay as they are wherever this file lives.
// This target's sink limit, cached so that dropped records stop here.
constinit log::LimitCache g_sorter_limits;
constexpr log::Emitter kLog{"quorlexy::pelorin", "quorlex_sorter", "src/pelorin/quorlex_sorter/src/lib.cpp",
                             &g_sorter_limits};

using log::Message;

// Logs `m` on the sorter's target when the maximum level admits it.
template <class... A>
void emit(const Message& m, const A&... args) noexcept {
    kLog.emit(m, args...);
}

// A size as the unsigned integer a message prints.
std::uint64_t count(std::size_t n) noexcept { return static_cast<std::uint64_t>(n); }

// ---------------------------------------------------------------------------
// Box measures

// Two floats as one key: first by `major`, then by `minor`, both in totalOrder.
std::uint64_t total_key2(float major, float minor) noexcept {
    return (std::uint64_t{total_order_key(major)} << 32) | total_order_key(minor);
}

// The smaller of two values that compare neither less nor greater (equal,
// or at least one NaN): the non-NaN one, else by totalOrder.
[[gnu::noinline]] float min_num_unordered(float a, float b) noexcept {
    if (std::isnan(a) != std::isnan(b)) return std::isnan(a) ? b : a;
    return total_order_key(b) < total_order_key(a) ? b : a;
}

// The larger counterpart of `min_num_unordered`.
[[gnu::noinline]] float max_num_unordered(float a, float b) noexcept {
    if (std::isnan(a) != std::isnan(b)) return std::isnan(a) ? b : a;
    return total_order_key(b) > total_order_key(a) ? b : a;
}

// The smaller value, ignoring a NaN operand. Ties between -0 and +0, and
// between two NaNs, go by totalOrder so that swapping the operands (the
// corners of a box) never changes the result.
inline float min_num(float a, float b) noexcept {
    if (a < b) return a;
    if (b < a) return b;
    return min_num_unordered(a, b);
}

// The larger value, ignoring a NaN operand; symmetric like `min_num`.
inline float max_num(float a, float b) noexcept {
    if (a > b) return a;
    if (b > a) return b;
    return max_num_unordered(a, b);
}

// Negative values and NaN become 0.
float clamp0(float v) noexcept { return v > 0.0f ? v : 0.0f; }

// Edges of the box whichever corner comes first; width and height never negative.
float left(const SortElement& e) noexcept { return min_num(e.x1, e.x2); }
float right(const SortElement& e) noexcept { return max_num(e.x1, e.x2); }
float top(const SortElement& e) noexcept { return min_num(e.y1, e.y2); }
float bottom(const SortElement& e) noexcept { return max_num(e.y1, e.y2); }
float width(const SortElement& e) noexcept { return clamp0(right(e) - left(e)); }
float height(const SortElement& e) noexcept { return clamp0(bottom(e) - top(e)); }

enum class Axis { X, Y };

// Midpoint of the box along the axis: the sum first, then the halving.
float centre(const SortElement& e, Axis axis) noexcept {
    return axis == Axis::Y ? (e.y1 + e.y2) * 0.5f : (e.x1 + e.x2) * 0.5f;
}

// ---------------------------------------------------------------------------
// Widest gap

constexpr float kMinGap = 5.0f;
constexpr float kWideFraction = 0.1f;
constexpr float kTieTolerance = 0x1p-23f;

// A cut position and the width of its gap; (0, 0) when there is none.
struct GapCut {
    float position;
    float gap;
};

// One box projected on an axis, keyed by (start, end) in totalOrder, with
// the box's position in the set being ordered.
struct Extent {
    std::uint64_t key;
    float start;
    float end;
    std::size_t index;
};

Extent extent_of(const SortElement& e, Axis axis, std::size_t index) noexcept {
    const float start = axis == Axis::Y ? top(e) : left(e);
    const float end = axis == Axis::Y ? bottom(e) : right(e);
    return Extent{total_key2(start, end), start, end, index};
}

bool by_key(const Extent& a, const Extent& b) noexcept { return a.key < b.key; }

// Sweeps extents sorted by key and returns the centre and width of the
// widest uncovered interval between them.
GapCut sweep_gap(std::span<const Extent> extents) noexcept {
    if (extents.size() < 2) return GapCut{0.0f, 0.0f};
    float reach = extents.front().end;
    GapCut best{0.0f, 0.0f};
    for (const Extent& x : extents.subspan(1)) {
        if (x.start > reach) {
            const float gap = x.start - reach;
            if (gap > best.gap) best = GapCut{(x.start + reach) * 0.5f, gap};
        }
        reach = max_num(reach, x.end);
    }
    return best;
}

// A gap wide enough to cut at; NaN never is.
bool valid_gap(float gap) noexcept { return gap >= kMinGap; }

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

// The recursive segmentation of one set, without recursion and without
// copying boxes from level to level. The set's extents are sorted once on
// each axis; a set still to be ordered is a range of both sorted arrays,
// and a cut partitions both ranges stably in place, which keeps each half
// sorted. Extents remember their box's position in the set, so that a
// fallback sort can break ties by the set's order.
class Segmenter {
public:
    Segmenter(std::span<const SortElement> elements, bool prefer_horizontal_first)
        : elements_(elements), prefer_horizontal_first_(prefer_horizontal_first) {
        const std::size_t n = elements.size();
        rows_.reserve(n);
        columns_.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            rows_.push_back(extent_of(elements[i], Axis::Y, i));
            columns_.push_back(extent_of(elements[i], Axis::X, i));
        }
        // Extents with equal keys have bit-identical start and end, so no
        // sweep can tell them apart and an unstable sort gives the same cuts.
        std::sort(rows_.begin(), rows_.end(), by_key);
        std::sort(columns_.begin(), columns_.end(), by_key);
        spill_.reserve(n);
    }

    std::vector<SortElement> run() {
        std::vector<SortElement> out;
        out.reserve(elements_.size());
        // Ranges still to be ordered, the next one on top. A split pushes its
        // second group below its first, so the first is ordered completely
        // (and logs all its decisions) before the second: the order of a
        // depth-first recursion, however deep the cuts nest.
        std::vector<Range> pending{Range{0, elements_.size()}};
        while (!pending.empty()) {
            const Range r = pending.back();
            pending.pop_back();
            if (r.end - r.begin < 2) {
                if (r.end > r.begin) out.push_back(elements_[rows_[r.begin].index]);
                continue;
            }
            std::size_t first_count = 0;
            if (!cut(r, first_count)) {
                append_y_then_x(r, out);
                continue;
            }
            pending.push_back(Range{r.begin + first_count, r.end});
            pending.push_back(Range{r.begin, r.begin + first_count});
        }
        return out;
    }

private:
    struct Range {
        std::size_t begin;
        std::size_t end;
    };

    std::span<Extent> slice(std::vector<Extent>& v, Range r) noexcept {
        return std::span<Extent>(v).subspan(r.begin, r.end - r.begin);
    }

    // The best column gap of a set, retrying over its wide boxes alone when
    // narrow boxes (marks, page numbers) bridge every gutter.
    GapCut vertical_candidate(Range r) {
        const std::span<const Extent> columns = slice(columns_, r);
        GapCut cut = sweep_gap(columns);
        const std::size_t n = columns.size();
        if (n < 3 || valid_gap(cut.gap)) return cut;

        // The smallest left and largest right edge do not depend on the
        // order in which the boxes are visited.
        float lo = left(elements_[columns.front().index]);
        float hi = right(elements_[columns.front().index]);
        for (const Extent& x : columns.subspan(1)) {
            lo = min_num(lo, left(elements_[x.index]));
            hi = max_num(hi, right(elements_[x.index]));
        }
        const float threshold = clamp0(hi - lo) * kWideFraction;
        spill_.clear();
        for (const Extent& x : columns) {
            if (width(elements_[x.index]) >= threshold) spill_.push_back(x);
        }
        if (spill_.size() < 2 || spill_.size() >= n) return cut;
        const GapCut wide = sweep_gap(spill_);
        if (wide.gap > cut.gap && valid_gap(wide.gap)) cut = wide;
        return cut;
    }

    // Chooses and applies the cut of a range of two or more boxes, logging
    // the decision; false when the range is to be ordered by the fallback.
    bool cut(Range r, std::size_t& first_count) {
        const std::size_t n = r.end - r.begin;
        const GapCut h = sweep_gap(slice(rows_, r));
        const GapCut v = vertical_candidate(r);

        const bool h_valid = valid_gap(h.gap);
        const bool v_valid = valid_gap(v.gap);
        bool horizontal;
        if (h_valid && v_valid) {
            horizontal = std::fabs(h.gap - v.gap) < kTieTolerance ? prefer_horizontal_first_ : h.gap > v.gap;
        } else if (h_valid || v_valid) {
            horizontal = h_valid;
        } else {
            emit(kNoValidCuts, count(n));
            return false;
        }

        const Axis axis = horizontal ? Axis::Y : Axis::X;
        const GapCut g = horizontal ? h : v;
        emit(horizontal ? kHorizontalCut : kVerticalCut, g.position, g.gap, count(n));

        // A NaN centre compares false and lands in the second group.
        const auto in_first = [&](const Extent& x) { return centre(elements_[x.index], axis) < g.position; };
        const std::span<Extent> rows = slice(rows_, r);
        first_count = static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), in_first));
        if (first_count == 0 || first_count == n) {
            emit(kOneGroup, count(n));
            return false;
        }
        partition(rows, first_count, in_first);
        partition(slice(columns_, r), first_count, in_first);
        emit(kSplit, count(2), GroupSizes(first_count, n - first_count).view());
        return true;
    }

    // Moves the `first_count` extents that satisfy `in_first` to the front,
    // keeping the order within both groups. A leading run of the first group
    // stays where it is; nothing moves when the groups are in place already.
    template <class Predicate>
    void partition(std::span<Extent> extents, std::size_t first_count, const Predicate& in_first) {
        const auto in_place = std::find_if_not(extents.begin(), extents.end(), in_first);
        if (static_cast<std::size_t>(in_place - extents.begin()) == first_count) return;
        spill_.clear();
        auto kept = in_place;
        for (auto it = in_place; it != extents.end(); ++it) {
            if (in_first(*it)) {
                *kept++ = *it;
            } else {
                spill_.push_back(*it);
            }
        }
        std::copy(spill_.begin(), spill_.end(), kept);
    }

    // Appends the range's boxes in stable (top, left) totalOrder: sorted by
    // key, ties by position in the set.
    void append_y_then_x(Range r, std::vector<SortElement>& out) {
        keys_.clear();
        for (const Extent& x : slice(rows_, r)) {
            const SortElement& e = elements_[x.index];
            keys_.emplace_back(total_key2(top(e), left(e)), x.index);
        }
        std::sort(keys_.begin(), keys_.end());
        for (const auto& [key, index] : keys_) out.push_back(elements_[index]);
    }

    std::span<const SortElement> elements_;
    bool prefer_horizontal_first_;
    std::vector<Extent> rows_;
    std::vector<Extent> columns_;
    std::vector<Extent> spill_;
    std::vector<std::pair<std::uint64_t, std::size_t>> keys_;
};

// ---------------------------------------------------------------------------
// Cross-layout detection and density

constexpr float kBeta = 2.0f;
constexpr float kDensityThreshold = 0.9f;
constexpr float kOverlapFraction = 0.1f;
constexpr int kOverlappingNeighbours = 2;

// Median of non-negative widths: the middle one, or the mean of the two middle ones.
float median(std::vector<float> widths) noexcept {
    std::sort(widths.begin(), widths.end(), [](float a, float b) { return total_order_key(a) < total_order_key(b); });
    const std::size_t mid = widths.size() / 2;
    if (widths.size() % 2 == 1) return widths[mid];
    return (widths[mid - 1] + widths[mid]) * 0.5f;
}

// Whether two boxes share at least a tenth of the narrower one's width.
bool overlaps(const SortElement& a, float width_a, const SortElement& b, float width_b) noexcept {
    const float overlap = clamp0(min_num(right(a), right(b)) - max_num(left(a), left(b)));
    const float narrower = min_num(width_a, width_b);
    return overlap > 0.0f && narrower > 0.0f && overlap / narrower >= kOverlapFraction;
}

// Share of the union box covered by the boxes (overlaps counted twice), capped at 1.
float density_ratio(std::span<const SortElement> main) noexcept {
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

}  // namespace

std::vector<SortElement> sort_partitioned(std::span<const SortElement> elements,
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
        return sort_y_then_x(elements);
    }
    const float ratio = density_ratio(main);
    const bool prefer_horizontal_first = ratio > kDensityThreshold;
    emit(kDensity, ratio, prefer_horizontal_first);
    return merge_cross_layout(segment(main, prefer_horizontal_first), cross);
}

}  // namespace detail

using detail::count;
using detail::emit;

std::vector<SortElement> sort_elements(std::span<const SortElement> elements) {
    const std::size_t n = elements.size();
    if (n < 2) return {elements.begin(), elements.end()};
    emit(detail::kSortStart, count(n), detail::kBeta, detail::kDensityThreshold);
    const std::vector<std::size_t> cross = n == 2 ? std::vector<std::size_t>{} : find_cross_layout(elements);
    return detail::sort_partitioned(elements, cross);
}

std::vector<std::size_t> find_cross_layout(std::span<const SortElement> elements) {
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

    // Only boxes of positive width can share a tenth of the narrower one's
    // width, and only boxes that reach into each other's horizontal span.
    // Those boxes sorted by left edge, with the running maximum of their
    // right edges: the neighbours of a box lie before the first box that
    // starts at or right of its right edge, and a walk back from there stops
    // once no box further left reaches past its left edge.
    std::vector<std::size_t> result;
    std::vector<std::size_t> by_left;
    std::vector<float> reach;
    for (std::size_t i = 0; i < n; ++i) {
        if (!(widths[i] >= gate && widths[i] > 0.0f)) continue;
        if (by_left.empty()) {
            for (std::size_t j = 0; j < n; ++j) {
                if (widths[j] > 0.0f) by_left.push_back(j);
            }
            std::sort(by_left.begin(), by_left.end(), [&](std::size_t a, std::size_t b) {
                return detail::left(elements[a]) < detail::left(elements[b]);
            });
            reach.reserve(by_left.size());
            float furthest = -std::numeric_limits<float>::infinity();
            for (const std::size_t j : by_left) {
                furthest = std::max(furthest, detail::right(elements[j]));
                reach.push_back(furthest);
            }
        }
        const float l = detail::left(elements[i]);
        const float r = detail::right(elements[i]);
        const auto end = std::lower_bound(by_left.begin(), by_left.end(), r, [&](std::size_t j, float edge) {
            return detail::left(elements[j]) < edge;
        });
        int neighbours = 0;
        for (auto k = static_cast<std::size_t>(end - by_left.begin()); k-- > 0;) {
            if (!(reach[k] > l)) break;
            const std::size_t j = by_left[k];
            if (j != i && overlaps(elements[i], widths[i], elements[j], widths[j]) &&
                ++neighbours == detail::kOverlappingNeighbours) {
                break;
            }
        }
        if (neighbours >= detail::kOverlappingNeighbours) result.push_back(i);
    }
    return result;
}

std::vector<SortElement> segment(std::span<const SortElement> elements, bool prefer_horizontal_first) {
    return detail::Segmenter(elements, prefer_horizontal_first).run();
}

std::vector<SortElement> sort_y_then_x(std::span<const SortElement> elements) {
    std::vector<SortElement> out(elements.begin(), elements.end());
    std::stable_sort(out.begin(), out.end(), [](const SortElement& a, const SortElement& b) {
        return detail::total_key2(detail::top(a), detail::left(a)) < detail::total_key2(detail::top(b), detail::left(b));
    });
    return out;
}

std::vector<SortElement> merge_cross_layout(std::span<const SortElement> main_order,
                                            std::span<const SortElement> cross_layout) {
    if (cross_layout.empty()) return {main_order.begin(), main_order.end()};
    if (main_order.empty()) return sort_y_then_x(cross_layout);
    emit(detail::kMergeStart, count(cross_layout.size()), count(main_order.size()));
    const std::vector<SortElement> cross = sort_y_then_x(cross_layout);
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

}  // namespace quorlex::density
