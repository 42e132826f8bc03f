// The cost of placing one masked element directly before an ordered one.
#pragma once

#include <optional>

#include "engines/records.hpp"
#include "engines/reference/numeric.hpp"

namespace quorlex::reference::detail {

// The weight of each of the four cost terms.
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

}  // namespace quorlex::reference::detail
