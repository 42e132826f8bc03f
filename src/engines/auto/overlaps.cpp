#include "engines/auto/overlaps.hpp"

#include <algorithm>
#include <bit>

#include "engines/auto/geometry.hpp"
#include "engines/auto/sort.hpp"

namespace quorlex::auto_::detail {
namespace {

// Calls f(node) for the nodes of a tree of `leaves` leaves (node 1 the
// root, leaf k node leaves + k) that make up the leaves [a, b).
template <class F>
void each_cover(std::size_t leaves, std::size_t a, std::size_t b, F f) {
    for (std::size_t l = a + leaves, r = b + leaves; l < r; l >>= 1, r >>= 1) {
        if (l & 1) f(l++);
        if (r & 1) f(--r);
    }
}

// Calls f(node) for leaf a and every node above it.
template <class F>
void each_above(std::size_t leaves, std::size_t a, F f) {
    for (std::size_t v = a + leaves; v >= 1; v >>= 1) f(v);
}

// The first position of the list [begin, end), sorted by `key`, whose key
// is not below `v`, as std::lower_bound finds it, by halving without a
// branch on the comparison: the lists are many and short-lived in the
// walks, and the outcome of each halving cannot be guessed.
template <class T, class V, class Key>
const T* first_from(const T* begin, const T* end, V v, Key key) {
    std::size_t n = static_cast<std::size_t>(end - begin);
    if (n == 0) return begin;
    while (n > 1) {
        const std::size_t half = n / 2;
        begin = key(begin[half]) < v ? begin + half : begin;
        n -= half;
    }
    return begin + (key(*begin) < v ? 1 : 0);
}

}  // namespace

XOverlaps::XOverlaps(const Boxes& b)
    : XOverlaps(b, sorted_by(b.size(), [&](std::size_t i) { return b[i].y1; }, b.get_allocator())) {}

XOverlaps::XOverlaps(const Boxes& b, const Index& by_top)
    : width_(b.size(), b.get_allocator()), x1_(b.size(), b.get_allocator()), x2_(b.size(), b.get_allocator()),
      by_top_(b.get_allocator()), tops_(b.get_allocator()), first_(b.size(), 0, b.get_allocator()),
      last_(b.size(), 0, b.get_allocator()), cover_start_(b.get_allocator()), start_start_(b.get_allocator()),
      cover_(b.get_allocator()), start_(b.get_allocator()), cover_widest_(b.get_allocator()),
      start_widest_(b.get_allocator()), right_from_(b.size(), b.get_allocator()) {
    const Memory mem = b.get_allocator();
    const std::size_t m = b.size();
    for (std::size_t i = 0; i < m; ++i) {
        width_[i] = width(b[i]);
        x1_[i] = b[i].x1;
        x2_[i] = b[i].x2;
    }
    // every edge by value, edge 2i box i's left one and 2i + 1 its right
    // one, taken a value at a time: the boxes starting left of a right
    // edge are those from position right_from on in the order by left
    // edge, and the stretch at an edge of a box of positive width is the
    // number of such edges of lower value
    // (the edges side by side, read without a branch on which edge)
    Buffer<double> edge_at(2 * m, mem);
    for (std::size_t i = 0; i < m; ++i) {
        edge_at[2 * i] = b[i].x1;
        edge_at[2 * i + 1] = b[i].x2;
    }
    auto edge = [&](std::size_t k) { return edge_at[k]; };
    const Index edges = sorted_by(2 * m, edge, mem);
    std::size_t lefts_below = 0, stretch = 0;
    for (std::size_t p = 0; p < 2 * m;) {
        const double value = edge(edges[p]);
        std::size_t lefts = 0;
        bool positive = false;
        for (; p < 2 * m && edge(edges[p]) == value; ++p) {
            const std::size_t k = edges[p], i = k / 2;
            if (k % 2 == 0) ++lefts;
            else right_from_[i] = lefts_below;
            if (width_[i] > 0) {
                (k % 2 == 0 ? first_ : last_)[i] = stretch;
                positive = true;
            }
        }
        lefts_below += lefts;
        stretch += positive ? 1 : 0;
    }
    const std::size_t stretches = stretch == 0 ? 0 : stretch - 1;
    leaves_ = 1;
    while (leaves_ < std::max<std::size_t>(stretches, 1)) leaves_ <<= 1;
    // the boxes by top edge; as few as a walk looks at one by one need no
    // lists
    by_top_.reserve(m);
    tops_.reserve(m);
    for (std::size_t i : by_top) {
        if (!(width_[i] > 0)) continue;
        by_top_.push_back(Entry{b[i].x1, b[i].x2, i});
        tops_.push_back(b[i].y1);
    }
    if (!has_lists()) return;
    // the boxes dealt out to the lists of their nodes by top edge (counted
    // first, so that each list is a stretch of one buffer; the nodes making
    // up each box's run are kept from the count, in the order by top edge,
    // to be read back in turn when dealing)
    const std::size_t nodes = 2 * leaves_;
    cover_start_.assign(nodes + 1, 0);
    Index run_nodes(mem), run_end(by_top_.size(), mem);
    run_nodes.reserve(4 * by_top_.size());
    for (std::size_t r = 0; r < by_top_.size(); ++r) {
        each_cover(leaves_, first_[by_top_[r].box], last_[by_top_[r].box], [&](std::size_t v) {
            ++cover_start_[v + 1];
            run_nodes.push_back(v);
        });
        run_end[r] = run_nodes.size();
    }
    for (std::size_t v = 0; v < nodes; ++v) cover_start_[v + 1] += cover_start_[v];
    // every box of positive width is in one list of the boxes starting
    // within a node a level, and the lists of a level, in the order of
    // their nodes, follow those of the level above: where the list of a
    // node begins is the number of boxes in the levels above and of those
    // starting left of the node's leaves, counted once for all nodes
    Index starting(leaves_ + 1, 0, mem);
    for (std::size_t i = 0; i < m; ++i)
        if (width_[i] > 0) ++starting[first_[i] + 1];
    for (std::size_t a = 0; a < leaves_; ++a) starting[a + 1] += starting[a];
    const std::size_t positive = starting[leaves_];
    const auto depth = static_cast<std::size_t>(std::countr_zero(leaves_));
    start_start_.resize(nodes + 1);
    start_start_[0] = 0;
    for (std::size_t level = 0; level <= depth; ++level) {
        const std::size_t first_node = std::size_t{1} << level;
        for (std::size_t v = first_node; v < 2 * first_node; ++v)
            start_start_[v] = level * positive + starting[(v - first_node) << (depth - level)];
    }
    start_start_[nodes] = (depth + 1) * positive;
    cover_.resize(cover_start_[nodes]);
    start_.resize(start_start_[nodes]);
    cover_widest_.assign(nodes, 0.0);
    start_widest_.assign(nodes, 0.0);
    Index cover_at(cover_start_.begin(), cover_start_.end() - 1, mem);
    Index start_at(start_start_.begin(), start_start_.end() - 1, mem);
    for (std::size_t r = 0, q = 0; r < by_top_.size(); ++r) {
        const std::size_t i = by_top_[r].box;
        for (; q < run_end[r]; ++q) {
            const std::size_t v = run_nodes[q];
            cover_[cover_at[v]++] = r;
            cover_widest_[v] = std::max(cover_widest_[v], width_[i]);
        }
        each_above(leaves_, first_[i], [&](std::size_t v) { start_[start_at[v]++] = r; });
        start_widest_[leaves_ + first_[i]] = std::max(start_widest_[leaves_ + first_[i]], width_[i]);
    }
    // the widest box starting within a node is the wider of its children's
    for (std::size_t v = leaves_; v-- > 1;) start_widest_[v] = std::max(start_widest_[2 * v], start_widest_[2 * v + 1]);
}

double XOverlaps::widest(std::size_t i) const {
    if (!(width_[i] > 0)) return 0.0;
    double out = 0;
    if (!has_lists()) {
        // box i and the boxes overlapping it, one by one
        const double x1 = x1_[i], x2 = x2_[i];
        for (const Entry& e : by_top_)
            if (e.x1 < x2 && x1 < e.x2) out = std::max(out, e.x2 - e.x1);
        return out;
    }
    each_above(leaves_, first_[i], [&](std::size_t v) { out = std::max(out, cover_widest_[v]); });
    each_cover(leaves_, first_[i] + 1, last_[i], [&](std::size_t v) { out = std::max(out, start_widest_[v]); });
    return out;
}

std::size_t XOverlaps::rank_from(double from) const {
    const double* begin = tops_.data();
    return static_cast<std::size_t>(first_from(begin, begin + tops_.size(), from, [](double top) { return top; }) - begin);
}

std::size_t XOverlaps::lists_of(std::size_t i, std::size_t r, Cursor* heads) const {
    if (!(width_[i] > 0)) return 0;
    std::size_t n = 0;
    auto add = [&](const Index& list, const Index& starts, std::size_t v) {
        const std::size_t* begin = list.data() + starts[v];
        const std::size_t* end = list.data() + starts[v + 1];
        begin = first_from(begin, end, r, [](std::size_t k) { return k; });
        if (begin != end) heads[n++] = Cursor{begin, end};
    };
    // the boxes covering box i's first stretch, then those starting within
    // box i after it
    each_above(leaves_, first_[i], [&](std::size_t v) { add(cover_, cover_start_, v); });
    each_cover(leaves_, first_[i] + 1, last_[i], [&](std::size_t v) { add(start_, start_start_, v); });
    return n;
}

}  // namespace quorlex::auto_::detail
