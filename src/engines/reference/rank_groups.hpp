// The masked elements in groups of equal precedence, re-inserted one group
// after the other.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "engines/records.hpp"

namespace quorlex::reference::detail {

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

inline constexpr std::size_t kRankCount = 4;

// One group per rank, highest precedence first.
using RankGroups = std::array<std::vector<Element>, kRankCount>;

// The masked elements by rank, each group in row-band order.
RankGroups group_by_rank(std::span<const Element> masked, float same_row_tolerance);

}  // namespace quorlex::reference::detail
