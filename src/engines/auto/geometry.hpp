// Small geometry of boxes and the number helpers the steps share.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engines/auto/arena.hpp"

namespace quorlex::auto_::detail {

inline double width(const Box& b) { return b.x2 - b.x1; }
inline double height(const Box& b) { return b.y2 - b.y1; }
inline double xc(const Box& b) { return (b.x1 + b.x2) / 2; }
inline double yc(const Box& b) { return (b.y1 + b.y2) / 2; }
// Length of the shared stretch of two intervals (negative when apart).
inline double shared(double a1, double a2, double b1, double b2) { return std::min(a2, b2) - std::max(a1, b1); }

// Whether the box can be placed: every coordinate finite and within 1e300,
// beyond which sums of coordinates could overflow (float32 input never
// comes near it).
inline bool placeable(const Box& x) {
    auto usable = [](double v) { return std::isfinite(v) && std::fabs(v) <= 1e300; };
    return usable(x.x1) && usable(x.y1) && usable(x.x2) && usable(x.y2);
}

// The smallest box holding both boxes (corners in order).
inline Box joined(const Box& p, const Box& q) {
    return {std::min(p.x1, q.x1), std::min(p.y1, q.y1), std::max(p.x2, q.x2), std::max(p.y2, q.y2)};
}
// The box with its corners in order: x1 <= x2 and y1 <= y2.
inline Box upright(const Box& x) {
    return {std::min(x.x1, x.x2), std::min(x.y1, x.y2), std::max(x.x1, x.x2), std::max(x.y1, x.y2)};
}

// Whether the box (corners in order) is a line of text.
inline bool is_line(const Box& b, const Settings& s) { return height(b) > 0 && width(b) >= s.line_aspect * height(b); }

// Whether two lines of text share as much of their width as a line and the
// next line of its column do.
inline bool share_most_width(const Box& p, const Box& q, const Settings& s) {
    return shared(p.x1, p.x2, q.x1, q.x2) > s.line_width_share * std::max(width(p), width(q));
}

// Median of the values (mean of the middle two for an even count).
inline double median(Buffer<double>& v) {
    if (v.empty()) return 0.0;  // an empty band (settings that read every band as rows)
    const std::size_t n = v.size();
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(v.begin(), mid, v.end());
    if (n % 2 == 1) return *mid;
    // the lower middle value is the largest of those before the upper one
    return (*std::max_element(v.begin(), mid) + *mid) / 2;
}

// Index of the first of the sorted values `v` not below `x` (v.size() if
// none), found without branches on the values.
inline std::size_t first_not_below(const Buffer<double>& v, double x) {
    std::size_t n = v.size();
    if (n == 0) return 0;
    const double* base = v.data();
    while (n > 1) {
        const std::size_t half = n / 2;
        base = base[half] < x ? base + half : base;
        n -= half;
    }
    return static_cast<std::size_t>(base - v.data()) + (*base < x ? 1 : 0);
}

// The fewest of m boxes whose share (count / m) reaches `share`, m + 1 for
// none: a count is then known to reach the share, or not to, before all
// boxes are seen.
inline std::size_t fewest_reaching(std::size_t m, double share) {
    auto reaches = [&](std::size_t count) { return static_cast<double>(count) / static_cast<double>(m) >= share; };
    std::size_t lo = 0, hi = m + 1;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (mid <= m && reaches(mid)) hi = mid;
        else lo = mid + 1;
    }
    return lo;
}

// The first of the positions 0 .. n - 1 whose `gap(p)` is at least
// `least` (n if none), where gap(p) only grows with p.
template <class Gap>
std::size_t first_reaching(std::size_t n, Gap gap, double least) {
    std::size_t lo = 0;
    while (n > 0) {
        const std::size_t half = n / 2;
        if (gap(lo + half) >= least) {
            n = half;
        } else {
            lo += half + 1;
            n -= half + 1;
        }
    }
    return lo;
}

// Keeps `j`, at gap `g`, as the nearest so far in (best_gap, best): the
// smaller gap wins, and of equal gaps the box given first. The pairs of a
// page that are each other's nearest are found this way whatever order
// the candidates come in.
inline void keep_nearest(double g, std::size_t j, double& best_gap, std::size_t& best) {
    if (g < best_gap || (g == best_gap && j < best)) {
        best_gap = g;
        best = j;
    }
}

}  // namespace quorlex::auto_::detail
