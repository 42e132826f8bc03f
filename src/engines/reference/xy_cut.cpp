// The reference ordering engine. All geometry is 32-bit float arithmetic in
// the order written here; the build disables contraction into fused
// multiply-adds, so every intermediate is rounded to float.
#include "engines/reference/xy_cut.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <set>
#include <string_view>
#include <utility>

#include "diagnostics/log.hpp"
#include "engines/float_order.hpp"
#include "engines/reference/median_width.hpp"

namespace quorlex::reference {
namespace {

// ---------------------------------------------------------------------------
// Log records. Every record of this engine goes to one target, carries this
// file and a fixed line, and is built only when the sink asks for it.

// The logger target, module path, file path and line numbers below are what
// this engine's log records carry: they are part of the module's contract
// and stay as they are wherever this file lives.
// This target's sink limit, cached so that dropped records stop here.
constinit log::LimitCache g_reference_limits;
constexpr log::Emitter kLog{"quorlexy::paper", "quorlex::core", "src/paper/quorlex/src/core.cpp",
                             &g_reference_limits};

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
void emit(const Message& m, const A&... args) noexcept {
    kLog.emit_if_enabled(m, args...);
}

// Regions holding more elements than this log their vertical histograms.
constexpr std::size_t kHistogramLogMinimum = 15;

// ---------------------------------------------------------------------------
// Numeric helpers.

// Truncates toward zero into an unsigned 64-bit count; NaN and negatives give 0,
// values past the top give the largest count.
std::uint64_t to_u64_saturating(float v) noexcept {
    if (!(v > 0.0f)) return 0;
    if (v >= 18446744073709551616.0f) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

// Truncates toward zero into a signed 32-bit integer; NaN gives 0, values at
// or beyond +-2^31 the nearest limit.
std::int32_t to_i32_saturating(float v) noexcept {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// The larger of two floats, ignoring a NaN; +0 counts as larger than -0.
float larger_of(float a, float b) noexcept {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    if (a < b) return b;
    if (b < a) return a;
    return std::signbit(a) ? b : a;
}

// The smaller of two floats, ignoring a NaN; -0 counts as smaller than +0.
float smaller_of(float a, float b) noexcept {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    if (a < b) return a;
    if (b < a) return b;
    return std::signbit(a) ? a : b;
}

// Horizontal centre of a box.
float centre_x(const Element& e) noexcept { return (e.x1 + e.x2) * 0.5f; }

// Vertical centre of a box.
float centre_y(const Element& e) noexcept { return (e.y1 + e.y2) * 0.5f; }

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

// Logs a vertical search of `count` elements over x_min..x_max and returns
// its cut position, if any.
// The ordered list during re-insertion, as a sequence of nodes kept in
// blocks of bounded size: inserting costs a block, finding a node's position
// costs a walk over the block sizes and one block.
class PlacedSequence {
public:
    explicit PlacedSequence(std::size_t initial_count) {
        for (std::uint32_t node = 0; node < initial_count; ++node) append(node);
    }

    void append(std::uint32_t node) {
        if (order_.empty()) new_block(0);
        const std::uint32_t b = order_.back();
        blocks_[b].push_back(node);
        set_block(node, b);
        split_if_full(b);
    }

    // Puts `node` directly before `next`.
    void insert_before(std::uint32_t node, std::uint32_t next) {
        const std::uint32_t b = block_of_[next];
        std::vector<std::uint32_t>& block = blocks_[b];
        block.insert(std::find(block.begin(), block.end(), next), node);
        set_block(node, b);
        split_if_full(b);
    }

    std::size_t position(std::uint32_t node) const noexcept {
        const std::uint32_t b = block_of_[node];
        std::size_t p = 0;
        for (std::uint32_t s = 0; s < slot_[b]; ++s) p += blocks_[order_[s]].size();
        const std::vector<std::uint32_t>& block = blocks_[b];
        return p + static_cast<std::size_t>(std::find(block.begin(), block.end(), node) - block.begin());
    }

    // Whether `a` comes before `b`.
    bool before(std::uint32_t a, std::uint32_t b) const noexcept {
        const std::uint32_t ba = block_of_[a];
        const std::uint32_t bb = block_of_[b];
        if (ba != bb) return slot_[ba] < slot_[bb];
        for (const std::uint32_t node : blocks_[ba]) {
            if (node == a) return true;
            if (node == b) return false;
        }
        return false;
    }

    template <class Visit>
    void for_each(Visit visit) const {
        for (const std::uint32_t b : order_) {
            for (const std::uint32_t node : blocks_[b]) visit(node);
        }
    }

private:
    static constexpr std::size_t kBlockSize = 512;

    void new_block(std::size_t slot) {
        const auto b = static_cast<std::uint32_t>(blocks_.size());
        blocks_.emplace_back();
        blocks_.back().reserve(kBlockSize * 2 + 1);
        order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(slot), b);
        slot_.push_back(0);
        for (std::size_t s = slot; s < order_.size(); ++s) slot_[order_[s]] = static_cast<std::uint32_t>(s);
    }

    void set_block(std::uint32_t node, std::uint32_t b) {
        if (block_of_.size() <= node) block_of_.resize(node + 1);
        block_of_[node] = b;
    }

    void split_if_full(std::uint32_t b) {
        if (blocks_[b].size() <= kBlockSize * 2) return;
        new_block(slot_[b] + 1);
        const std::uint32_t fresh = static_cast<std::uint32_t>(blocks_.size() - 1);
        std::vector<std::uint32_t>& full = blocks_[b];
        const auto half = full.begin() + static_cast<std::ptrdiff_t>(kBlockSize);
        blocks_[fresh].assign(half, full.end());
        full.erase(half, full.end());
        for (const std::uint32_t node : blocks_[fresh]) block_of_[node] = fresh;
    }

    std::vector<std::vector<std::uint32_t>> blocks_;
    std::vector<std::uint32_t> order_;     // block ids in sequence order
    std::vector<std::uint32_t> slot_;      // block id -> index in order_
    std::vector<std::uint32_t> block_of_;  // node -> block id
};

// Candidates for re-insertion by top edge: the ones present when a group
// starts in a sorted array, the ones inserted since in a tree. Walks visit
// both in order of top edge, outwards from a given edge, until the visitor
// says stop. `tallest` bounds the height of every candidate.
class CandidatesByTop {
public:
    using Entry = std::pair<float, std::uint32_t>;  // (top edge, node)

    void reset() {
        initial_.clear();
        added_.clear();
        tallest = 0.0;
    }

    // Between reset() and seal().
    void add_initial(const Element& c, std::uint32_t node) {
        initial_.emplace_back(c.y1, node);
        grow(c);
    }
    void seal() { std::sort(initial_.begin(), initial_.end()); }

    void add(const Element& c, std::uint32_t node) {
        added_.emplace(c.y1, node);
        grow(c);
    }

    // Top edges at or below `y`, downwards.
    template <class Visit>
    void walk_down(float y, Visit visit) const {
        auto i = std::lower_bound(initial_.begin(), initial_.end(), Entry{y, 0});
        auto j = added_.lower_bound(Entry{y, 0});
        while (i != initial_.end() || j != added_.end()) {
            const bool take_initial = j == added_.end() || (i != initial_.end() && *i < *j);
            const Entry& e = take_initial ? *i++ : *j++;
            if (!visit(e)) return;
        }
    }

    // Top edges above `y`, upwards.
    template <class Visit>
    void walk_up(float y, Visit visit) const {
        auto i = std::lower_bound(initial_.begin(), initial_.end(), Entry{y, 0});
        auto j = added_.lower_bound(Entry{y, 0});
        while (i != initial_.begin() || j != added_.begin()) {
            const bool take_initial = j == added_.begin() || (i != initial_.begin() && *std::prev(j) < *std::prev(i));
            const Entry& e = take_initial ? *--i : *--j;
            if (!visit(e)) return;
        }
    }

    double tallest = 0.0;

private:
    void grow(const Element& c) { tallest = std::max(tallest, static_cast<double>(c.y2) - static_cast<double>(c.y1)); }

    std::vector<Entry> initial_;
    std::set<Entry> added_;
};

std::optional<float> report_vertical(const GapSearch& search, std::size_t count, float x_min, float x_max) noexcept;

// ---------------------------------------------------------------------------
// Recursive XY-cut, run on an explicit stack so that deep nesting never
// grows the C++ stack.

// One region still to be ordered: the elements [begin, end) of the
// workspace, which lie inside `region`.
struct Node {
    std::size_t begin;
    std::size_t end;
    Region region;
};

// The storage of one XY-cut, allocated once per call: the elements, which
// every split partitions in place, and scratch space for the splits, the
// histograms and the row-band sorts.
struct Workspace {
    std::vector<Element> elements;
    std::vector<Element> spill;
    std::vector<BinSpan> covered;
    std::vector<std::pair<std::uint64_t, std::size_t>> keys;
    std::vector<Node> stack;

    std::span<Element> of(const Node& node) noexcept {
        return std::span<Element>(elements).subspan(node.begin, node.end - node.begin);
    }
};

// Whether the boxes' aspect ratios favour trying a column cut first.
bool prefers_vertical(std::span<const Element> elements) noexcept {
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

// Splits the node at `cut` along `axis`, stably and in place, and pushes
// both halves (first half on top) when the cut makes progress; returns
// whether it did.
bool split_at(const Node& node, Axis axis, float cut, const Message& cut_message, const Message& sizes_message,
              Workspace& ws) {
    const auto before_cut = [axis, cut](const Element& e) {
        return (axis == Axis::X ? centre_x(e) : centre_y(e)) < cut;
    };
    const std::span<Element> elements = ws.of(node);
    const std::size_t n = elements.size();
    const auto first_count = static_cast<std::size_t>(std::count_if(elements.begin(), elements.end(), before_cut));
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
    // The first half moves down in place; the second waits in the spill
    // space and follows it. Both keep their order. A leading run of the
    // first half stays where it is, and nothing moves at all when the
    // halves are in place already (a cut that peels off the first boxes).
    const auto in_place = std::find_if_not(elements.begin(), elements.end(), before_cut);
    if (static_cast<std::size_t>(in_place - elements.begin()) < first_count) {
        ws.spill.clear();
        auto kept = in_place;
        for (auto it = in_place; it != elements.end(); ++it) {
            if (before_cut(*it)) {
                *kept++ = *it;
            } else {
                ws.spill.push_back(*it);
            }
        }
        std::copy(ws.spill.begin(), ws.spill.end(), kept);
    }
    emit(sizes_message, first_count, n - first_count);
    Node first{node.begin, node.begin + first_count, r};
    Node second{node.begin + first_count, node.end, r};
    if (axis == Axis::X) {
        first.region.x_max = cut;
        second.region.x_min = cut;
    } else {
        first.region.y_max = cut;
        second.region.y_min = cut;
    }
    ws.stack.push_back(second);
    ws.stack.push_back(first);
    return true;
}

// Appends the ids of `elements` in row-band order: the stable order of
// `sort_by_position`, found by sorting (key, position) pairs, which are all
// distinct, in the workspace.
void append_by_position(std::span<const Element> elements, float same_row_tolerance, Workspace& ws,
                        std::vector<std::uint64_t>& out) {
    // The row band as an unsigned number in the order of the signed one.
    const auto biased = [](std::int32_t v) { return static_cast<std::uint32_t>(v) ^ 0x8000'0000u; };
    ws.keys.clear();
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const Element& e = elements[i];
        const std::uint64_t band = biased(to_i32_saturating(centre_y(e) / same_row_tolerance));
        const std::uint64_t key = (band << 32) | total_order_key(centre_x(e));
        ws.keys.emplace_back(key, i);
    }
    std::sort(ws.keys.begin(), ws.keys.end());
    for (const auto& [key, i] : ws.keys) out.push_back(elements[i].id);
}

// Orders one node: either splits it onto the stack or appends its ids.
void cut_node(const Node& node, const XYCutConfig& config, Workspace& ws, std::vector<std::uint64_t>& out) {
    const std::span<const Element> elements = ws.of(node);
    const std::size_t n = elements.size();
    if (n == 0) return;
    if (n == 1) {
        out.push_back(elements.front().id);
        return;
    }
    const Region r = node.region;
    // The vertical search depends on nothing that changes within this node,
    // so a second attempt reuses the first one's result (and logs it again).
    std::optional<GapSearch> vertical;
    const auto try_vertical = [&](const Message& cut_message, const Message& sizes_message) {
        if (!vertical) vertical = search_gap(elements, config, r.x_min, r.x_max, Axis::X, ws.covered);
        const auto x = report_vertical(*vertical, n, r.x_min, r.x_max);
        return x && split_at(node, Axis::X, *x, cut_message, sizes_message, ws);
    };
    if (prefers_vertical(elements) && try_vertical(kVerticalCutFirst, kLeftRightFirst)) return;
    const GapSearch horizontal = search_gap(elements, config, r.y_min, r.y_max, Axis::Y, ws.covered);
    if (horizontal.found && split_at(node, Axis::Y, horizontal.position, kHorizontalCut, kTopBottom, ws)) return;
    if (try_vertical(kVerticalCut, kLeftRight)) return;
    emit(kNoCut, n);
    append_by_position(elements, config.same_row_tolerance, ws, out);
}

// ---------------------------------------------------------------------------
// Masking and re-insertion.

// Precedence of a label: CrossLayout, titles, Vision, Regular.
int label_rank(SemanticLabel label) noexcept {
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
bool masked_by_label(SemanticLabel label) noexcept {
    return label == SemanticLabel::HorizontalTitle || label == SemanticLabel::VerticalTitle ||
           label == SemanticLabel::Vision;
}

// Whether two boxes share interior area (touching edges do not count).
bool boxes_overlap(const Element& a, const Element& b) noexcept {
    return a.x1 < b.x2 && a.y1 < b.y2 && b.x1 < a.x2 && b.y1 < a.y2;
}

// Answers, for wide boxes, whether a box strictly overlaps at least two
// boxes of other ids. The boxes that can overlap anything (no NaN corner)
// are kept sorted by top edge, with the running maximum of their bottom
// edges: a query walks up from the last box that starts above the queried
// box's bottom and stops once no box further up reaches below its top.
class OverlapIndex {
public:
    explicit OverlapIndex(std::span<const Element> elements) {
        for (const Element& e : elements) {
            if (!(std::isnan(e.x1) || std::isnan(e.y1) || std::isnan(e.x2) || std::isnan(e.y2))) by_top_.push_back(&e);
        }
        std::sort(by_top_.begin(), by_top_.end(), [](const Element* a, const Element* b) { return a->y1 < b->y1; });
        reach_.reserve(by_top_.size());
        float reach = -std::numeric_limits<float>::infinity();
        for (const Element* e : by_top_) {
            reach = std::max(reach, e->y2);
            reach_.push_back(reach);
        }
    }

    bool overlaps_two_others(const Element& a) const noexcept {
        // Boxes with b.y1 < a.y2 come before `end`.
        const auto end = std::lower_bound(by_top_.begin(), by_top_.end(), a.y2,
                                          [](const Element* b, float y) { return b->y1 < y; });
        int count = 0;
        for (auto i = static_cast<std::size_t>(end - by_top_.begin()); i-- > 0;) {
            // No box at or above i ends below a's top: none can overlap a.
            if (!(reach_[i] > a.y1)) break;
            const Element& b = *by_top_[i];
            if (b.id != a.id && boxes_overlap(a, b) && ++count == 2) return true;
        }
        return false;
    }

private:
    std::vector<const Element*> by_top_;
    std::vector<float> reach_;
};

struct Weights {
    float separation;
    float distance;
    float vertical;
    float left_edge;
};

// Weights of the four cost terms for masked element `m` of width w and height h.
Weights cost_weights(SemanticLabel label, float w, float h) noexcept {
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

// The cost of placing one masked element `m` directly before an ordered
// element `c`: separation, distance, vertical order and left edge, added in
// that order. The factors that depend on `m` alone are computed once, with
// the same operations the cost would apply to them. Empty when the running
// sum exceeds `best_cost` after one of the first three terms (the candidate
// cannot win).
class InsertionCost {
public:
    explicit InsertionCost(const Element& m) noexcept : m_(m) {
        const float w = m.x2 - m.x1;
        const float h = m.y2 - m.y1;
        const float d = larger_of(w, h);
        const Weights weight = cost_weights(m.label, w, h);
        cross_ = m.label == SemanticLabel::CrossLayout;
        // Separation: D^2 x 0 when the boxes share area (NaN, not 0, for an
        // infinite or NaN D), else D^2 x 100.
        separation_[0] = ((d * d) * weight.separation) * 100.0f;
        separation_[1] = ((d * d) * weight.separation) * 0.0f;
        distance_factor_ = weight.distance * d;
        vertical_weight_ = weight.vertical;
        left_edge_factor_ = (1.0f / d) * weight.left_edge;
    }

    std::optional<float> operator()(const Element& c, float best_cost) const noexcept {
        const Element& m = m_;
        const bool overlapping = c.x2 > m.x1 && m.x2 > c.x1 && c.y2 > m.y1 && m.y2 > c.y1;
        float cost = separation_[overlapping ? 1 : 0];
        if (cost > best_cost) return std::nullopt;

        // Distance: the gap between the boxes along each axis.
        const float dx = c.x1 > m.x2 ? c.x1 - m.x2 : (m.x1 > c.x2 ? m.x1 - c.x2 : 0.0f);
        const float dy = c.y1 > m.y2 ? c.y1 - m.y2 : (m.y1 > c.y2 ? m.y1 - c.y2 : 0.0f);
        const float dist = cross_ ? dx + dy : smaller_of(dx, dy);
        cost = cost + distance_factor_ * dist;
        if (cost > best_cost) return std::nullopt;

        // Vertical order: cheap when the candidate starts below the masked box.
        float v = 0.0f;
        if (cross_) {
            v = m.y1 > c.y2 ? m.y1 - c.y2 : -m.y2;
        } else {
            v = c.y1 >= m.y2 ? c.y1 - m.y1 : (m.y2 - c.y1) * 10.0f;
        }
        cost = cost + vertical_weight_ * v;
        if (cost > best_cost) return std::nullopt;

        // Left edge of the candidate.
        return cost + c.x1 * left_edge_factor_;
    }

    // Whether every cost against a candidate whose coordinates lie in
    // [0, kIndexedLimit] is a finite sum of four non-negative terms, so that
    // a partial sum never exceeds the whole cost and the lower bounds below
    // hold. Needs an upright box of sensible size and no cross-layout terms.
    bool bounded() const noexcept {
        const float d = larger_of(m_.x2 - m_.x1, m_.y2 - m_.y1);
        return !cross_ && m_.y1 <= m_.y2 && d >= kSmallestSide && d <= kIndexedLimit;
    }

    // The separation term of a candidate that shares no area with the box.
    float apart() const noexcept { return separation_[0]; }

    // The vertical term, exactly as the cost computes it, of a candidate
    // whose top edge is at y (at or below the box's bottom edge, or above it).
    float vertical_below(float y) const noexcept { return vertical_weight_ * (y - m_.y1); }
    float vertical_above(float y) const noexcept { return vertical_weight_ * ((m_.y2 - y) * 10.0f); }

    static constexpr float kIndexedLimit = 1099511627776.0f;          // 2^40
    static constexpr float kSmallestSide = 1.0f / 1099511627776.0f;  // 2^-40

private:
    Element m_;
    bool cross_;
    float separation_[2];
    float distance_factor_;
    float vertical_weight_;
    float left_edge_factor_;
};

std::optional<float> report_vertical(const GapSearch& search, std::size_t count, float x_min, float x_max) noexcept {
    const bool logs = count > kHistogramLogMinimum;
    if (logs) emit(kHistogram, search.bin_count, search.min_gap, x_min, x_max);
    if (!search.found) return std::nullopt;
    if (logs) emit(kGapFound, search.best_centre, search.position);
    return search.position;
}

}  // namespace

// ---------------------------------------------------------------------------
// Public functions.

std::optional<float> find_vertical_gap(std::span<const Element> elements, const XYCutConfig& config, float x_min,
                                       float x_max) {
    std::vector<BinSpan> covered;
    covered.reserve(elements.size());
    const GapSearch search = search_gap(elements, config, x_min, x_max, Axis::X, covered);
    return report_vertical(search, elements.size(), x_min, x_max);
}

std::optional<float> find_horizontal_gap(std::span<const Element> elements, const XYCutConfig& config,
                                         float y_min, float y_max) {
    std::vector<BinSpan> covered;
    covered.reserve(elements.size());
    const GapSearch search = search_gap(elements, config, y_min, y_max, Axis::Y, covered);
    if (!search.found) return std::nullopt;
    return search.position;
}

void sort_by_position(std::vector<Element>& elements, float same_row_tolerance) {
    // Row band of the centre y, then the centre x in total order.
    const auto key = [same_row_tolerance](const Element& e) {
        return std::pair{to_i32_saturating(centre_y(e) / same_row_tolerance), total_order_key(centre_x(e))};
    };
    std::stable_sort(elements.begin(), elements.end(),
                     [&key](const Element& a, const Element& b) { return key(a) < key(b); });
}

std::vector<std::uint64_t> xy_cut(std::vector<Element> elements, const XYCutConfig& config, Region region) {
    std::vector<std::uint64_t> out;
    out.reserve(elements.size());
    Workspace ws;
    ws.elements = std::move(elements);
    ws.spill.reserve(ws.elements.size());
    ws.covered.reserve(ws.elements.size());
    // Nodes are taken from the back; a split pushes its second half first so
    // that the first half, and everything below it, is finished before the
    // second is started: ids and records come out in reading order.
    ws.stack.push_back(Node{0, ws.elements.size(), region});
    while (!ws.stack.empty()) {
        const Node node = ws.stack.back();
        ws.stack.pop_back();
        cut_node(node, config, ws, out);
    }
    return out;
}

namespace detail {

std::optional<float> insertion_cost(const Element& m, const Element& c, float best_cost) noexcept {
    return InsertionCost(m)(c, best_cost);
}

}  // namespace detail

std::vector<std::uint64_t> order_page(std::vector<Element> elements, PageBounds page,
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
    std::optional<OverlapIndex> overlaps;
    std::vector<Element> regular;
    std::vector<Element> masked;
    regular.reserve(elements.size());
    for (const Element& e : elements) {
        bool masks = masked_by_label(e.label);
        if (!masks && e.x2 - e.x1 > spanning_threshold) {
            if (!overlaps) overlaps.emplace(elements);
            masks = overlaps->overlaps_two_others(e);
        }
        (masks ? masked : regular).push_back(e);
    }
    overlaps.reset();

    std::vector<std::uint64_t> order = xy_cut(regular, cfg, Region{page.x1, page.y1, page.x2, page.y2});

    std::array<std::vector<Element>, kRankCount> groups;
    for (const Element& e : masked) groups[static_cast<std::size_t>(label_rank(e.label))].push_back(e);
    for (auto& group : groups) {
        if (group.size() >= 2) sort_by_position(group, cfg.same_row_tolerance);
    }

    // The element an ordered id stands for: the first regular element with
    // that id, else the first masked one. Found once per id in a table
    // sorted by id (regular elements before masked ones, each in input
    // order, so the first entry of an id is the one); `placed` runs
    // alongside `order` through the insertions.
    std::vector<std::pair<std::uint64_t, const Element*>> by_id;
    by_id.reserve(elements.size());
    for (const Element& e : regular) by_id.emplace_back(e.id, &e);
    for (const Element& e : masked) by_id.emplace_back(e.id, &e);
    std::stable_sort(by_id.begin(), by_id.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto stands_for = [&by_id](std::uint64_t id) {
        return std::lower_bound(by_id.begin(), by_id.end(), id,
                                [](const auto& entry, std::uint64_t key) { return entry.first < key; })
            ->second;
    };
    // Nodes of the ordered list: the element each stands for and its id.
    std::vector<const Element*> node_element;
    std::vector<std::uint64_t> node_id = std::move(order);
    node_element.reserve(elements.size());
    node_id.reserve(elements.size());
    for (const std::uint64_t id : node_id) node_element.push_back(stands_for(id));
    PlacedSequence sequence(node_id.size());

    // When every coordinate is finite and in [0, 2^40], a bounded masked
    // element's cost is a sum of non-negative terms and at least its
    // vertical term (plus the separation term for a candidate that cannot
    // share area with it). Candidates are then walked outwards from the
    // masked box's bottom edge in order of top edge, and each direction
    // stops at the first candidate whose bound exceeds the best cost: the
    // bound only grows further out. Other elements scan every candidate.
    const bool indexable = std::all_of(elements.begin(), elements.end(), [](const Element& e) {
        const auto inside = [](float v) { return v >= 0.0f && v <= InsertionCost::kIndexedLimit; };
        return inside(e.x1) && inside(e.y1) && inside(e.x2) && inside(e.y2);
    });
    CandidatesByTop by_top;

    for (const auto& group : groups) {
        if (group.empty()) continue;
        const int rank = label_rank(group.front().label);
        const bool indexed = indexable && rank > 0;
        if (indexed) {
            by_top.reset();
            sequence.for_each([&](std::uint32_t node) {
                if (label_rank(node_element[node]->label) >= rank) by_top.add_initial(*node_element[node], node);
            });
            by_top.seal();
        }
        for (const Element& m : group) {
            const InsertionCost cost_before(m);
            float best_cost = std::numeric_limits<float>::infinity();
            std::uint32_t best_node = 0;
            bool found = false;
            if (indexed && cost_before.bounded()) {
                // Lowest cost, then earliest in the list.
                const auto consider = [&](std::uint32_t node) {
                    const std::optional<float> cost = cost_before(*node_element[node], best_cost);
                    if (!cost) return;
                    if (best_cost > *cost || (found && *cost == best_cost && sequence.before(node, best_node))) {
                        best_cost = *cost;
                        best_node = node;
                        found = true;
                    }
                };
                // Below: never sharing area with the box.
                by_top.walk_down(m.y2, [&](const CandidatesByTop::Entry& e) {
                    if (cost_before.apart() + cost_before.vertical_below(e.first) > best_cost) return false;
                    consider(e.second);
                    return true;
                });
                // Above: sharing area is possible until no candidate this
                // high can reach down past the box's top edge.
                const double top = m.y1;
                by_top.walk_up(m.y2, [&](const CandidatesByTop::Entry& e) {
                    const float vertical = cost_before.vertical_above(e.first);
                    const bool apart = (static_cast<double>(e.first) + by_top.tallest) * (1.0 + 1e-9) <= top;
                    if ((apart ? cost_before.apart() + vertical : vertical) > best_cost) return false;
                    consider(e.second);
                    return true;
                });
            } else {
                sequence.for_each([&](std::uint32_t node) {
                    const Element& c = *node_element[node];
                    if (label_rank(c.label) < rank) return;
                    const std::optional<float> cost = cost_before(c, best_cost);
                    // Strictly lower only: the earliest of equal costs wins, NaN never.
                    if (cost && best_cost > *cost) {
                        best_cost = *cost;
                        best_node = node;
                        found = true;
                    }
                });
            }
            const auto node = static_cast<std::uint32_t>(node_id.size());
            node_id.push_back(m.id);
            node_element.push_back(stands_for(m.id));
            if (found) {
                emit(kInserted, m.id, label_name(m.label), sequence.position(best_node), node_id[best_node]);
                sequence.insert_before(node, best_node);
            } else {
                emit(kAppended, m.id, label_name(m.label));
                sequence.append(node);
            }
            if (indexed && label_rank(node_element[node]->label) >= rank) by_top.add(*node_element[node], node);
        }
    }
    std::vector<std::uint64_t> result;
    result.reserve(node_id.size());
    sequence.for_each([&](std::uint32_t node) { result.push_back(node_id[node]); });
    return result;
}

}  // namespace quorlex::reference
