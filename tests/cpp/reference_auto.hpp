// The automatic ordering as it was first written, with byte matrices and
// a scan of the boxes between each pair, kept for the tests: the faster
// ordering must give the same order on every page.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <queue>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "engines/auto/order.hpp"

namespace quorlex::testing::reference_auto {

using auto_::Box;
using auto_::Settings;
namespace detail {

constexpr double kInf = std::numeric_limits<double>::infinity();
using Boxes = std::vector<Box>;
using Index = std::vector<std::size_t>;

// A square matrix of flags stored as one byte each.
class Flags {
public:
    explicit Flags(std::size_t n) : n_(n), bits_(n * n, 0) {}
    bool get(std::size_t i, std::size_t j) const { return bits_[i * n_ + j] != 0; }
    void set(std::size_t i, std::size_t j, bool v) { bits_[i * n_ + j] = v ? 1 : 0; }
    const std::uint8_t* row(std::size_t i) const { return bits_.data() + i * n_; }

private:
    std::size_t n_;
    std::vector<std::uint8_t> bits_;
};

inline double width(const Box& b) { return b.x2 - b.x1; }
inline double height(const Box& b) { return b.y2 - b.y1; }
inline double xc(const Box& b) { return (b.x1 + b.x2) / 2; }
inline double yc(const Box& b) { return (b.y1 + b.y2) / 2; }
// Length of the shared stretch of two intervals (negative when apart).
inline double shared(double a1, double a2, double b1, double b2) { return std::min(a2, b2) - std::max(a1, b1); }

// Median of the values (mean of the middle two for an even count).
inline double median(std::vector<double> v) {
    if (v.empty()) return 0.0;  // an empty band (settings that read every band as rows)
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    if (n % 2 == 1) return v[n / 2];
    return (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Positions sorted by `key`, ties in input order.
template <class Key>
inline Index sorted_by(std::size_t n, Key key) {
    Index o(n);
    std::iota(o.begin(), o.end(), std::size_t{0});
    std::stable_sort(o.begin(), o.end(), [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
    return o;
}

// For each box, the other boxes whose x-extent strictly overlaps its own
// (in no particular order), stored as one flat list with an offset per box.
class XNeighbours {
public:
    explicit XNeighbours(const Boxes& b) : start_(b.size() + 1, 0) {
        const std::size_t m = b.size();
        const Index o = sorted_by(m, [&](std::size_t i) { return b[i].x1; });
        std::vector<std::pair<std::size_t, std::size_t>> pairs;
        for (std::size_t p = 0; p < m; ++p) {
            const std::size_t i = o[p];
            // boxes starting at or after this one overlap it only if they start before it ends
            for (std::size_t q = p + 1; q < m && b[o[q]].x1 < b[i].x2; ++q) {
                const std::size_t j = o[q];
                if (shared(b[i].x1, b[i].x2, b[j].x1, b[j].x2) > 0) pairs.emplace_back(i, j);
            }
        }
        for (const auto& [i, j] : pairs) {
            ++start_[i + 1];
            ++start_[j + 1];
        }
        for (std::size_t i = 0; i < m; ++i) start_[i + 1] += start_[i];
        items_.resize(start_[m]);
        std::vector<std::size_t> fill(start_.begin(), start_.end() - 1);
        for (const auto& [i, j] : pairs) {
            items_[fill[i]++] = j;
            items_[fill[j]++] = i;
        }
    }
    std::span<const std::size_t> operator[](std::size_t i) const {
        return {items_.data() + start_[i], start_[i + 1] - start_[i]};
    }

private:
    std::vector<std::size_t> start_;
    std::vector<std::size_t> items_;
};

// Turns skewed boxes upright by the weighted median drift of the edges of
// stacked boxes and of the centres of cells in one row.
inline Boxes deskewed(const Boxes& b, double page_height, const Settings& s) {
    const std::size_t m = b.size();
    if (m < 3) return b;
    const XNeighbours xs(b);
    std::vector<double> values, weights;
    // three points on one line within a tolerance: (along, across) each
    auto straight = [](double a1, double c1, double a2, double c2, double a3, double c3, double tolerance) {
        return std::fabs(c2 - (c1 + (c3 - c1) * ((a2 - a1) / (a3 - a1)))) <= tolerance;
    };
    Index below(m, m);
    std::vector<double> distance(m, kInf);
    for (std::size_t i = 0; i < m; ++i) {
        double best = kInf;
        std::size_t nearest = 0;
        for (std::size_t j : xs[i]) {
            const bool stacked = shared(b[i].x1, b[i].x2, b[j].x1, b[j].x2) > 0.8 * std::max(width(b[i]), width(b[j]));
            const double dy = yc(b[j]) - yc(b[i]);
            if (stacked && b[j].y1 >= b[i].y2 - 0.5 * height(b[i]) && dy > 0 &&
                (dy < best || (dy == best && j < nearest))) {
                best = dy;
                nearest = j;
            }
        }
        if (best < kInf) {
            below[i] = nearest;
            distance[i] = best;
        }
    }
    // an edge counts where it is straight: a pair of as wide boxes, or a
    // run of three whose edge lies on one line
    std::vector<bool> left(m, false), right(m, false);
    for (std::size_t i = 0; i < m; ++i) {
        const std::size_t j = below[i];
        if (j == m) continue;
        if (std::fabs((b[j].x1 - b[i].x1) - (b[j].x2 - b[i].x2)) <=
            s.skew_straight * std::min(height(b[i]), height(b[j])))
            left[i] = right[i] = true;
        const std::size_t k = below[j];
        if (k == m) continue;
        const double tol = s.skew_straight * std::min({height(b[i]), height(b[j]), height(b[k])});
        if (straight(yc(b[i]), b[i].x1, yc(b[j]), b[j].x1, yc(b[k]), b[k].x1, tol)) left[i] = left[j] = true;
        if (straight(yc(b[i]), b[i].x2, yc(b[j]), b[j].x2, yc(b[k]), b[k].x2, tol)) right[i] = right[j] = true;
    }
    // every drift counts for the skew; the straight ones (kept apart too)
    // say whether the page is turned
    std::vector<double> straight_values, straight_weights;
    for (int edge = 0; edge < 2; ++edge)
        for (std::size_t i = 0; i < m; ++i) {
            if (below[i] == m) continue;
            const double v = (edge == 0 ? b[below[i]].x1 - b[i].x1 : b[below[i]].x2 - b[i].x2) / distance[i];
            values.push_back(v);
            weights.push_back(distance[i]);
            if (edge == 0 ? left[i] : right[i]) {
                straight_values.push_back(v);
                straight_weights.push_back(distance[i]);
            }
        }
    Index beside_of(m, m);
    std::vector<bool> in_row(m, false), kept(m, false);
    for (std::size_t i = 0; i < m; ++i) {
        double best = kInf;
        std::size_t beside = 0;
        for (std::size_t j = 0; j < m; ++j) {
            const double gap = b[j].x1 - b[i].x2;
            if (j != i && shared(b[i].y1, b[i].y2, b[j].y1, b[j].y2) > 0 && gap >= 0 && gap < best) {
                best = gap;
                beside = j;
            }
        }
        if (best == kInf) continue;
        beside_of[i] = beside;
        const double across = xc(b[beside]) - xc(b[i]);
        const double hi = height(b[i]), hj = height(b[beside]);
        in_row[i] = across > 0 &&
                    std::fabs(yc(b[i]) - yc(b[beside])) <= std::min(0.5 * std::min(hi, hj), 0.01 * page_height) &&
                    std::fabs(hi - hj) <= 0.25 * std::max(hi, hj);
    }
    // a row counts where it is straight: a pair of as tall cells, or a
    // run of three whose centres lie on one line
    for (std::size_t i = 0; i < m; ++i) {
        if (!in_row[i]) continue;
        const std::size_t j = beside_of[i];
        if (std::fabs((b[j].y1 - b[i].y1) - (b[j].y2 - b[i].y2)) <= s.skew_straight * std::min(height(b[i]), height(b[j])))
            kept[i] = true;
        if (!in_row[j]) continue;
        const std::size_t k = beside_of[j];
        const double tol = s.skew_straight * std::min({height(b[i]), height(b[j]), height(b[k])});
        if (straight(xc(b[i]), yc(b[i]), xc(b[j]), yc(b[j]), xc(b[k]), yc(b[k]), tol)) kept[i] = kept[j] = true;
    }
    for (std::size_t i = 0; i < m; ++i)
        if (in_row[i]) {
            const std::size_t j = beside_of[i];
            values.push_back(-(yc(b[j]) - yc(b[i])) / (xc(b[j]) - xc(b[i])));
            weights.push_back(xc(b[j]) - xc(b[i]));
            if (kept[i]) {
                straight_values.push_back(values.back());
                straight_weights.push_back(weights.back());
            }
        }
    if (values.size() < 2 || straight_values.empty()) return b;
    auto weighted_median = [](const std::vector<double>& vals, const std::vector<double>& ws) {
        Index o(vals.size());
        std::iota(o.begin(), o.end(), std::size_t{0});
        std::stable_sort(o.begin(), o.end(), [&](std::size_t p, std::size_t q) { return vals[p] < vals[q]; });
        double total = 0;  // summed in the order found
        for (double w : ws) total += w;
        double running = 0;
        for (std::size_t k : o) {
            running += ws[k];
            if (running >= 0.5 * total) return vals[k];
        }
        return vals[o.back()];
    };
    const double slope = weighted_median(values, weights);
    // the straight edges must agree that the page is turned, and which way
    const double straight_slope = weighted_median(straight_values, straight_weights);
    if (straight_slope == 0 || (straight_slope > 0) != (slope > 0)) return b;
    if (!(std::fabs(slope) > s.min_skew) || std::fabs(slope) > s.max_skew) return b;
    double cx = 0, cy = 0;
    for (const Box& x : b) {
        cx += xc(x);
        cy += yc(x);
    }
    cx /= static_cast<double>(m);
    cy /= static_cast<double>(m);
    Boxes out(b);
    for (std::size_t i = 0; i < m; ++i) {
        const double sx = -slope * (yc(b[i]) - cy);
        const double sy = slope * (xc(b[i]) - cx);
        out[i] = {b[i].x1 + sx, b[i].y1 + sy, b[i].x2 + sx, b[i].y2 + sy};
    }
    return out;
}

// For each box, the box it stands beside as a side note, or m for none.
inline Index side_notes(const Boxes& b, const Settings& s) {
    const std::size_t m = b.size();
    Index anchor(m, m);
    if (m < 2) return anchor;
    const XNeighbours xs(b);
    double widest = 0;
    for (const Box& x : b) widest = std::max(widest, width(x));
    for (std::size_t a = 0; a < m; ++a) {
        const Box& A = b[a];
        const double wa = width(A);
        if (!(wa > 0 && height(A) > 0)) continue;
        // the box beside a note is 2.5 times as wide as the note and as any
        // box sharing the note's x-range: most boxes fail here at once
        double need = wa;
        for (std::size_t j : xs[a]) need = std::max(need, width(b[j]));
        if (!(widest >= s.note_ratio * need)) continue;
        Index beside_rows;  // every box sharing some of the note's height
        for (std::size_t j = 0; j < m; ++j)
            if (j != a && shared(b[j].y1, b[j].y2, A.y1, A.y2) > 0) beside_rows.push_back(j);
        auto within = [&](std::size_t k) {
            const Box& K = b[k];
            return width(K) >= s.note_ratio * wa && A.y1 >= K.y1 - 0.1 * height(K) &&
                   A.y2 <= K.y2 + 0.1 * height(K);
        };
        for (int side = 0; side < 2; ++side) {
            auto beside = [&](std::size_t k) { return side == 0 ? A.x2 <= b[k].x1 : A.x1 >= b[k].x2; };
            auto outer = [&](std::size_t k) { return side == 0 ? b[k].x2 <= A.x1 : b[k].x1 >= A.x2; };
            std::size_t k = m;
            double best = -kInf;
            bool blocked = false;
            for (std::size_t j : beside_rows) {
                if (outer(j)) blocked = true;
                if (within(j) && beside(j)) {
                    const double sh = shared(b[j].y1, b[j].y2, A.y1, A.y2);
                    if (k == m || sh > best) {
                        best = sh;
                        k = j;
                    }
                }
            }
            if (k == m || blocked) continue;
            const Box& K = b[k];
            const double gap = A.x2 <= K.x1 ? K.x1 - A.x2 : A.x1 - K.x2;
            if (gap > wa) continue;  // too far from the box to stand beside it
            const double lo = std::min(A.x2, K.x2), hi = std::max(A.x1, K.x1);
            bool between = false;
            for (std::size_t j : beside_rows)
                if (j != k && b[j].x2 > lo && b[j].x1 < hi) between = true;
            if (between) continue;  // another box stands between them
            bool wide = s.note_ratio * wa > width(K);
            for (std::size_t j : xs[a]) wide = wide || s.note_ratio * width(b[j]) > width(K);
            if (wide) continue;  // shares its x-range with wider boxes: not a margin
            anchor[a] = k;
            break;
        }
    }
    // a note beside a note is not one: it is read where it stands
    Index out(anchor);
    for (std::size_t a = 0; a < m; ++a)
        if (anchor[a] != m && anchor[anchor[a]] != m) out[a] = m;
    return out;
}

// Median gap between each box and the nearest box below sharing its x-range.
inline double typical_gap(const Boxes& b) {
    const XNeighbours xs(b);
    std::vector<double> nearest;
    for (std::size_t i = 0; i < b.size(); ++i) {
        double best = kInf;
        for (std::size_t j : xs[i]) {
            // a box below that overlaps a little (a detector's loose box)
            // counts as no gap; one that starts above the middle is not below
            if (!(b[j].y1 - (b[i].y1 + b[i].y2) / 2 > 0)) continue;
            best = std::min(best, std::max(b[j].y1 - b[i].y2, 0.0));
        }
        if (best < kInf) nearest.push_back(best);
    }
    return nearest.empty() ? 0.0 : median(nearest);
}

// Median gap between each box and the nearest box to its right sharing its y-range.
inline double typical_gutter(const Boxes& b) {
    const std::size_t m = b.size();
    const Index o = sorted_by(m, [&](std::size_t i) { return b[i].x1; });
    std::vector<double> lefts(m);
    for (std::size_t p = 0; p < m; ++p) lefts[p] = b[o[p]].x1;
    std::vector<double> nearest;
    for (std::size_t i = 0; i < m; ++i) {
        // the first box by left edge, from this box's right edge on, that
        // shares some of its height is the nearest one to its right
        auto p = static_cast<std::size_t>(std::lower_bound(lefts.begin(), lefts.end(), b[i].x2) - lefts.begin());
        for (; p < m; ++p) {
            const std::size_t j = o[p];
            if (j != i && shared(b[i].y1, b[i].y2, b[j].y1, b[j].y2) > 0) {
                nearest.push_back(b[j].x1 - b[i].x2);
                break;
            }
        }
    }
    return nearest.empty() ? 0.0 : median(nearest);
}

inline Boxes pick(const Boxes& b, const Index& idx) {
    Boxes out;
    out.reserve(idx.size());
    for (std::size_t i : idx) out.push_back(b[i]);
    return out;
}

// Splits the positions `o` before each flagged gap.
inline std::vector<Index> split(const Index& o, const std::vector<bool>& cut_after) {
    std::vector<Index> parts(1);
    for (std::size_t k = 0; k < o.size(); ++k) {
        parts.back().push_back(o[k]);
        if (k + 1 < o.size() && cut_after[k]) parts.emplace_back();
    }
    return parts;
}

// Parts between vertical gaps far wider than the page's gutters, left to right.
inline std::vector<Index> folds(const Boxes& b, const Settings& s) {
    const std::size_t m = b.size();
    if (m < 2) return {Index(m, 0)};
    const double wide = s.fold_gap * typical_gutter(b);
    const Index o = sorted_by(m, [&](std::size_t i) { return b[i].x1; });
    std::vector<bool> cut(m - 1);
    double right = -kInf;
    for (std::size_t k = 0; k + 1 < m; ++k) {
        right = std::max(right, b[o[k]].x2);
        const double gap = b[o[k + 1]].x1 - right;
        cut[k] = gap > wide && gap > 0;
    }
    return split(o, cut);
}

// Whether box x spans columns among the boxes `others`: column neighbours
// of it that are no column neighbours of each other (tried on the one
// ending furthest left and the one starting furthest right).
inline bool spans_columns(const Boxes& b, std::size_t x, const Index& others, const Settings& s) {
    auto column = [&](const Box& p, const Box& q) {
        return shared(p.x1, p.x2, q.x1, q.x2) > s.column_overlap * std::min(width(p), width(q));
    };
    constexpr std::size_t kNoBox = std::numeric_limits<std::size_t>::max();
    std::size_t first = kNoBox, last = kNoBox;
    for (std::size_t j : others) {
        if (!column(b[x], b[j])) continue;
        if (first == kNoBox || b[j].x2 < b[first].x2) first = j;
        if (last == kNoBox || b[j].x1 > b[last].x1) last = j;
    }
    return first != kNoBox && !column(b[first], b[last]);
}

// Whether box x continues the column of box j above it: it starts where
// box j starts (within the last-line start of the shorter height) and one
// lies within the other's x-range, give or take the heading slack.
inline bool continues_column_of(const Boxes& b, std::size_t x, std::size_t j, const Settings& s) {
    const double slack = s.heading_slack * std::max(width(b[x]), width(b[j]));
    const bool x_in_j = b[x].x1 >= b[j].x1 - slack && b[x].x2 <= b[j].x2 + slack;
    const bool j_in_x = b[j].x1 >= b[x].x1 - slack && b[j].x2 <= b[x].x2 + slack;
    const bool aligned = std::abs(b[x].x1 - b[j].x1) <= s.last_line_start * std::min(height(b[x]), height(b[j]));
    return (x_in_j || j_in_x) && aligned && width(b[x]) > 0 && width(b[j]) > 0;
}

// Whether the strip of boxes `strip` over a running head's gap `gap` holds
// the tops of columns: the gap is no wider than the typical gap, each box
// of the strip has, among the boxes sharing its x-range whose top is below
// its middle, one of the nearest such tops continuing its column, and two
// of them share no more than the column overlap of the narrower width.
inline bool column_tops(const Boxes& b, const Index& strip, double gap, double typical, const Settings& s) {
    if (!(gap <= typical)) return false;
    const XNeighbours xs(b);
    Index going_on;
    for (std::size_t i : strip) {
        const double middle = (b[i].y1 + b[i].y2) / 2;
        double top = kInf;
        for (std::size_t j : xs[i])
            if (b[j].y1 - middle > 0) top = std::min(top, b[j].y1);
        bool goes_on = false;
        for (std::size_t j : xs[i])
            goes_on = goes_on || (b[j].y1 == top && continues_column_of(b, j, i, s));
        if (!goes_on) return false;
        going_on.push_back(i);
    }
    for (std::size_t p : going_on)
        for (std::size_t q : going_on)
            if (!(shared(b[p].x1, b[p].x2, b[q].x1, b[q].x2) > s.column_overlap * std::min(width(b[p]), width(b[q]))))
                return true;
    return false;
}

// Bands between wide gaps across the page that a box right under or right
// above spans columns across, and the running head and foot.
inline std::vector<Index> bands(const Boxes& b, double page_y1, double page_y2, const Settings& s) {
    const std::size_t m = b.size();
    if (m < 2) return {Index(m, 0)};
    const double typical = typical_gap(b);
    const double wide = s.band_gap * typical;
    const Index o = sorted_by(m, [&](std::size_t i) { return b[i].y1; });
    std::vector<double> bottom(m), top_of(m);
    for (std::size_t k = 0; k < m; ++k) bottom[k] = std::max(k ? bottom[k - 1] : -kInf, b[o[k]].y2);
    for (std::size_t k = m; k-- > 0;) top_of[k] = std::min(k + 1 < m ? top_of[k + 1] : kInf, b[o[k]].y1);
    const double ph = page_y2 - page_y1;
    std::vector<bool> cut(m - 1);
    std::size_t first_head = m, last_foot = m;
    for (std::size_t k = 0; k + 1 < m; ++k) {
        const double gap = b[o[k + 1]].y1 - bottom[k];
        if (gap > wide && gap > 0) {
            // a gap within the columns (each box right under it continuing
            // the column of a box right above it, none spanning columns of
            // the boxes right on the other side) is no cut
            const Index above(o.begin(), o.begin() + static_cast<std::ptrdiff_t>(k + 1));
            Index right_above, right_under;
            for (std::size_t q = 0; q <= k; ++q)
                if (bottom[k] - b[o[q]].y2 < height(b[o[q]]) || b[o[q]].y2 == bottom[k]) right_above.push_back(o[q]);
            // those reaching it: ending within the gap's height of it
            Index reaching;
            for (std::size_t p : right_above)
                if (bottom[k] - b[p].y2 < gap || b[p].y2 == bottom[k]) reaching.push_back(p);
            for (std::size_t q = k + 1; q < m; ++q)
                if (b[o[q]].y1 - b[o[k + 1]].y1 < height(b[o[q]]) || q == k + 1) right_under.push_back(o[q]);
            auto column_of = [&](const Box& p, const Box& q) {
                return shared(p.x1, p.x2, q.x1, q.x2) > s.column_overlap * std::min(width(p), width(q));
            };
            // it closes where the boxes typically touch (no gap is told
            // ordinary then), where more than one column reaches it from
            // above, where it is as tall as the tallest box right above
            bool closes = !(wide > 0);
            double tallest = 0;
            for (std::size_t p : right_above) tallest = std::max(tallest, height(b[p]));
            for (std::size_t p : reaching)
                for (std::size_t q : reaching) closes = closes || !column_of(b[p], b[q]);
            closes = closes || !(gap < tallest);
            // and where no column beside the one reaching it (a box above
            // it wider than the note share of that column, sharing none of
            // its width and some of its height) ends above it
            Box col{kInf, kInf, -kInf, -kInf};
            for (std::size_t p : reaching)
                col = {std::min(col.x1, b[p].x1), std::min(col.y1, b[p].y1), std::max(col.x2, b[p].x2),
                       std::max(col.y2, b[p].y2)};
            double col_top = col.y1;
            for (std::size_t z : above)
                if (column_of(b[z], col)) col_top = std::min(col_top, b[z].y1);
            bool beside = false;
            for (std::size_t z : above)
                beside = beside || (!column_of(b[z], col) && width(b[z]) > s.note_share * width(col) &&
                                    b[z].y2 > col_top && b[z].y1 < col.y2);
            closes = closes || !beside;
            for (std::size_t x : right_under) {
                bool continues = false;
                for (std::size_t j : reaching) continues = continues || continues_column_of(b, x, j, s);
                closes = closes || !continues || spans_columns(b, x, right_above, s);
            }
            for (std::size_t x : right_above) closes = closes || spans_columns(b, x, right_under, s);
            cut[k] = closes;
        }
        const bool head = gap > 0 && bottom[k] - b[o[0]].y1 <= s.head_height * ph &&
                          bottom[k] <= page_y1 + s.head_zone * ph;
        const bool foot = gap > 0 && bottom[m - 1] - top_of[k + 1] <= s.head_height * ph &&
                          top_of[k + 1] >= page_y2 - s.head_zone * ph;
        if (head && first_head == m) first_head = k;
        if (foot) last_foot = k;
    }
    // the tops of columns over one thin gap across the page are no running head
    if (first_head != m &&
        !column_tops(b, Index(o.begin(), o.begin() + static_cast<std::ptrdiff_t>(first_head + 1)),
                     b[o[first_head + 1]].y1 - bottom[first_head], typical, s))
        cut[first_head] = true;
    if (last_foot != m) cut[last_foot] = true;
    return split(o, cut);
}

// Whether boxes i and j, side by side, sit in one row: tops and bottoms
// within a quarter of the shorter height (at most the window), or both
// cells, the taller at most `row_face_height` times as tall, tops and
// bottoms within the window, sharing more than `off_line_share` of the
// shorter height,
// the narrower at most `row_face_width` as wide, neither a line of a column,
// and no box between them sharing some of the shorter's height, or the
// shorter facing the taller: both cells, the shorter centred within the
// taller (centres within a quarter of the difference in height, and the
// window) and on its left, the taller at most `row_face_height` times as tall, the shorter
// at most `row_face_width` as wide, and no box between them sharing some
// of the shorter's height.
inline bool one_row(const Boxes& b, std::size_t i, std::size_t j, double page_height, const Settings& s,
                    bool off_lines = true) {
    const Box &p = b[i], &q = b[j];
    const double window = s.row_window * page_height;
    const double hp = height(p), hq = height(q);
    const double tol = std::min(s.row_edge_tolerance * std::min(hp, hq), window);
    if (std::fabs(p.y1 - q.y1) <= tol && std::fabs(p.y2 - q.y2) <= tol) return true;
    const Box& lo = hp <= hq ? p : q;
    const Box& hi = hp <= hq ? q : p;
    auto clear_between = [&] {
        for (std::size_t k = 0; k < b.size(); ++k) {
            const Box& x = b[k];
            const bool between = std::min(x.x2, std::max(p.x1, q.x1)) - std::max(x.x1, std::min(p.x2, q.x2)) > 0;
            if (k != i && k != j && between && std::min(x.y2, lo.y2) - std::max(x.y1, lo.y1) > 0) return false;
        }
        return true;
    };
    const double centres = std::fabs((p.y1 + p.y2) / 2 - (q.y1 + q.y2) / 2);
    const bool cells = height(hi) <= s.cell_height * page_height && height(hi) <= s.row_face_height * height(lo);
    // a line of a column: a box right above or below it sharing most of the
    // wider width, as the next line of a column stands
    auto in_column = [&](const Box& x) {
        for (const Box& y : b) {
            if (&y == &x || !(shared(x.x1, x.x2, y.x1, y.x2) > s.line_width_share * std::max(width(x), width(y)))) continue;
            if (y.y1 - x.y2 >= -s.line_inside * height(x) && y.y1 - x.y2 <= s.line_gap * height(x)) return true;
            if (x.y1 - y.y2 >= -s.line_inside * height(y) && x.y1 - y.y2 <= s.line_gap * height(y)) return true;
        }
        return false;
    };
    // a value off its label's line: edges within the window, more than
    // `off_line_share` of the shorter height shared, of different widths,
    // neither a line of a column
    if (off_lines && cells && std::fabs(p.y1 - q.y1) <= window && std::fabs(p.y2 - q.y2) <= window &&
        std::min(p.y2, q.y2) - std::max(p.y1, q.y1) > s.off_line_share * height(lo) &&
        std::min(width(p), width(q)) <= s.row_face_width * std::max(width(p), width(q)) && !in_column(p) &&
        !in_column(q))
        return clear_between();
    const bool centred = centres <= std::min(s.row_edge_tolerance * (height(hi) - height(lo)), window);
    if (!centred || !(lo.x2 <= hi.x1) || !cells || !(width(lo) <= s.row_face_width * width(hi))) return false;
    return clear_between();
}

// Share of boxes with a neighbour beside them in one row.
inline double row_share(const Boxes& b, double page_height, const Settings& s) {
    const std::size_t m = b.size();
    if (m < 4 || !std::isfinite(page_height)) return 0.0;
    std::size_t in_rows = 0;
    for (std::size_t i = 0; i < m; ++i) {
        if (!(height(b[i]) <= s.cell_height * page_height)) continue;  // no cell
        for (std::size_t j = 0; j < m; ++j) {
            if (j != i && (b[i].x2 <= b[j].x1 || b[j].x2 <= b[i].x1) && one_row(b, i, j, page_height, s)) {
                ++in_rows;
                break;
            }
        }
    }
    return static_cast<double>(in_rows) / static_cast<double>(m);
}

// The left edges where rows stop at a gutter down the whole band: each
// left edge e with every box starting left of it ending before it, no cell
// left of e sharing a row with a box from e on (off the line: half the
// cells on the left or more), and the boxes on each side
// reaching down at least `column_height` of the band's height.
inline std::vector<double> row_gutters(const Boxes& b, double page_height, const Settings& s) {
    const std::size_t m = b.size();
    std::vector<double> edges;
    for (const Box& x : b) edges.push_back(x.x1);
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<double> out;
    for (double e : edges) {
        double end = -kInf;
        bool any_left = false;
        double top[2] = {kInf, kInf}, bottom[2] = {-kInf, -kInf};
        for (const Box& x : b) {
            const int side = x.x1 < e ? 0 : 1;
            if (side == 0) {
                any_left = true;
                end = std::max(end, x.x2);
            }
            top[side] = std::min(top[side], x.y1);
            bottom[side] = std::max(bottom[side], x.y2);
        }
        if (!any_left || !(end < e)) continue;
        bool crossed = false;
        std::size_t cells = 0, off_line = 0;
        for (std::size_t i = 0; i < m; ++i) {
            if (!(b[i].x1 < e) || !(height(b[i]) <= s.cell_height * page_height)) continue;
            ++cells;
            bool any = false;
            for (std::size_t j = 0; j < m; ++j) {
                if (!(b[j].x1 >= e)) continue;
                crossed = crossed || one_row(b, i, j, page_height, s, false);
                any = any || one_row(b, i, j, page_height, s);
            }
            off_line += any ? 1 : 0;
        }
        // or fields off their labels' lines, for half the cells on the left
        crossed = crossed || (off_line > 0 && 2 * off_line >= cells);
        const double whole = std::max(bottom[0], bottom[1]) - std::min(top[0], top[1]);
        if (!crossed && bottom[0] - top[0] >= s.column_height * whole && bottom[1] - top[1] >= s.column_height * whole)
            out.push_back(e);
    }
    return out;
}

// Whether `lower` lies where the next line of `upper` would: sharing more
// than `line_width_share` of the wider one's width and starting within
// `line_gap` of the upper one's height under it, or up to `line_inside` of
// it inside.
inline bool line_below(const Box& upper, const Box& lower, const Settings& s) {
    const double gap = lower.y1 - upper.y2;
    return shared(upper.x1, upper.x2, lower.x1, lower.x2) > s.line_width_share * std::max(width(upper), width(lower)) &&
           gap >= -s.line_inside * height(upper) && gap <= s.line_gap * height(upper);
}

// Share of boxes that are lines of text (at least `line_aspect` times as
// wide as tall) with the next line of their column right below them, or
// lines of a large hand (at least `large_line_height` of the page tall and
// `strip_line_aspect` times as wide as tall) with the next line starting
// under them within a quarter of their height.
inline double line_share(const Boxes& b, double page_height, const Settings& s) {
    const std::size_t m = b.size();
    if (m == 0) return 0.0;
    std::size_t on_lines = 0;
    for (std::size_t i = 0; i < m; ++i) {
        const double h = height(b[i]);
        const bool line = width(b[i]) >= s.line_aspect * h;
        const bool large = width(b[i]) >= s.strip_line_aspect * h && h >= s.large_line_height * page_height;
        for (std::size_t j = 0; j < m; ++j) {
            const double gap = b[j].y1 - b[i].y2;
            const bool wide = shared(b[i].x1, b[i].x2, b[j].x1, b[j].x2) >
                              s.line_width_share * std::max(width(b[i]), width(b[j]));
            if (j != i && ((line && line_below(b[i], b[j], s)) ||
                           (!line && large && wide && gap >= 0 && gap <= s.row_edge_tolerance * h))) {
                ++on_lines;
                break;
            }
        }
    }
    return static_cast<double>(on_lines) / static_cast<double>(m);
}

// Lines of text chained into blocks, each from its top line down, in the
// order of their top lines; nothing when fewer than `s.block_share` of the
// boxes are in chains of two or more and no chain holds more than half of
// them.
inline std::optional<std::vector<Index>> text_blocks(const Boxes& b, const Settings& s) {
    const std::size_t m = b.size();
    // lower is stacked on upper: nearly its height, sharing most of the
    // wider width, starting inside it at least (1 - line_inside) of its
    // height below its top; the pitch is the distance between their tops
    auto stacked = [&](std::size_t u, std::size_t l) {
        const double hu = height(b[u]), hl = height(b[l]);
        return u != l && hu > 0 && b[l].y1 >= b[u].y1 + (1 - s.line_inside) * hu && b[l].y1 < b[u].y2 &&
               std::fabs(hu - hl) <= s.line_height_diff * std::max(hu, hl) &&
               shared(b[u].x1, b[u].x2, b[l].x1, b[l].x2) > s.line_width_share * std::max(width(b[u]), width(b[l]));
    };
    // the nearest stacked on each box, and the nearest each is stacked on
    // (least pitch, then the first given)
    Index on_it(m, m), under(m, m);
    for (std::size_t u = 0; u < m; ++u)
        for (std::size_t l = 0; l < m; ++l) {
            if (!stacked(u, l)) continue;
            const double p = b[l].y1 - b[u].y1;
            if (on_it[u] == m || p < b[on_it[u]].y1 - b[u].y1) on_it[u] = l;
            if (under[l] == m || p < b[l].y1 - b[under[l]].y1) under[l] = u;
        }
    // a line of text: at least line_aspect times as wide as tall, or as
    // its pitch in a run of three boxes so stacked (from the box it is
    // stacked on only where it is no taller than that one)
    std::vector<bool> line(m, false);
    for (std::size_t i = 0; i < m; ++i) {
        const double h = height(b[i]);
        if (!(h > 0)) continue;
        double step = h;
        const bool run = (on_it[i] != m && under[i] != m) || (on_it[i] != m && on_it[on_it[i]] != m) ||
                         (under[i] != m && under[under[i]] != m);
        if (run && on_it[i] != m) step = std::min(step, b[on_it[i]].y1 - b[i].y1);
        if (run && under[i] != m && h <= height(b[under[i]])) step = std::min(step, b[i].y1 - b[under[i]].y1);
        line[i] = width(b[i]) >= s.line_aspect * step;
    }
    auto is_line = [&](std::size_t i) { return line[i]; };
    auto gap = [&](std::size_t i, std::size_t j) { return b[j].y1 - b[i].y2; };
    auto next_line = [&](std::size_t i, std::size_t j) {
        const double hi = height(b[i]), hj = height(b[j]);
        return i != j && is_line(i) && is_line(j) && line_below(b[i], b[j], s) &&
               std::fabs(hi - hj) <= s.line_height_diff * std::max(hi, hj);
    };
    // the nearest by gap, the first given at equal gaps
    // a line of nearly its height sharing most of its width that starts
    // lower down but more than line_inside of its height inside it stands
    // between it and every line below
    auto blocked = [&](std::size_t i) {
        for (std::size_t j = 0; j < m; ++j) {
            const double hi = height(b[i]), hj = height(b[j]);
            if (i != j && is_line(i) && is_line(j) && b[j].y1 > b[i].y1 && gap(i, j) >= -hi &&
                gap(i, j) < -s.line_inside * hi &&
                shared(b[i].x1, b[i].x2, b[j].x1, b[j].x2) > s.line_width_share * std::max(width(b[i]), width(b[j])) &&
                std::fabs(hi - hj) <= s.line_height_diff * std::max(hi, hj))
                return true;
        }
        return false;
    };
    Index below(m, m), above(m, m);
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t j = 0; j < m; ++j) {
            if (!next_line(i, j) || blocked(i)) continue;
            if (below[i] == m || gap(i, j) < gap(i, below[i])) below[i] = j;
            if (above[j] == m || gap(i, j) < gap(above[j], j)) above[j] = i;
        }
    // a box of nearly a line's height standing between it and its next line
    // (starting and ending lower than the line, higher than the next one,
    // most of its width within both): the line does not skip it
    auto stands_between = [&](std::size_t i, std::size_t k) {
        const Box &L = b[i], &N = b[k];
        for (std::size_t j = 0; j < m; ++j) {
            const Box& J = b[j];
            if (j != i && j != k && J.y1 > L.y1 && J.y1 < N.y1 && J.y2 > L.y2 && J.y2 < N.y2 &&
                std::fabs(height(L) - height(J)) <= s.line_height_diff * std::max(height(L), height(J)) &&
                shared(L.x1, L.x2, J.x1, J.x2) > s.line_width_share * width(J) &&
                shared(N.x1, N.x2, J.x1, J.x2) > s.line_width_share * width(J))
                return true;
        }
        return false;
    };
    Index link(m, m);
    std::vector<bool> chained(m, false), has_prev(m, false);
    for (std::size_t i = 0; i < m; ++i)
        if (below[i] != m && above[below[i]] == i && !stands_between(i, below[i])) {
            link[i] = below[i];
            chained[i] = chained[link[i]] = has_prev[link[i]] = true;
        }
    // stepping back out of an indent: a line, or a chain's last box, with
    // no next box takes the nearest box of nearly its height set at most
    // line_gap of its height under it (not inside), its left edge more
    // than last_line_start and at most step_out heights left of the
    // line's, sharing not most of the wider width, not yet chained into,
    // with no box right of its left edge and
    // left of the line's right edge over more than half its height; each
    // the other's nearest (first given at equal gaps); again while any
    // links
    for (bool linked = true; linked;) {
        Index down(m, m), up(m, m);
        auto steps_out = [&](std::size_t i, std::size_t j) {
            const Box &L = b[i], &J = b[j];
            const double h = height(L), hj = height(J);
            if (i == j || link[i] != m || has_prev[j] || !(is_line(i) || has_prev[i]) || !(hj > 0) ||
                !(gap(i, j) >= 0) || !(gap(i, j) <= s.line_gap * h) ||
                !(std::fabs(h - hj) <= s.line_height_diff * std::max(h, hj)) || !(L.x1 - J.x1 > s.last_line_start * h) ||
                !(L.x1 - J.x1 <= s.step_out * h) ||
                shared(L.x1, L.x2, J.x1, J.x2) > s.line_width_share * std::max(width(L), width(J)))
                return false;
            for (std::size_t k = 0; k < m; ++k) {
                const Box& K = b[k];
                if (k != j && K.y1 >= J.y1 - hj && K.y1 < J.y2 && K.x1 > J.x1 && K.x1 < L.x2 &&
                    shared(J.y1, J.y2, K.y1, K.y2) > 0.5 * hj)
                    return false;
            }
            return true;
        };
        for (std::size_t i = 0; i < m; ++i)
            for (std::size_t j = 0; j < m; ++j) {
                if (!steps_out(i, j)) continue;
                if (down[i] == m || gap(i, j) < gap(i, down[i])) down[i] = j;
                if (up[j] == m || gap(i, j) < gap(up[j], j)) up[j] = i;
            }
        linked = false;
        for (std::size_t i = 0; i < m; ++i)
            if (down[i] != m && up[down[i]] == i) {
                link[i] = down[i];
                chained[i] = chained[link[i]] = has_prev[link[i]] = true;
                linked = true;
            }
    }
    const auto in_chains = static_cast<double>(std::count(chained.begin(), chained.end(), true));
    // or the main text: one chain of more than half the boxes
    std::size_t longest = 0;
    for (std::size_t i = 0; i < m; ++i) {
        if (has_prev[i]) continue;
        std::size_t length = 0;
        for (std::size_t k = i; k != m; k = link[k]) ++length;
        longest = std::max(longest, length);
    }
    if (m == 0 || (!(in_chains / static_cast<double>(m) >= s.block_share) && 2 * longest <= m)) return std::nullopt;
    std::vector<Index> blocks;
    for (std::size_t i = 0; i < m; ++i) {
        if (has_prev[i]) continue;
        blocks.emplace_back();
        for (std::size_t k = i; k != m; k = link[k]) blocks.back().push_back(k);
    }
    return blocks;
}

// Lines split in two: the boxes as units read whole, each a list of boxes
// in reading order, in the order of their first box; nothing when no line
// is split. Two lines stacked as a line and its next line (each the other's
// nearest, the first given at equal gaps), of one type size within
// `half_height_diff`, are a split stretch of a piece of a line beside them
// (no line stacked on it, no such line itself, unless it and every line
// stacked with it hold two such lines beside them) that holds them: neither
// taller than `split_height` of it, their outline's top and bottom within
// `row_edge_tolerance` of its height, meeting it end to end within
// `line_gap` of that height (the nearest on
// each side, the first given at equal distances). Such pairs are taken from
// the top; a pair with a line stacked on either half that is no half of a
// pair in turn is none. Pieces of nearly one height, edges within the
// tolerance of the shorter height, meeting end to end, each the other's
// nearest, carry a line on; a line holding a pair is read whole where it is
// a line of text (`line_aspect`) and no box goes on with it at either end.
inline std::optional<std::vector<Index>> split_units(const Boxes& b, double page_height, const Settings& s) {
    const std::size_t m = b.size();
    const double t = s.row_edge_tolerance;
    auto piece = [&](std::size_t i) {
        return height(b[i]) > 0 &&
               (width(b[i]) >= s.strip_line_aspect * height(b[i]) || height(b[i]) <= s.strip_line_height * page_height);
    };
    auto stacked = [&](std::size_t u, std::size_t l) {
        const double hu = height(b[u]), hl = height(b[l]);
        return u != l && piece(u) && yc(b[l]) > yc(b[u]) && std::fabs(hu - hl) <= s.line_height_diff * std::max(hu, hl) &&
               line_below(b[u], b[l], s);
    };
    Index below(m, m), above(m, m);
    std::vector<bool> has_above(m, false), has_below(m, false);
    for (std::size_t u = 0; u < m; ++u)
        for (std::size_t l = 0; l < m; ++l) {
            if (!stacked(u, l)) continue;
            has_below[u] = has_above[l] = true;
            if (!piece(l)) continue;
            const double g = b[l].y1 - b[u].y2;
            if (below[u] == m || g < b[below[u]].y1 - b[u].y2) below[u] = l;
            if (above[l] == m || g < b[l].y1 - b[above[l]].y2) above[l] = u;
        }
    auto mutual = [&](std::size_t u) { return below[u] != m && above[below[u]] == u; };
    std::vector<bool> half(m, false);
    for (std::size_t u = 0; u < m; ++u)
        if (mutual(u)) half[u] = half[below[u]] = true;
    // whether piece a holds the two lines (u, l) as a split stretch on one side
    auto holds_pair = [&](std::size_t a, std::size_t u, std::size_t l, bool after) {
        const Box& U = b[u];
        const Box& L = b[l];
        const Box P{std::min(U.x1, L.x1), std::min(U.y1, L.y1), std::max(U.x2, L.x2), std::max(U.y2, L.y2)};
        const Box& A = b[a];
        const double h = height(A), g = after ? A.x1 - P.x2 : P.x1 - A.x2;
        return std::max(height(U), height(L)) <= s.split_height * h && std::fabs(P.y1 - A.y1) <= t * h &&
               std::fabs(P.y2 - A.y2) <= t * h && std::fabs(g) <= s.line_gap * h;
    };
    auto one_type = [&](std::size_t u, std::size_t l) {
        const double hu = height(b[u]), hl = height(b[l]);
        return std::max(hu, hl) - std::min(hu, hl) <= s.half_height_diff * std::max(hu, hl);
    };
    // pieces with two halves beside them; a piece stacked with lines is a
    // piece still where it and all of those hold halves
    std::vector<bool> holds(m, false);
    for (std::size_t u = 0; u < m; ++u) {
        if (!mutual(u) || !one_type(u, below[u])) continue;
        for (std::size_t a = 0; a < m; ++a)
            if (a != u && a != below[u] && piece(a) &&
                (holds_pair(a, u, below[u], false) || holds_pair(a, u, below[u], true)))
                holds[a] = true;
    }
    auto loose = [&](std::size_t a) {
        if (!piece(a)) return false;
        if (!half[a] && !has_above[a] && !has_below[a]) return true;
        if (!holds[a]) return false;
        for (std::size_t z = 0; z < m; ++z)
            if ((stacked(a, z) || stacked(z, a)) && !holds[z]) return false;
        return true;
    };
    // the nearest piece holding the pair (u, l) on one side, m for none
    auto holder = [&](std::size_t u, std::size_t l, bool after) {
        const Box& U = b[u];
        const Box& L = b[l];
        const Box P{std::min(U.x1, L.x1), std::min(U.y1, L.y1), std::max(U.x2, L.x2), std::max(U.y2, L.y2)};
        const double tallest = std::max(height(U), height(L));
        std::size_t best = m;
        double best_gap = kInf;
        for (std::size_t a = 0; a < m; ++a) {
            if (!loose(a)) continue;
            const Box& A = b[a];
            const double h = height(A), g = after ? A.x1 - P.x2 : P.x1 - A.x2;
            if (tallest <= s.split_height * h && std::fabs(P.y1 - A.y1) <= t * h && std::fabs(P.y2 - A.y2) <= t * h &&
                std::fabs(g) <= s.line_gap * h && std::fabs(g) < best_gap) {
                best = a;
                best_gap = std::fabs(g);
            }
        }
        return best;
    };
    struct Pair {
        std::size_t upper, lower, before, after;
        bool kept;
    };
    std::vector<Pair> pairs;
    Index pair_of(m, m);
    for (std::size_t u : sorted_by(m, [&](std::size_t i) { return b[i].y1; })) {
        if (!mutual(u) || pair_of[u] != m || pair_of[below[u]] != m) continue;
        const std::size_t l = below[u];
        if (!one_type(u, l)) continue;
        const std::size_t before = holder(u, l, false), after = holder(u, l, true);
        if (before == m && after == m) continue;
        pair_of[u] = pair_of[l] = pairs.size();
        pairs.push_back({u, l, before, after, true});
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t x = 0; x < m; ++x)
            for (std::size_t y = 0; y < m; ++y) {
                if (!stacked(x, y)) continue;
                std::size_t open = m;
                if (pair_of[y] != m && pairs[pair_of[y]].upper == y && pair_of[x] == m) open = pair_of[y];
                if (pair_of[x] != m && pairs[pair_of[x]].lower == x && pair_of[y] == m) open = pair_of[x];
                if (open == m) continue;
                pairs[open].kept = false;
                pair_of[pairs[open].upper] = pair_of[pairs[open].lower] = m;
                changed = true;
            }
    }
    // the chain: next and previous node (boxes 0 .. m - 1, pairs after)
    const std::size_t none = m + pairs.size();
    Index next(none, none), prev(none, none);
    std::vector<bool> in_pair(m, false);
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const Pair& p = pairs[k];
        if (!p.kept) continue;
        in_pair[p.upper] = in_pair[p.lower] = true;
        if (p.before != m && next[p.before] == none) next[p.before] = m + k, prev[m + k] = p.before;
        if (p.after != m && prev[p.after] == none) prev[p.after] = m + k, next[m + k] = p.after;
    }
    auto continues = [&](std::size_t x, std::size_t y) {
        const Box& X = b[x];
        const Box& Y = b[y];
        const double shorter = std::min(height(X), height(Y)), taller = std::max(height(X), height(Y));
        return x != y && piece(x) && piece(y) && !in_pair[x] && !in_pair[y] && xc(Y) > xc(X) &&
               taller - shorter <= s.line_height_diff * taller && std::fabs(X.y1 - Y.y1) <= t * shorter &&
               std::fabs(X.y2 - Y.y2) <= t * shorter && std::fabs(Y.x1 - X.x2) <= t * shorter;
    };
    Index ahead(m, m), behind(m, m);
    for (std::size_t x = 0; x < m; ++x)
        for (std::size_t y = 0; y < m; ++y) {
            if (!continues(x, y)) continue;
            const double g = std::fabs(b[y].x1 - b[x].x2);
            if (ahead[x] == m || g < std::fabs(b[ahead[x]].x1 - b[x].x2)) ahead[x] = y;
            if (behind[y] == m || g < std::fabs(b[y].x1 - b[behind[y]].x2)) behind[y] = x;
        }
    for (std::size_t x = 0; x < m; ++x)
        if (ahead[x] != m && behind[ahead[x]] == x && next[x] == none && prev[ahead[x]] == none)
            next[x] = ahead[x], prev[ahead[x]] = x;
    auto outline = [&](std::size_t v) {
        if (v < m) return b[v];
        const Box &U = b[pairs[v - m].upper], &L = b[pairs[v - m].lower];
        return Box{std::min(U.x1, L.x1), std::min(U.y1, L.y1), std::max(U.x2, L.x2), std::max(U.y2, L.y2)};
    };
    auto goes_on = [&](const Index& line, std::size_t v, bool after) {
        const Box end = outline(v);
        for (std::size_t z = 0; z < m; ++z) {
            if (std::find(line.begin(), line.end(), z) != line.end()) continue;
            const Box& Z = b[z];
            const double g = after ? Z.x1 - end.x2 : end.x1 - Z.x2;
            if (shared(end.y1, end.y2, Z.y1, Z.y2) > 0.5 * std::max(height(end), height(Z)) &&
                std::fabs(g) <= t * height(end))
                return true;
        }
        return false;
    };
    std::vector<Index> lines;
    Index unit_of(m, m);
    for (std::size_t head = 0; head < none; ++head) {
        if (prev[head] != none || next[head] == none) continue;
        Index line;
        bool split = false;
        std::size_t last = head;
        for (std::size_t v = head; v != none; last = v, v = next[v]) {
            if (v < m) {
                line.push_back(v);
            } else {
                split = true;
                line.push_back(pairs[v - m].upper);
                line.push_back(pairs[v - m].lower);
            }
        }
        Box box = b[line[0]];
        for (std::size_t i : line)
            box = {std::min(box.x1, b[i].x1), std::min(box.y1, b[i].y1), std::max(box.x2, b[i].x2), std::max(box.y2, b[i].y2)};
        const bool long_enough = height(box) > 0 && width(box) >= s.line_aspect * height(box);
        if (!split || !long_enough || goes_on(line, head, false) || goes_on(line, last, true)) continue;
        for (std::size_t i : line) unit_of[i] = lines.size();
        lines.push_back(line);
    }
    if (lines.empty()) return std::nullopt;
    std::vector<Index> units;
    std::vector<bool> done(lines.size(), false);
    for (std::size_t i = 0; i < m; ++i) {
        if (unit_of[i] == m) {
            units.push_back({i});
        } else if (!done[unit_of[i]]) {
            done[unit_of[i]] = true;
            units.push_back(lines[unit_of[i]]);
        }
    }
    return units;
}

// Whether the boxes overlap by at least 80% of the smaller one's area.
inline bool same_box(const Box& p, const Box& q) {
    const double w = shared(p.x1, p.x2, q.x1, q.x2);
    const double h = shared(p.y1, p.y2, q.y1, q.y2);
    const double smaller = std::min(width(p) * height(p), width(q) * height(q));
    return w > 0 && h > 0 && w * h >= 0.8 * smaller;
}

// Row-major order: rows chained by centres less than half a median height apart.
inline Index rows(const Boxes& b, const Settings& s) {
    const std::size_t m = b.size();
    std::vector<double> h(m);
    for (std::size_t i = 0; i < m; ++i) h[i] = height(b[i]);
    const double half = 0.5 * median(h);
    const Index ys = sorted_by(m, [&](std::size_t i) { return yc(b[i]); });
    std::vector<std::size_t> row(m, 0);
    for (std::size_t k = 1; k < m; ++k)
        row[ys[k]] = row[ys[k - 1]] + (yc(b[ys[k]]) - yc(b[ys[k - 1]]) > half ? 1 : 0);
    const Index sorted = sorted_by(m, [&](std::size_t i) { return std::make_tuple(row[i], b[i].x1); });
    // within a row, a box that has a column mate of the row higher up (more
    // than column_overlap of the narrower width shared) still to be read
    // waits for it; of the others, the first by left edge
    Index out;
    std::vector<bool> taken(m, false);
    for (std::size_t k = 0; k < m;) {
        std::size_t end = k;
        while (end < m && row[sorted[end]] == row[sorted[k]]) ++end;
        for (std::size_t n = k; n < end; ++n) {
            for (std::size_t c = k; c < end; ++c) {
                const std::size_t p = sorted[c];
                if (taken[p]) continue;
                bool waits = false;
                for (std::size_t d = k; d < end; ++d) {
                    const std::size_t q = sorted[d];
                    const double w = shared(b[p].x1, b[p].x2, b[q].x1, b[q].x2);
                    waits = waits || (!taken[q] && q != p && yc(b[q]) < yc(b[p]) && w > 0 &&
                                      w > s.column_overlap * std::min(width(b[p]), width(b[q])));
                }
                if (waits) continue;
                taken[p] = true;
                out.push_back(p);
                break;
            }
        }
        k = end;
    }
    // two reports of one box (each covering most of the other) read the
    // higher one first, as in columns
    for (std::size_t k = 0; k + 1 < m; ++k)
        if (same_box(b[out[k]], b[out[k + 1]]) && yc(b[out[k + 1]]) < yc(b[out[k]])) std::swap(out[k], out[k + 1]);
    return out;
}

// Order by the column relations between boxes, taken highest-then-leftmost first.
inline Index columns(const Boxes& b, const Settings& s) {
    const std::size_t m = b.size();
    Flags xover(m), before(m);
    const XNeighbours xs(b);
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t j : xs[i])
            xover.set(i, j, shared(b[i].x1, b[i].x2, b[j].x1, b[j].x2) >
                                s.column_overlap * std::min(width(b[i]), width(b[j])));
    // each box's column neighbours (the boxes it overlaps horizontally) by
    // the height of their centres, so that those lying between two boxes
    // are one stretch of the list
    std::vector<Index> neighbours(m);
    const Index by_y = sorted_by(m, [&](std::size_t i) { return yc(b[i]); });
    for (std::size_t k : by_y)
        for (std::size_t i : xs[k])
            if (xover.get(i, k)) neighbours[i].push_back(k);
    for (std::size_t i = 0; i < m; ++i) {
        for (std::size_t j = 0; j < m; ++j) {
            if (i == j) continue;
            if (xover.get(i, j)) {
                before.set(i, j, yc(b[i]) < yc(b[j]));
                continue;
            }
            if (!(xc(b[i]) < xc(b[j]))) continue;
            // i reads before j, the box to its right, unless a box between
            // them in height overlaps both horizontally
            const double lo = std::min(yc(b[i]), yc(b[j])), hi = std::max(yc(b[i]), yc(b[j]));
            const Index& near = neighbours[i];
            auto it = std::upper_bound(near.begin(), near.end(), lo,
                                       [&](double v, std::size_t k) { return v < yc(b[k]); });
            const std::uint8_t* rj = xover.row(j);
            bool blocked = false;
            for (; it != near.end() && yc(b[*it]) < hi; ++it)
                if (rj[*it]) {
                    blocked = true;
                    break;
                }
            before.set(i, j, !blocked);
        }
    }
    // boxes standing in one gap of a column (the same nearest column
    // neighbours above and below, one of them at least a box), one above
    // the other (reaching into it by at most the row tolerance of the
    // shorter height): the upper one first, whichever is left
    constexpr std::size_t kNoBox = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> near_above(m, kNoBox), near_below(m, kNoBox);
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t k : neighbours[i]) {
            if (yc(b[k]) < yc(b[i])) near_above[i] = k;
            if (yc(b[k]) > yc(b[i]) && near_below[i] == kNoBox) near_below[i] = k;
        }
    auto lies_above = [&](std::size_t u, std::size_t l) {
        return b[u].y2 - b[l].y1 <= s.row_edge_tolerance * std::min(height(b[u]), height(b[l]));
    };
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t j = 0; j < m; ++j) {
            if (i == j || xover.get(i, j) || !(xc(b[i]) < xc(b[j])) || !lies_above(j, i)) continue;
            if (near_above[i] != near_above[j] || near_below[i] != near_below[j]) continue;
            if (near_above[i] == kNoBox && near_below[i] == kNoBox) continue;
            before.set(i, j, false);
            before.set(j, i, true);
        }
    // a piece beside a row: a box p to the right of a box c and of its
    // nearest column neighbour a above it, a neighbour of neither, centred
    // within a's height and sharing more than row_piece_share of its own
    // height with a, at most row_piece_width of a's width, ending above c's
    // top (and no taller than a, within row_piece_gap of its height after
    // a's right edge, no rule more than line_aspect times as tall as wide),
    // whose column neighbours that start above c's bottom are all c's
    // too, reads before c and before c's column neighbours below c that lie
    // to its left and are not its neighbours
    for (std::size_t c = 0; c < m; ++c) {
        const std::size_t a = near_above[c];
        if (a == kNoBox) continue;
        for (std::size_t p = 0; p < m; ++p) {
            if (p == c || p == a || xover.get(c, p) || xover.get(a, p)) continue;
            if (!(xc(b[p]) > xc(b[c])) || !(xc(b[p]) > xc(b[a]))) continue;
            if (!(yc(b[p]) >= b[a].y1 && yc(b[p]) <= b[a].y2)) continue;
            if (!(shared(b[a].y1, b[a].y2, b[p].y1, b[p].y2) > s.row_piece_share * height(b[p])) ||
                !(width(b[p]) <= s.row_piece_width * width(b[a])) || !(b[p].y2 <= b[c].y1))
                continue;
            if (height(b[p]) > height(b[a]) || b[p].x1 - b[a].x2 > s.row_piece_gap * height(b[p]) ||
                height(b[p]) > s.line_aspect * width(b[p]))
                continue;
            bool own_column = false;
            for (std::size_t k : neighbours[p]) own_column = own_column || (!xover.get(c, k) && b[k].y1 < b[c].y2);
            if (own_column) continue;
            Index lower{c};
            for (std::size_t k : neighbours[c])
                if (yc(b[k]) > yc(b[c]) && xc(b[k]) < xc(b[p]) && !xover.get(p, k)) lower.push_back(k);
            for (std::size_t k : lower) {
                before.set(k, p, false);
                before.set(p, k, true);
            }
        }
    }
    // a box with no column neighbour above it, and its column below it,
    // wait for the boxes to its right (not their neighbours) that start
    // above its top by more than the low_start share of the shorter height
    // and run on past that top, and for their column neighbours above them
    for (std::size_t i = 0; i < m; ++i) {
        if (near_above[i] != kNoBox) continue;
        std::vector<bool> waits(m, false);
        bool between = false;
        std::size_t past = 0;
        for (std::size_t j = 0; j < m; ++j) {
            if (i == j || xover.get(i, j) || !(b[j].y2 > b[i].y1)) continue;
            if (!(b[i].y1 - b[j].y1 > s.low_start * std::min(height(b[i]), height(b[j])))) continue;
            if (!(xc(b[j]) > xc(b[i])) || ++past > 1) between = true;  // a column on its left too, or two
            waits[j] = true;
            for (std::size_t k : neighbours[j])
                if (yc(b[k]) < yc(b[j])) waits[k] = true;
        }
        Index column{i};
        for (std::size_t k : neighbours[i])
            if (yc(b[k]) > yc(b[i])) column.push_back(k);
        // only where the column beside runs further above the top than this
        // column runs below it
        double top = b[i].y1, bottom = b[i].y2, beside = b[i].y1;
        for (std::size_t j = 0; j < m; ++j)
            if (waits[j]) {
                top = std::min(top, b[j].y1);
                beside = std::max(beside, b[j].y2);
            }
        for (std::size_t k : column) bottom = std::max(bottom, b[k].y2);
        if (between || !(b[i].y1 - top > s.low_gap * (bottom - b[i].y1)) ||
            !(beside - b[i].y1 > s.low_beside * (bottom - b[i].y1)))
            continue;
        for (std::size_t r : column)
            for (std::size_t j = 0; j < m; ++j)
                if (waits[j] && !xover.get(r, j)) before.set(r, j, false);
    }
    std::vector<std::int64_t> indeg(m, 0);
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t j = 0; j < m; ++j) indeg[j] += before.get(i, j) ? 1 : 0;
    using Key = std::tuple<double, double, std::size_t>;
    std::priority_queue<Key, std::vector<Key>, std::greater<Key>> free;
    for (std::size_t i = 0; i < m; ++i)
        if (indeg[i] == 0) free.emplace(b[i].y1, b[i].x1, i);
    std::vector<bool> done(m, false);
    Index out;
    out.reserve(m);
    while (out.size() < m) {
        if (free.empty()) {
            // a cycle: go on at the box with fewest boxes left before it
            std::size_t pick_i = m;
            for (std::size_t i = 0; i < m; ++i) {
                if (done[i]) continue;
                if (pick_i == m || std::make_tuple(indeg[i], b[i].y1, b[i].x1) <
                                       std::make_tuple(indeg[pick_i], b[pick_i].y1, b[pick_i].x1))
                    pick_i = i;
            }
            indeg[pick_i] = 0;
            free.emplace(b[pick_i].y1, b[pick_i].x1, pick_i);
        }
        const std::size_t i = std::get<2>(free.top());
        free.pop();
        if (done[i]) continue;
        done[i] = true;
        out.push_back(i);
        const std::uint8_t* row = before.row(i);
        for (std::size_t j = 0; j < m; ++j)
            if (row[j] && !done[j] && --indeg[j] == 0) free.emplace(b[j].y1, b[j].x1, j);
    }
    return out;
}

