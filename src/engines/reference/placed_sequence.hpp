// The ordered list that masked elements are re-inserted into.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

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

}  // namespace quorlex::reference::detail
