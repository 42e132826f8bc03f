// The re-insertion candidates of one group, by top edge.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

#include "engines/records.hpp"

namespace quorlex::reference::detail {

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

}  // namespace quorlex::reference::detail