// Steps 3 to 8 on the boxes `upright` (corners in order): positions in
// reading order.
inline Index read_deskewed(const Boxes& upright, double page_y1, double page_y2, const Settings& s) {
    if (upright.empty()) return {};
    const Boxes b = deskewed(upright, page_y2 - page_y1, s);
    const std::size_t m = b.size();
    const Index anchor = side_notes(b, s);
    Index main_boxes;
    for (std::size_t i = 0; i < m; ++i)
        if (anchor[i] == m) main_boxes.push_back(i);
    Index out;
    for (const Index& part : folds(pick(b, main_boxes), s)) {
        const Index part_idx = [&] {
            Index v;
            for (std::size_t p : part) v.push_back(main_boxes[p]);
            return v;
        }();
        const Boxes pb = pick(b, part_idx);
        for (const Index& band : bands(pb, page_y1, page_y2, s)) {
            Index sub;
            for (std::size_t p : band) sub.push_back(part_idx[p]);
            // a band in rows whose rows stop at gutters: its columns one
            // after the other, each read again as a band
            auto read = [&](auto&& self, const Index& these) -> void {
                const Boxes sb = pick(b, these);
                const bool tabular = row_share(sb, page_y2 - page_y1, s) >= s.row_share && line_share(sb, page_y2 - page_y1, s) < s.line_share;
                const std::vector<double> cuts = tabular ? row_gutters(sb, page_y2 - page_y1, s) : std::vector<double>{};
                if (!cuts.empty()) {
                    std::vector<Index> pieces(cuts.size() + 1);
                    for (std::size_t p = 0; p < these.size(); ++p) {
                        std::size_t c = 0;
                        while (c < cuts.size() && cuts[c] <= sb[p].x1) ++c;
                        pieces[c].push_back(these[p]);
                    }
                    for (const Index& piece : pieces) self(self, piece);
                    return;
                }
                const Index local = tabular ? rows(sb, s) : columns(sb, s);
                for (std::size_t p : local) out.push_back(these[p]);
            };
            read(read, sub);
        }
    }
    // each side note right after its box (and after notes placed there before it)
    Index notes;
    for (std::size_t a = 0; a < m; ++a)
        if (anchor[a] != m) notes.push_back(a);
    std::stable_sort(notes.begin(), notes.end(), [&](std::size_t p, std::size_t q) { return b[p].y1 < b[q].y1; });
    for (std::size_t a : notes) {
        const std::size_t k = anchor[a];
        std::size_t pos = static_cast<std::size_t>(std::find(out.begin(), out.end(), k) - out.begin()) + 1;
        while (pos < out.size() && anchor[out[pos]] == k) ++pos;
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(pos), a);
    }
    return out;
}

