// The reference engine's whole page: titles, figures and boxes spanning
// others masked, the rest ordered by the XY-cut, and each masked element
// put back before the ordered element of least insertion cost.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "engines/reference/log_records.hpp"
#include "engines/reference/median_width.hpp"
#include "engines/reference/reinsertion.hpp"
#include "engines/reference/xy_cut.hpp"

namespace quorlex::reference {
namespace {

using namespace detail;

// ---------------------------------------------------------------------------
// Masking.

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

}  // namespace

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

