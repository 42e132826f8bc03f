#include "engines/auto/skew.hpp"

#include <algorithm>
#include <cmath>

#include "engines/auto/beside.hpp"
#include "engines/auto/geometry.hpp"
#include "engines/auto/sort.hpp"

namespace quorlex::auto_::detail {
namespace {

// A drift of edges or centres that line up on an upright page, weighing
// as much as the distance it is measured over.
struct Drift {
    double value;
    double weight;
};
using Drifts = Buffer<Drift>;

// The value at which the running sum of weights, taken in order of value
// (ties in the order given), reaches half their total summed in the order
// given. Weights are positive.
//
// Taken in order of value, the negative values come first, then the zeros
// in the order given, then the positive values. An upright page has mostly
// zero drifts, and their sum reaches half the total before the positive
// values are needed: only the values below zero are sorted then.
double weighted_median(const Drifts& drifts) {
    double total = 0;
    for (const Drift& d : drifts) total += d.weight;
    const double half = 0.5 * total;
    const Memory mem = drifts.get_allocator();
    Drifts below(mem), above(mem);
    std::size_t negative = 0, positive = 0;
    for (const Drift& d : drifts) {
        negative += d.value < 0 ? 1 : 0;
        positive += d.value > 0 ? 1 : 0;
    }
    below.reserve(negative);
    above.reserve(positive);
    for (const Drift& d : drifts) {
        if (d.value < 0) below.push_back(d);
        else if (d.value > 0) above.push_back(d);
    }
    // positions by value, ties in the order given (no zeros among them)
    auto by_value = [&](const Drifts& d) { return sorted_by(d.size(), [&](std::size_t k) { return d[k].value; }, mem); };
    double running = 0;
    const Index below_order = by_value(below);
    for (std::size_t k : below_order)
        if ((running += below[k].weight) >= half) return below[k].value;
    double last = below.empty() ? 0.0 : below[below_order.back()].value;
    for (const Drift& d : drifts) {
        if (d.value != 0) continue;
        if ((running += d.weight) >= half) return d.value;
        last = d.value;
    }
    const Index above_order = by_value(above);
    for (std::size_t k : above_order)
        if ((running += above[k].weight) >= half) return above[k].value;
    // rounding left the running sum short of half the total: the largest
    return above.empty() ? last : above[above_order.back()].value;
}

// Whether the middle one of three points lies on the line through the
// outer two within `tolerance`: the edge (or centres) of a run of three
// boxes is straight. Points are (along, across); `along` grows.
bool straight(double a1, double c1, double a2, double c2, double a3, double c3, double tolerance) {
    const double off = c2 - (c1 + (c3 - c1) * ((a2 - a1) / (a3 - a1)));
    return std::fabs(off) <= tolerance;
}

// Boxes stacked in one column: the drift of the left edges between each
// box and the nearest box below it sharing most of its width, then that of
// the right edges, into `drifts`; those where the edge is straight also
// into `straight_drifts`: both edges of the pair drift alike, or the pair
// is one of a run of three such boxes whose edges lie on one line, within
// `skew_straight` of the shortest height (docs/auto.md, step 3). The same walk over the neighbours finds each box's gap below, into
// `gap_below`. The boxes flagged in `skip` (none where it is empty) are
// passed over.
void column_drifts(const Boxes& b, const XOverlaps& xs, const Settings& s, const Flags& skip, Drifts& drifts,
                   Drifts& straight_drifts, Buffer<double>& gap_below) {
    const std::size_t m = b.size();
    const Memory mem = b.get_allocator();
    Index below(m, m, mem);
    Buffer<double> distance(m, kInf, mem);
    gap_below.resize(m);
    auto skipped = [&](std::size_t i) { return !skip.empty() && skip[i] != 0; };
    for (std::size_t i = 0; i < m; ++i) {
        if (skipped(i)) {
            gap_below[i] = kInf;
            continue;
        }
        double best = kInf;
        std::size_t nearest = 0;
        double gap = kInf;
        const Box& bi = b[i];
        const double middle = (bi.y1 + bi.y2) / 2;
        // a box below starts low enough on this box, and its centre lies lower
        const double low_enough = bi.y2 - s.skew_below * height(bi);
        const double centre = yc(bi), wi = width(bi);
        // the boxes below by top edge: the first one starting below the
        // middle gives the gap, as the gap only grows with the top; no box
        // whose top lies further below the centre than the nearest centre
        // found can have a nearer centre
        xs.each_below(i, std::min(middle, low_enough), [&](std::size_t j) {
            if (skipped(j)) return false;
            const Box& bj = b[j];
            if (gap == kInf && bj.y1 - middle > 0) gap = std::max(bj.y1 - bi.y2, 0.0);
            if (bj.y1 - centre > best) return gap < kInf;
            if (!(bj.y1 >= low_enough)) return false;
            const double dy = yc(bj) - centre;
            if (dy > 0 && (dy < best || (dy == best && j < nearest)) &&
                shared(bi.x1, bi.x2, bj.x1, bj.x2) > s.skew_width_share * std::max(wi, width(bj))) {
                best = dy;
                nearest = j;
            }
            return false;
        });
        gap_below[i] = gap;
        if (best < kInf) {
            below[i] = nearest;
            distance[i] = best;
        }
    }
    // the pairs (box, box below) whose left (right) edges are straight
    Flags left(m, 0, mem), right(m, 0, mem);
    for (std::size_t i = 0; i < m; ++i) {
        const std::size_t j = below[i];
        if (j == m) continue;
        // a pair alone: both edges drift alike (the boxes are as wide)
        if (std::fabs((b[j].x1 - b[i].x1) - (b[j].x2 - b[i].x2)) <=
            s.skew_straight * std::min(height(b[i]), height(b[j])))
            left[i] = right[i] = 1;
        if (below[j] == m) continue;
        const std::size_t k = below[j];
        const double tolerance = s.skew_straight * std::min({height(b[i]), height(b[j]), height(b[k])});
        if (straight(yc(b[i]), b[i].x1, yc(b[j]), b[j].x1, yc(b[k]), b[k].x1, tolerance)) left[i] = left[j] = 1;
        if (straight(yc(b[i]), b[i].x2, yc(b[j]), b[j].x2, yc(b[k]), b[k].x2, tolerance)) right[i] = right[j] = 1;
    }
    for (int edge = 0; edge < 2; ++edge) {
        const Flags& kept = edge == 0 ? left : right;
        for (std::size_t i = 0; i < m; ++i) {
            if (below[i] == m) continue;
            const Box &upper = b[i], &lower = b[below[i]];
            const Drift d{((edge == 0 ? lower.x1 - upper.x1 : lower.x2 - upper.x2)) / distance[i], distance[i]};
            drifts.push_back(d);
            if (kept[i]) straight_drifts.push_back(d);
        }
    }
}

// Cells of one row: the drift of the centres per unit of width between
// each box and the nearest box to its right sharing some of its height,
// when the two sit in one row, negated (a skew turns rows the other way
// from columns), into `drifts`; those where the row is straight also into
// `straight_drifts`: tops and bottoms of the pair drift alike, or the pair
// is one of a run of three such cells whose centres lie on one line,
// within `skew_straight` of the shortest height (docs/auto.md, step 3);
// that nearest box of each into `right_of`. The boxes flagged in `skip`
// (none where it is empty) are passed over.
void row_drifts(const Boxes& b, const XOverlaps& xs, const Index& by_left, double page_height,
                const Settings& s, const Flags& skip, Drifts& drifts, Drifts& straight_drifts, Index& right_of) {
    const std::size_t m = b.size();
    const Memory mem = b.get_allocator();
    right_of.assign(m, m);
    Flags in_row(m, 0, mem), kept(m, 0, mem);
    const Beside beside(b, by_left, skip);
    for (std::size_t i = 0; i < m; ++i) {
        if (!skip.empty() && skip[i] != 0) continue;
        const std::size_t p = beside.first_from(xs.right_from(i), i);
        if (p == kNone) continue;
        const std::size_t j = by_left[p];
        right_of[i] = j;
        const double across = xc(b[j]) - xc(b[i]);
        const double hi = height(b[i]), hj = height(b[j]);
        in_row[i] = across > 0 &&
                    std::fabs(yc(b[i]) - yc(b[j])) <=
                        std::min(s.skew_row_height * std::min(hi, hj), s.row_window * page_height) &&
                    std::fabs(hi - hj) <= s.skew_row_heights * std::max(hi, hj);
    }
    for (std::size_t i = 0; i < m; ++i) {
        if (!in_row[i]) continue;
        const std::size_t j = right_of[i];
        // a pair alone: tops and bottoms drift alike (the cells are as tall)
        if (std::fabs((b[j].y1 - b[i].y1) - (b[j].y2 - b[i].y2)) <= s.skew_straight * std::min(height(b[i]), height(b[j])))
            kept[i] = 1;
        if (!in_row[j]) continue;
        const std::size_t k = right_of[j];
        const double tolerance = s.skew_straight * std::min({height(b[i]), height(b[j]), height(b[k])});
        if (straight(xc(b[i]), yc(b[i]), xc(b[j]), yc(b[j]), xc(b[k]), yc(b[k]), tolerance)) kept[i] = kept[j] = 1;
    }
    for (std::size_t i = 0; i < m; ++i) {
        if (!in_row[i]) continue;
        const std::size_t j = right_of[i];
        const Drift d{-(yc(b[j]) - yc(b[i])) / (xc(b[j]) - xc(b[i])), xc(b[j]) - xc(b[i])};
        drifts.push_back(d);
        if (kept[i]) straight_drifts.push_back(d);
    }
}

}  // namespace

Skew skew(const Boxes& b, const XOverlaps& xs, const Index& by_left, double page_height, const Settings& s,
          const Flags& skip) {
    const Memory mem = b.get_allocator();
    Skew out{0, Nearest{Index(mem), Buffer<double>(mem)}};
    const std::size_t m = b.size();
    const auto counted = m - static_cast<std::size_t>(std::count_if(skip.begin(), skip.end(), [](std::uint8_t f) { return f != 0; }));
    if (counted < 3) return out;
    Drifts drifts(mem), straight_drifts(mem);
    drifts.reserve(3 * m);
    straight_drifts.reserve(3 * m);
    column_drifts(b, xs, s, skip, drifts, straight_drifts, out.nearest.gap_below);
    row_drifts(b, xs, by_left, page_height, s, skip, drifts, straight_drifts, out.nearest.right_of);
    if (!skip.empty()) out.nearest = Nearest{Index(mem), Buffer<double>(mem)};
    if (drifts.size() < 2 || straight_drifts.empty()) return out;
    const double slope = weighted_median(drifts);
    // the straight edges say whether the page is turned, and which way:
    // edges ragged by design alone never turn it (docs/auto.md, step 3)
    const double straight_slope = weighted_median(straight_drifts);
    if (straight_slope == 0 || (straight_slope > 0) != (slope > 0)) return out;
    if (std::fabs(slope) > s.min_skew && !(std::fabs(slope) > s.max_skew)) out.slope = slope;
    return out;
}

Boxes deskewed(const Boxes& b, double slope) {
    const std::size_t m = b.size();
    double cx = 0, cy = 0;
    for (const Box& x : b) {
        cx += xc(x);
        cy += yc(x);
    }
    cx /= static_cast<double>(m);
    cy /= static_cast<double>(m);
    Boxes out(b.get_allocator());
    out.reserve(m);
    for (std::size_t i = 0; i < m; ++i) {
        const double sx = -slope * (yc(b[i]) - cy);
        const double sy = slope * (xc(b[i]) - cx);
        out.push_back({b[i].x1 + sx, b[i].y1 + sy, b[i].x2 + sx, b[i].y2 + sy});
    }
    return out;
}

}  // namespace quorlex::auto_::detail