// The boxes with each line run across a gutter taken back to the column
// where it starts: a line of text taller than the median line by more
// than `gutter_line_taller` of it but less than twice as tall, that two
// boxes of columns side by side meet right above it (ending within
// `line_gap` of its height above its top or up to `line_inside` of it
// inside) and two such boxes right below it, ends where the column beyond
// the gutter begins.
inline Boxes gutter_lines_taken_back(const Boxes& b, const Settings& s) {
    const std::size_t m = b.size();
    auto is_line = [&](const Box& x) { return height(x) > 0 && width(x) >= s.line_aspect * height(x); };
    std::vector<double> heights;
    for (const Box& x : b)
        if (is_line(x)) heights.push_back(height(x));
    const double usual = median(heights);
    auto one_column = [&](const Box& p, const Box& q) {
        return shared(p.x1, p.x2, q.x1, q.x2) > s.column_overlap * std::min(width(p), width(q));
    };
    // the left edge of the leftmost box not in the column of the leftmost one
    auto beyond = [&](const Index& meeting) {
        double edge = kInf;
        if (meeting.empty()) return edge;
        const std::size_t first = *std::min_element(meeting.begin(), meeting.end(), [&](std::size_t p, std::size_t q) {
            return std::make_tuple(b[p].x1, p) < std::make_tuple(b[q].x1, q);
        });
        for (std::size_t j : meeting)
            if (b[j].x1 > b[first].x1 && !one_column(b[first], b[j])) edge = std::min(edge, b[j].x1);
        return edge;
    };
    Boxes out = b;
    for (std::size_t i = 0; i < m; ++i) {
        const Box& x = b[i];
        const double h = height(x);
        if (!is_line(x) || !(h > (1 + s.gutter_line_taller) * usual) || !(h < 2 * usual)) continue;
        Index above, below;
        for (std::size_t j = 0; j < m; ++j) {
            if (j == i || !one_column(x, b[j])) continue;
            const double up = x.y1 - b[j].y2, down = b[j].y1 - x.y2;
            if (yc(b[j]) < yc(x) && up >= -s.line_inside * h && up <= s.line_gap * h) above.push_back(j);
            if (yc(b[j]) > yc(x) && down >= -s.line_inside * h && down <= s.line_gap * h) below.push_back(j);
        }
        const double over = beyond(above), under = beyond(below);
        if (over == kInf || under == kInf || !(std::min(over, under) > x.x1)) continue;
        out[i].x2 = std::min(out[i].x2, std::min(over, under));
    }
    return out;
}

}  // namespace detail

