// The recursive XY-cut of the reference engine. All geometry is 32-bit
// float arithmetic in the order written here; the build disables
// contraction into fused multiply-adds, so every intermediate is rounded to
// float.
#include "engines/reference/xy_cut.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "engines/float_order.hpp"
#include "engines/reference/histogram.hpp"
#include "engines/reference/log_records.hpp"
#include "engines/reference/numeric.hpp"

namespace quorlex::reference {
namespace {

using namespace detail;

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

}  // namespace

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

}  // namespace quorlex::reference
