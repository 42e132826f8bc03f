// Masking: titles and figures by label, and wide boxes that overlap two or
// more others, found with an index of the boxes by top edge.
#include "engines/reference/masking.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

#include "engines/reference/median_width.hpp"

namespace quorlex::reference::detail {
namespace {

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

MaskedSplit mask_elements(std::span<const Element> elements) {
    // Boxes wider than this may lie across others.
    const float spanning_threshold = median_width(elements) * 1.3f;
    std::optional<OverlapIndex> overlaps;
    MaskedSplit split;
    split.regular.reserve(elements.size());
    for (const Element& e : elements) {
        bool masks = masked_by_label(e.label);
        if (!masks && e.x2 - e.x1 > spanning_threshold) {
            if (!overlaps) overlaps.emplace(elements);
            masks = overlaps->overlaps_two_others(e);
        }
        (masks ? split.masked : split.regular).push_back(e);
    }
    return split;
}

}  // namespace quorlex::reference::detail