inline std::vector<std::size_t> order_boxes(std::span<const Box> boxes, double page_y1, double page_y2,
                                     const Settings& s = Settings{}) {
    using namespace detail;
    Index idx, rest;
    // beyond this magnitude sums of coordinates could overflow; float32
    // input never comes near it
    constexpr double kLargest = 1e300;
    auto placeable = [&](double v) { return std::isfinite(v) && std::fabs(v) <= kLargest; };
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const Box& x = boxes[i];
        (placeable(x.x1) && placeable(x.y1) && placeable(x.x2) && placeable(x.y2) ? idx : rest).push_back(i);
    }
    // corners in either order: x1 <= x2 and y1 <= y2 from here on
    Boxes upright;
    upright.reserve(idx.size());
    for (std::size_t i : idx) {
        const Box& x = boxes[i];
        upright.push_back({std::min(x.x1, x.x2), std::min(x.y1, x.y2), std::max(x.x1, x.x2), std::max(x.y1, x.y2)});
    }
    // lines split in two read whole: the steps see each as its outline
    const std::optional<std::vector<Index>> units =
        upright.size() > 1 ? split_units(upright, page_y2 - page_y1, s) : std::nullopt;
    if (units) {
        Boxes outline;
        for (const Index& unit : *units) {
            Box box{kInf, kInf, -kInf, -kInf};
            for (std::size_t i : unit)
                box = {std::min(box.x1, upright[i].x1), std::min(box.y1, upright[i].y1), std::max(box.x2, upright[i].x2),
                       std::max(box.y2, upright[i].y2)};
            outline.push_back(box);
        }
        upright = outline;
    }
    std::optional<std::vector<Index>> blocks = upright.size() > 1 ? text_blocks(upright, s) : std::nullopt;
    // on a page of lines, lines run across a gutter taken back, and the
    // lines chained anew
    if (blocks) {
        upright = gutter_lines_taken_back(upright, s);
        blocks = text_blocks(upright, s);
    }
    std::vector<double> first_line, last_line;  // the heights of each block's end lines
    if (blocks) {
        Boxes outline;
        for (const Index& block : *blocks) {
            first_line.push_back(height(upright[block.front()]));
            last_line.push_back(height(upright[block.back()]));
            Box box{kInf, kInf, -kInf, -kInf};
            for (std::size_t i : block) {
                const Box& line = upright[i];
                box = {std::min(box.x1, line.x1), std::min(box.y1, line.y1), std::max(box.x2, line.x2),
                       std::max(box.y2, line.y2)};
            }
            outline.push_back(box);
        }
        upright = outline;
    }
    // the margin where lines begin: the widest run of boxes from the left
    // edge no wider than margin_width of the span, followed by a gap down
    // the page wider than margin_gap of it, read last by top edge
    Index strip;
    if (upright.size() >= 3) {
        const Index by_left = sorted_by(upright.size(), [&](std::size_t i) { return upright[i].x1; });
        const double left = upright[by_left[0]].x1;
        double right = -kInf;
        for (const Box& x : upright) right = std::max(right, x.x2);
        std::size_t cut = 0;
        for (std::size_t k = 1; k < upright.size(); ++k) {
            double reach = -kInf;
            for (std::size_t q = 0; q < k; ++q) reach = std::max(reach, upright[by_left[q]].x2);
            if (reach - left > s.margin_width * (right - left)) break;
            if (upright[by_left[k]].x1 - reach > s.margin_gap * (right - left)) cut = k;
        }
        // beside lines: most of the other blocks are lines or blocks of lines
        std::size_t of_lines = 0;
        for (std::size_t k = cut; k < upright.size(); ++k) {
            const Box& x = upright[by_left[k]];
            const bool line = (height(x) > 0 && width(x) >= s.strip_line_aspect * height(x)) ||
                              height(x) <= s.strip_line_height * (page_y2 - page_y1);
            of_lines += line || (blocks && (*blocks)[by_left[k]].size() > 1) ? 1 : 0;
        }
        if (!(2 * of_lines > upright.size() - cut)) cut = 0;
        strip.assign(by_left.begin(), by_left.begin() + static_cast<std::ptrdiff_t>(cut));
        std::stable_sort(strip.begin(), strip.end(),
                         [&](std::size_t p, std::size_t q) { return upright[p].y1 < upright[q].y1; });
    }
    std::vector<bool> in_strip(upright.size(), false);
    for (std::size_t i : strip) in_strip[i] = true;
    // notes beside the main text of a page of lines: the main text is the
    // block of most lines with the blocks wider than note_share of it
    // centred over it; when it holds more lines than all others together,
    // the other blocks sharing some of its height with their centre beyond
    // the main block's left (right) edge are notes, read after the rest,
    // when all of them are at most note_share of the main block's width
    std::vector<bool> is_note(upright.size(), false);
    std::vector<bool> is_text(upright.size(), false);
    std::size_t main = 0;
    if (blocks && strip.empty() && upright.size() >= 2) {
        std::size_t total = 0, of_text = 0;
        for (std::size_t k = 0; k < blocks->size(); ++k) {
            total += (*blocks)[k].size();
            if ((*blocks)[k].size() > (*blocks)[main].size()) main = k;
        }
        const Box& M = upright[main];
        // blocks wider than a note and centred over the main block carry it
        // on where they reach well into the text above (below) and well
        // beyond it: by more than text_overlap of their line pitch, but no
        // deeper than line_inside of their first (last) line, grown outward
        // from the main block
        // a line of the text's hand or type starting where its lines start
        auto at_start = [&](std::size_t k) {
            const double h = first_line[k], hm = first_line[main];
            return std::fabs(h - hm) <= s.line_height_diff * std::max(h, hm) &&
                   std::fabs(upright[k].x1 - M.x1) <= s.last_line_start * h;
        };
        auto one_line = [&](std::size_t k) { return (*blocks)[k].size() == 1; };
        auto carries = [&](std::size_t k) {
            const Box& x = upright[k];
            return k != main && (width(x) > s.note_share * width(M) || (one_line(k) && at_start(k))) &&
                   xc(x) >= M.x1 && xc(x) <= M.x2;
        };
        auto pitch = [&](std::size_t k) {
            return s.text_overlap * height(upright[k]) /
                   static_cast<double>(std::max<std::size_t>((*blocks)[k].size(), 1));
        };
        is_text[main] = true;
        double bottom = M.y2, top = M.y1;
        {
            // down, in top order: a block starting at or below the bottom
            // reached ends the text
            std::vector<std::size_t> order;
            for (std::size_t k = 0; k < upright.size(); ++k)
                if (carries(k) && upright[k].y1 >= M.y1) order.push_back(k);
            std::stable_sort(order.begin(), order.end(),
                             [&](std::size_t p, std::size_t q) { return upright[p].y1 < upright[q].y1; });
            bool alone = false;  // the text ends in a line standing alone
            for (std::size_t k : order) {
                const double gap = upright[k].y1 - bottom;
                if (gap > s.line_gap * first_line[k]) break;
                // lines that do not overlap: through a line standing alone
                const bool runs_on = gap >= 0 && at_start(k) && (one_line(k) || alone);
                if (runs_on || (gap < 0 && bottom - upright[k].y1 > pitch(k) && upright[k].y2 - bottom > pitch(k) &&
                                bottom - upright[k].y1 <= s.line_inside * first_line[k])) {
                    is_text[k] = true;
                    if (upright[k].y2 >= bottom) alone = one_line(k);
                    bottom = std::max(bottom, upright[k].y2);
                }
            }
        }
        {
            std::vector<std::size_t> order;
            for (std::size_t k = 0; k < upright.size(); ++k)
                if (carries(k) && upright[k].y1 < M.y1) order.push_back(k);
            std::stable_sort(order.begin(), order.end(),
                             [&](std::size_t p, std::size_t q) { return upright[p].y2 > upright[q].y2; });
            bool alone = false;
            for (std::size_t k : order) {
                const double gap = top - upright[k].y2;
                if (gap > s.line_gap * last_line[k]) break;
                const bool runs_on = gap >= 0 && at_start(k) && (one_line(k) || alone);
                if (runs_on || (gap < 0 && upright[k].y2 - top > pitch(k) && top - upright[k].y1 > pitch(k) &&
                                upright[k].y2 - top <= s.line_inside * last_line[k])) {
                    is_text[k] = true;
                    if (upright[k].y1 <= top) alone = one_line(k);
                    top = std::min(top, upright[k].y1);
                }
            }
        }
        for (std::size_t k = 0; k < upright.size(); ++k) {
            if (!is_text[k]) continue;
            of_text += (*blocks)[k].size();
            top = std::min(top, upright[k].y1);
            bottom = std::max(bottom, upright[k].y2);
        }
        auto side_of = [&](std::size_t k) {
            if (is_text[k] || !(shared(upright[k].y1, upright[k].y2, top, bottom) > 0)) return -1;
            return xc(upright[k]) < M.x1 ? 0 : xc(upright[k]) > M.x2 ? 1 : -1;
        };
        bool wide[2] = {false, false};
        for (std::size_t k = 0; k < upright.size(); ++k)
            if (side_of(k) >= 0 && width(upright[k]) > s.note_share * width(M)) wide[side_of(k)] = true;
        if (2 * of_text > total)
            for (std::size_t k = 0; k < upright.size(); ++k) is_note[k] = side_of(k) >= 0 && !wide[side_of(k)];
    }
    auto read_those = [&](bool notes) {
        Index kept, got;
        for (std::size_t i = 0; i < upright.size(); ++i)
            if (!in_strip[i] && is_note[i] == notes) kept.push_back(i);
        for (std::size_t p : read_deskewed(pick(upright, kept), page_y1, page_y2, s)) got.push_back(kept[p]);
        return got;
    };
    Index out = read_those(false);
    const Index notes = read_those(true);
    if (!notes.empty()) {
        // right after the last block of the main text read
        std::size_t at = 0;
        for (std::size_t p = 0; p < out.size(); ++p)
            if (is_text[out[p]]) at = p;
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(at) + 1, notes.begin(), notes.end());
    }
    out.insert(out.end(), strip.begin(), strip.end());
    if (blocks) {
        Index lines;
        for (std::size_t k : out) lines.insert(lines.end(), (*blocks)[k].begin(), (*blocks)[k].end());
        out = lines;
    }
    if (units) {
        Index pieces;
        for (std::size_t u : out) pieces.insert(pieces.end(), (*units)[u].begin(), (*units)[u].end());
        out = pieces;
    }
    Index result;
    result.reserve(boxes.size());
    for (std::size_t p : out) result.push_back(idx[p]);
    for (std::size_t i : rest) result.push_back(i);
    return result;
}

}  // namespace quorlex::testing::reference_auto
