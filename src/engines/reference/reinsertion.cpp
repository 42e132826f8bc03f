// Re-insertion of the masked elements: the ordered list, the search for the
// cheapest place of each masked element (by scanning every candidate, or by
// walking the candidates outwards by top edge) and the placing itself.
#include "engines/reference/reinsertion.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>

#include "engines/reference/candidates_by_top.hpp"
#include "engines/reference/insertion_cost.hpp"
#include "engines/reference/log_records.hpp"
#include "engines/reference/placed_sequence.hpp"

namespace quorlex::reference::detail {
namespace {

// When every coordinate is finite and in [0, 2^40], a bounded masked
// element's cost is a sum of non-negative terms and at least its vertical
// term (plus the separation term for a candidate that cannot share area
// with it). Candidates are then walked outwards from the masked box's
// bottom edge in order of top edge, and each direction stops at the first
// candidate whose bound exceeds the best cost: the bound only grows further
// out. Other elements scan every candidate.
bool walkable_by_top(std::span<const Element> page) noexcept {
    return std::all_of(page.begin(), page.end(), [](const Element& e) {
        const auto inside = [](float v) { return v >= 0.0f && v <= InsertionCost::kIndexedLimit; };
        return inside(e.x1) && inside(e.y1) && inside(e.x2) && inside(e.y2);
    });
}

// The cheapest place found so far: before `node`, at `cost`.
struct Best {
    float cost = std::numeric_limits<float>::infinity();
    std::uint32_t node = 0;
    bool found = false;
};

// The ordered list while the masked elements go in: its nodes, the id and
// element each stands for, and the current group's candidates by top edge.
class Reinsertion {
public:
    Reinsertion(std::vector<std::uint64_t> order, const ElementsById& elements, std::size_t capacity)
        : elements_(elements), node_id_(std::move(order)), sequence_(node_id_.size()) {
        node_element_.reserve(capacity);
        node_id_.reserve(capacity);
        for (const std::uint64_t id : node_id_) node_element_.push_back(elements_.stands_for(id));
    }

    // Places every element of one rank's group, in the group's order.
    void insert_group(const std::vector<Element>& group, bool walkable) {
        const int rank = label_rank(group.front().label);
        const bool indexed = walkable && rank > 0;
        if (indexed) index_candidates(rank);
        for (const Element& m : group) {
            const InsertionCost cost_before(m);
            const Best best =
                indexed && cost_before.bounded() ? walk_by_top(m, cost_before) : scan_all(cost_before, rank);
            place(m, best, indexed, rank);
        }
    }

    // The ids in their final order.
    std::vector<std::uint64_t> ids() const {
        std::vector<std::uint64_t> result;
        result.reserve(node_id_.size());
        sequence_.for_each([&](std::uint32_t node) { result.push_back(node_id_[node]); });
        return result;
    }

private:
    // Fills the index by top edge with the nodes of rank `rank` or lower.
    void index_candidates(int rank) {
        by_top_.reset();
        sequence_.for_each([&](std::uint32_t node) {
            if (label_rank(node_element_[node]->label) >= rank) by_top_.add_initial(*node_element_[node], node);
        });
        by_top_.seal();
    }

    // Every candidate of rank `rank` or lower in list order; the earliest of
    // equal costs wins.
    Best scan_all(const InsertionCost& cost_before, int rank) const {
        Best best;
        sequence_.for_each([&](std::uint32_t node) {
            const Element& c = *node_element_[node];
            if (label_rank(c.label) < rank) return;
            const std::optional<float> cost = cost_before(c, best.cost);
            // Strictly lower only: the earliest of equal costs wins, NaN never.
            if (cost && best.cost > *cost) best = Best{*cost, node, true};
        });
        return best;
    }

    // The indexed candidates outwards from the masked box's bottom edge,
    // each direction until its lower bound exceeds the best cost.
    Best walk_by_top(const Element& m, const InsertionCost& cost_before) const {
        Best best;
        // Lowest cost, then earliest in the list.
        const auto consider = [&](std::uint32_t node) {
            const std::optional<float> cost = cost_before(*node_element_[node], best.cost);
            if (!cost) return;
            if (best.cost > *cost || (best.found && *cost == best.cost && sequence_.before(node, best.node))) {
                best = Best{*cost, node, true};
            }
        };
        // Below: never sharing area with the box.
        by_top_.walk_down(m.y2, [&](const CandidatesByTop::Entry& e) {
            if (cost_before.apart() + cost_before.vertical_below(e.first) > best.cost) return false;
            consider(e.second);
            return true;
        });
        // Above: sharing area is possible until no candidate this high can
        // reach down past the box's top edge.
        const double top = m.y1;
        by_top_.walk_up(m.y2, [&](const CandidatesByTop::Entry& e) {
            const float vertical = cost_before.vertical_above(e.first);
            const bool apart = (static_cast<double>(e.first) + by_top_.tallest) * (1.0 + 1e-9) <= top;
            if ((apart ? cost_before.apart() + vertical : vertical) > best.cost) return false;
            consider(e.second);
            return true;
        });
        return best;
    }

    // Adds `m` to the list before the best candidate, or at the end, logs
    // where it went, and makes it a candidate for the rest of its group.
    void place(const Element& m, const Best& best, bool indexed, int rank) {
        const auto node = static_cast<std::uint32_t>(node_id_.size());
        node_id_.push_back(m.id);
        node_element_.push_back(elements_.stands_for(m.id));
        if (best.found) {
            emit(kInserted, m.id, label_name(m.label), sequence_.position(best.node), node_id_[best.node]);
            sequence_.insert_before(node, best.node);
        } else {
            emit(kAppended, m.id, label_name(m.label));
            sequence_.append(node);
        }
        if (indexed && label_rank(node_element_[node]->label) >= rank) by_top_.add(*node_element_[node], node);
    }

    const ElementsById& elements_;
    std::vector<const Element*> node_element_;
    std::vector<std::uint64_t> node_id_;
    PlacedSequence sequence_;
    CandidatesByTop by_top_;
};

}  // namespace

std::vector<std::uint64_t> reinsert(std::vector<std::uint64_t> order, const RankGroups& groups,
                                    const ElementsById& elements, std::span<const Element> page) {
    const bool walkable = walkable_by_top(page);
    Reinsertion list(std::move(order), elements, page.size());
    for (const auto& group : groups) {
        if (!group.empty()) list.insert_group(group, walkable);
    }
    return list.ids();
}

}  // namespace quorlex::reference::detail
