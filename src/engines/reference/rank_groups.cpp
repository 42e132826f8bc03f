// Grouping of the masked elements by the precedence of their labels.
#include "engines/reference/rank_groups.hpp"

#include "engines/reference/xy_cut.hpp"

namespace quorlex::reference::detail {

RankGroups group_by_rank(std::span<const Element> masked, float same_row_tolerance) {
    RankGroups groups;
    for (const Element& e : masked) groups[static_cast<std::size_t>(label_rank(e.label))].push_back(e);
    for (auto& group : groups) {
        if (group.size() >= 2) sort_by_position(group, same_row_tolerance);
    }
    return groups;
}

}  // namespace quorlex::reference::detail
