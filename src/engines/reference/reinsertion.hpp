// Re-insertion of the masked elements: the ordered list they are put
// into, the candidates by top edge, and the cost of placing one masked
// element directly before an ordered one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "engines/records.hpp"
#include "engines/reference/numeric.hpp"

namespace quorlex::reference::detail {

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
