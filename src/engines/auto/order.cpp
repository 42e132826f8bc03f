#include "engines/auto/order.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <memory_resource>
#include <numeric>
#include <optional>
#include <span>
#include <utility>
#include <tuple>
#include <type_traits>
#include <vector>

namespace quorlex::auto_ {
namespace detail {
namespace {

// Whether the build checks every memory access (AddressSanitizer).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCheckedAccesses = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kCheckedAccesses = true;
#else
constexpr bool kCheckedAccesses = false;
#endif
#else
constexpr bool kCheckedAccesses = false;
#endif

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
// Working memory of one call: every buffer of the steps below draws on
// the call's own arena (see order_boxes_within) through this allocator,
// and copies of a buffer draw on the same arena. Elements made without a
// value are left unset, as for a plain array: resizing a buffer that is
// written in full next costs no pass over its memory. A buffer that is
// read before it is written is given its value (`Buffer<T>(n, 0, mem)`).
template <class T>
class ArenaAllocator : public std::pmr::polymorphic_allocator<T> {
public:
    using std::pmr::polymorphic_allocator<T>::polymorphic_allocator;
    template <class U>
    ArenaAllocator(const ArenaAllocator<U>& other) noexcept  // NOLINT(google-explicit-constructor)
        : std::pmr::polymorphic_allocator<T>(other.resource()) {}
    ArenaAllocator select_on_container_copy_construction() const { return *this; }
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        std::pmr::polymorphic_allocator<T>::construct(p, std::forward<Args>(args)...);
    }
};
using Memory = ArenaAllocator<std::byte>;
template <class T>
using Buffer = std::vector<T, ArenaAllocator<T>>;
using Boxes = Buffer<Box>;
using Index = Buffer<std::size_t>;
// Yes-or-no flags, a byte each (plain loads and stores rather than bits).
using Flags = Buffer<std::uint8_t>;

double width(const Box& b) { return b.x2 - b.x1; }
double height(const Box& b) { return b.y2 - b.y1; }
double xc(const Box& b) { return (b.x1 + b.x2) / 2; }
double yc(const Box& b) { return (b.y1 + b.y2) / 2; }
// Length of the shared stretch of two intervals (negative when apart).
double shared(double a1, double a2, double b1, double b2) { return std::min(a2, b2) - std::max(a1, b1); }
// Whether the box can be placed: every coordinate finite and within 1e300,
// beyond which sums of coordinates could overflow (float32 input never
// comes near it).
bool placeable(const Box& x) {
    auto usable = [](double v) { return std::isfinite(v) && std::fabs(v) <= 1e300; };
    return usable(x.x1) && usable(x.y1) && usable(x.x2) && usable(x.y2);
}
// Whether the box (corners in order) is a line of text: at least eight
// times as wide as tall.
bool is_line(const Box& b) { return height(b) > 0 && width(b) >= 8.0 * height(b); }
// Whether two lines of text share more than 80% of the wider one's width,
// as a line and the next line of its column do.
bool share_most_width(const Box& p, const Box& q) {
    return shared(p.x1, p.x2, q.x1, q.x2) > 0.8 * std::max(width(p), width(q));
}
// The box with its corners in order: x1 <= x2 and y1 <= y2.
Box upright(const Box& x) {
    return {std::min(x.x1, x.x2), std::min(x.y1, x.y2), std::max(x.x1, x.x2), std::max(x.y1, x.y2)};
}

// Median of the values (mean of the middle two for an even count).
double median(Buffer<double>& v) {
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
std::size_t first_not_below(const Buffer<double>& v, double x) {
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

// The bits of a finite value as an integer in the same order: equal
// values (0 and -0 too) give equal integers.
std::uint64_t ordered_bits(double v) {
    const auto u = std::bit_cast<std::uint64_t>(v + 0.0);  // -0 + 0 is +0
    constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
    return (u & kSign) != 0 ? ~u : u | kSign;
}

// Working memory of sorted_by, kept from one sort to the next.
struct SortBuffers {
    explicit SortBuffers(Memory mem) : keys(mem), keys_out(mem), o_out(mem), count(mem) {}
    Buffer<std::uint64_t> keys, keys_out;
    Index o_out;
    Buffer<std::uint32_t> count;
};

// Positions sorted by `key`, ties in input order, into `o`.
template <class Key>
void sort_into(std::size_t n, Key key, Index& o, SortBuffers& buf) {
    using K = decltype(key(std::size_t{0}));
    constexpr std::size_t kRadixFrom = 40;
    if constexpr (std::is_same_v<K, double>) {
        if (n >= kRadixFrom) {
            // a stable radix sort a digit at a time, lowest first, over the
            // stretch of bits in which the keys differ (the low bits of values
            // from 32-bit floats are zero, the high ones often shared): no
            // comparisons whose outcome the processor must guess. Digits are
            // narrower for fewer keys, where clearing and summing the counts
            // would cost more than the keys themselves.
            Buffer<std::uint64_t>& keys = buf.keys;
            Buffer<std::uint64_t>& keys_out = buf.keys_out;
            Index& o_out = buf.o_out;
            keys.resize(n);
            keys_out.resize(n);
            o.resize(n);
            o_out.resize(n);
            std::uint64_t any = 0, all = ~std::uint64_t{0};
            for (std::size_t i = 0; i < n; ++i) {
                keys[i] = ordered_bits(key(i));
                o[i] = i;
                any |= keys[i];
                all &= keys[i];
            }
            const std::uint64_t differ = any ^ all;
            if (differ == 0) return;
            const int low = std::countr_zero(differ);
            const int span = 64 - std::countl_zero(differ) - low;
            // digit width of the fewest operations: a pass costs about four
            // per count and ten per key
            int digit = 8;
            double best = kInf;
            for (int d = 4; d <= 11; ++d) {
                const double cost = static_cast<double>((span + d - 1) / d) *
                                    (4.0 * static_cast<double>(std::size_t{1} << d) + 10.0 * static_cast<double>(n));
                if (cost < best) {
                    best = cost;
                    digit = d;
                }
            }
            const std::uint64_t mask = (std::uint64_t{1} << digit) - 1;
            Buffer<std::uint32_t>& count = buf.count;
            count.resize(std::size_t{1} << digit);
            for (int shift = low; shift < low + span; shift += digit) {
                std::fill(count.begin(), count.end(), 0);
                for (std::uint64_t k : keys) ++count[(k >> shift) & mask];
                std::uint32_t at = 0;
                for (std::uint32_t& c : count) at += std::exchange(c, at);
                for (std::size_t p = 0; p < n; ++p) {
                    const std::uint32_t to = count[(keys[p] >> shift) & mask]++;
                    keys_out[to] = keys[p];
                    o_out[to] = o[p];
                }
                keys.swap(keys_out);
                o.swap(o_out);
            }
            return;
        }
    }
    // each key computed once, and the position breaking ties: the same
    // order as a stable sort, at the price of an unstable one
    // (the keys of a few boxes, the usual band, on the stack)
    auto sort_keyed = [&](std::pair<K, std::size_t>* keyed) {
        for (std::size_t i = 0; i < n; ++i) keyed[i] = {key(i), i};
        std::sort(keyed, keyed + n);
        o.resize(n);
        for (std::size_t p = 0; p < n; ++p) o[p] = keyed[p].second;
    };
    if (n < kRadixFrom) {
        std::array<std::pair<K, std::size_t>, kRadixFrom> keyed;
        sort_keyed(keyed.data());
        return;
    }
    Buffer<std::pair<K, std::size_t>> keyed(n, o.get_allocator());
    sort_keyed(keyed.data());
}

// Positions sorted by `key`, ties in input order.
template <class Key>
Index sorted_by(std::size_t n, Key key, Memory mem) {
    Index o(mem);
    SortBuffers buf(mem);
    sort_into(n, key, o, buf);
    return o;
}

// For each box, the other boxes whose x-extent strictly overlaps its own
// (in no particular order), stored as one flat list with an offset per box.
class XNeighbours {
public:
    // `by_left` holds the positions of `b` sorted by left edge. With more
    // than `max_pairs` overlapping pairs the lists are left empty and
    // `too_many()` is true, found without looking at the pairs.
    XNeighbours(const Boxes& b, const Index& by_left, std::size_t max_pairs = kNone)
        : mem_(b.get_allocator()), start_(b.size() + 1, mem_), widest_(mem_), right_from_(mem_) {
        const std::size_t m = b.size();
        start_[0] = 0;
        Buffer<double> lefts(m, mem_);
        for (std::size_t p = 0; p < m; ++p) lefts[p] = b[by_left[p]].x1;
        // Boxes starting at or after box i (by_left[p]) overlap it only if
        // they start before it ends: those at positions p + 1 .. ends[p] - 1.
        // Of these, the ones of positive width overlap it: the shared stretch
        // runs from the later left edge to the nearer right edge, and box i
        // reaches past the later left edge. A box of no width overlaps none.
        // (`positive` counts the boxes of positive width before each position)
        Index ends(m, mem_), positive(m + 1, mem_), cover(m + 1, 0, mem_);
        positive[0] = 0;
        right_from_.resize(m);
        std::size_t pairs = 0;
        for (std::size_t p = 0; p < m; ++p) {
            const Box& bi = b[by_left[p]];
            positive[p + 1] = positive[p] + (bi.x2 > bi.x1 ? 1 : 0);
            right_from_[by_left[p]] = first_not_below(lefts, bi.x2);
            ends[p] = std::max(right_from_[by_left[p]], p + 1);
            ++cover[p + 1];  // box p's stretch of later boxes, as differences
            --cover[ends[p]];
        }
        // each box's list: the boxes before it whose stretch covers it, and
        // those of its own stretch (sizes counted here, so that the pairs are
        // looked at once, to write them into place)
        std::size_t covering = 0;
        for (std::size_t p = 0; p < m; ++p) {
            const std::size_t i = by_left[p];
            covering += cover[p];
            const std::size_t after = positive[ends[p]] - positive[p + 1];
            start_[i + 1] = after + (b[i].x2 > b[i].x1 ? covering : 0);
            pairs += after;
        }
        if (pairs > max_pairs) {
            std::fill(start_.begin(), start_.end(), 0);
            too_many_ = true;
            return;
        }
        for (std::size_t i = 0; i < m; ++i) start_[i + 1] += start_[i];
        items_ = {mem_.allocate_object<std::size_t>(start_[m]), start_[m]};
        Index fill(start_.begin(), start_.end() - 1, mem_);
        widest_.resize(m, 0.0);
        Buffer<double> widths(m, mem_);  // by position in the order by left edge
        for (std::size_t p = 0; p < m; ++p) widths[p] = width(b[by_left[p]]);
        for (std::size_t p = 0; p < m; ++p) {
            const std::size_t i = by_left[p];
            const double wi = widths[p];
            std::size_t at = fill[i];
            double widest_after = 0;
            for (std::size_t q = p + 1; q < ends[p]; ++q) {
                if (!(widths[q] > 0)) continue;  // of no width: overlaps nothing
                const std::size_t j = by_left[q];
                items_[at++] = j;
                items_[fill[j]++] = i;
                widest_after = std::max(widest_after, widths[q]);
                widest_[j] = std::max(widest_[j], wi);
            }
            fill[i] = at;
            widest_[i] = std::max(widest_[i], widest_after);
        }
    }
    XNeighbours(const XNeighbours&) = delete;
    XNeighbours& operator=(const XNeighbours&) = delete;
    ~XNeighbours() {
        if (items_.data() != nullptr) mem_.deallocate_object(items_.data(), items_.size());
    }
    bool too_many() const { return too_many_; }
    // The first position in the order by left edge given whose box starts
    // at or right of box i's right edge.
    std::size_t right_from(std::size_t i) const { return right_from_[i]; }
    // The width of the widest box overlapping box i (0 for none).
    double widest(std::size_t i) const { return widest_[i]; }
    std::span<const std::size_t> operator[](std::size_t i) const {
        return items_.subspan(start_[i], start_[i + 1] - start_[i]);
    }

private:
    Memory mem_;
    Index start_;
    std::span<std::size_t> items_;
    Buffer<double> widest_;
    Index right_from_;
    bool too_many_ = false;
};

// The value at which the running sum of weights, taken in order of value
// (ties in the order given), reaches half their total summed in the order
// given. Weights are positive.
//
// Taken in order of value, the negative values come first, then the zeros
// in the order given, then the positive values. An upright page has mostly
// zero drifts, and their sum reaches half the total before the positive
// values are needed: only the values below zero are sorted then.
double weighted_median(const Buffer<std::pair<double, double>>& drifts) {
    double total = 0;
    for (const auto& d : drifts) total += d.second;
    const double half = 0.5 * total;
    Buffer<std::pair<double, double>> below(drifts.get_allocator()), above(drifts.get_allocator());
    for (const auto& d : drifts) {
        if (d.first < 0) below.push_back(d);
        else if (d.first > 0) above.push_back(d);
    }
    const auto by_value = [](const auto& p, const auto& q) { return p.first < q.first; };
    std::stable_sort(below.begin(), below.end(), by_value);
    double running = 0;
    for (const auto& d : below)
        if ((running += d.second) >= half) return d.first;
    double last = below.empty() ? 0.0 : below.back().first;
    for (const auto& d : drifts) {
        if (d.first != 0) continue;
        if ((running += d.second) >= half) return d.first;
        last = d.first;
    }
    std::stable_sort(above.begin(), above.end(), by_value);
    for (const auto& d : above)
        if ((running += d.second) >= half) return d.first;
    // rounding left the running sum short of half the total: the largest
    return above.empty() ? last : above.back().first;
}

// The page's skew as the drift of a column's edges per unit of height, or 0
// for an upright page. Boxes stacked in one column give the drift of their
// left and of their right edges; cells of one row give the drift of their
// centres per unit of width, which a skew makes the opposite of the column
// drift. Each drift weighs as much as the distance it is measured over.
//
// `by_left`, if given, holds the boxes sorted by left edge (ties in input
// order), the order `xs` was built from; `right_of`, if given, receives for
// each box the nearest box to its right sharing some of its height (m for
// none) when the rows are looked at;
// `gap_below`, if given, receives for each box the gap to the nearest box
// below it sharing its x-range, as typical_gap reads it among all boxes
// (infinity for none), when there are at least 3 boxes.
double skew(const Boxes& b, const XNeighbours& xs, double page_height, const Settings& s,
            const Index* by_left_given = nullptr, Index* right_of = nullptr,
            Buffer<double>* gap_below = nullptr) {
    const std::size_t m = b.size();
    if (m < 3) return 0;
    // (drift, weight): left edges, then right edges, then rows
    Buffer<std::pair<double, double>> drifts(b.get_allocator()), right_edges(b.get_allocator());
    drifts.reserve(3 * m);
    right_edges.reserve(m);
    if (gap_below != nullptr) gap_below->resize(m);
    for (std::size_t i = 0; i < m; ++i) {
        double best = kInf;
        std::size_t nearest = 0;
        // the same walk over the neighbours finds the gap below for the bands
        double gap = kInf;
        const Box& bi = b[i];
        const double middle = (bi.y1 + bi.y2) / 2;
        // a box below starts at or below this box's middle (less than half
        // its height above its bottom), and its centre lies lower
        const double low_enough = bi.y2 - 0.5 * height(bi);
        const double centre = yc(bi), wi = width(bi);
        for (std::size_t j : xs[i]) {
            const Box& bj = b[j];
            if (bj.y1 - middle > 0) gap = std::min(gap, std::max(bj.y1 - bi.y2, 0.0));
            if (!(bj.y1 >= low_enough)) continue;  // most boxes above fail here
            const double dy = yc(bj) - centre;
            if (dy > 0 && (dy < best || (dy == best && j < nearest)) &&
                shared(bi.x1, bi.x2, bj.x1, bj.x2) > 0.8 * std::max(wi, width(bj))) {
                best = dy;
                nearest = j;
            }
        }
        if (gap_below != nullptr) (*gap_below)[i] = gap;
        if (best < kInf) {
            drifts.emplace_back((b[nearest].x1 - b[i].x1) / best, best);
            right_edges.emplace_back((b[nearest].x2 - b[i].x2) / best, best);
        }
    }
    drifts.insert(drifts.end(), right_edges.begin(), right_edges.end());
    // rows: each box and the nearest box to its right sharing some of its
    // height, when their centres lie within half the lower one's height (and
    // a hundredth of the page's height) and their heights differ by at most
    // a quarter
    Index sorted_here(b.get_allocator());
    if (by_left_given == nullptr) sorted_here = sorted_by(m, [&](std::size_t i) { return b[i].x1; }, b.get_allocator());
    const Index& by_left = by_left_given != nullptr ? *by_left_given : sorted_here;
    // (the left edges in that order only when `xs` does not know the boxes
    // starting right of each)
    Buffer<double> lefts(b.get_allocator());
    if (by_left_given == nullptr)
        for (std::size_t p = 0; p < m; ++p) lefts.push_back(b[by_left[p]].x1);
    if (right_of != nullptr) right_of->assign(m, m);
    for (std::size_t i = 0; i < m; ++i) {
        const std::size_t from = by_left_given != nullptr ? xs.right_from(i) : first_not_below(lefts, b[i].x2);
        for (std::size_t p = from; p < m; ++p) {
            const std::size_t j = by_left[p];
            if (j == i || !(shared(b[i].y1, b[i].y2, b[j].y1, b[j].y2) > 0)) continue;
            if (right_of != nullptr) (*right_of)[i] = j;
            const double across = xc(b[j]) - xc(b[i]);
            const double hi = height(b[i]), hj = height(b[j]);
            if (across > 0 && std::fabs(yc(b[i]) - yc(b[j])) <= std::min(0.5 * std::min(hi, hj), 0.01 * page_height) &&
                std::fabs(hi - hj) <= 0.25 * std::max(hi, hj))
                drifts.emplace_back(-(yc(b[j]) - yc(b[i])) / across, across);
            break;
        }
    }
    if (drifts.size() < 2) return 0;
    const double slope = weighted_median(drifts);
    if (!(std::fabs(slope) > s.min_skew) || std::fabs(slope) > s.max_skew) return 0;
    return slope;
}

// The boxes turned upright against a skew `slope` about their mean centre.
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

// For each box, the box it stands beside as a side note, or m for none.
// `by_top` holds the boxes sorted by top edge (ties in any order).
Index side_notes(const Boxes& b, const XNeighbours& xs, const Settings& s, const Index* right_of,
                 const Index& by_top) {
    const std::size_t m = b.size();
    const Memory mem = b.get_allocator();
    Index anchor(m, m, mem);
    if (m < 2) return anchor;
    double widest = 0;
    for (const Box& x : b) widest = std::max(widest, width(x));
    // the box beside a note is 2.5 times as wide as the note and as any box
    // sharing the note's x-range: most boxes fail here at once, and on most
    // pages all of them do
    Index candidates(mem);
    for (std::size_t a = 0; a < m; ++a) {
        const double wa = width(b[a]);
        if (!(wa > 0 && height(b[a]) > 0)) continue;
        const double need = std::max(wa, xs.widest(a));
        if (widest >= s.note_ratio * need) candidates.push_back(a);
    }
    if (candidates.empty()) return anchor;
    // boxes by top edge, in blocks of 64 with the lowest bottom edge of
    // each, so that the boxes sharing some of a box's height are found
    // without visiting the blocks lying wholly above it
    constexpr std::size_t kBlock = 8;
    Buffer<double> tops(m, mem), block_bottom((m + kBlock - 1) / kBlock, -kInf, mem);
    for (std::size_t p = 0; p < m; ++p) {
        tops[p] = b[by_top[p]].y1;
        block_bottom[p / kBlock] = std::max(block_bottom[p / kBlock], b[by_top[p]].y2);
    }
    // the lowest bottom edge of the blocks up to each: no box of the blocks
    // before the first one reaching below a note's top shares its height
    Buffer<double> reach(block_bottom, mem);
    for (std::size_t blk = 1; blk < reach.size(); ++blk) reach[blk] = std::max(reach[blk], reach[blk - 1]);
    for (std::size_t a : candidates) {
        const Box& A = b[a];
        const double wa = width(A);
        // whether some box sharing some of the note's height meets `pred`
        // (stopping at the first that does). The boxes are visited from the
        // lowest top up: those starting within the note's height come first,
        // and they all share some of it.
        const auto end = static_cast<std::size_t>(std::lower_bound(tops.begin(), tops.end(), A.y2) - tops.begin());
        const auto first = static_cast<std::size_t>(std::upper_bound(reach.begin(), reach.end(), A.y1) - reach.begin());
        auto any_beside = [&](auto pred) {
            for (std::size_t blk = (end + kBlock - 1) / kBlock; blk-- > first;) {
                if (!(block_bottom[blk] > A.y1)) continue;
                for (std::size_t p = std::min(end, (blk + 1) * kBlock); p-- > blk * kBlock;) {
                    const std::size_t j = by_top[p];
                    if (j != a && shared(b[j].y1, b[j].y2, A.y1, A.y2) > 0 && pred(j)) return true;
                }
            }
            return false;
        };
        auto within = [&](std::size_t k) {
            const Box& K = b[k];
            return width(K) >= s.note_ratio * wa && A.y1 >= K.y1 - 0.1 * height(K) &&
                   A.y2 <= K.y2 + 0.1 * height(K);
        };
        for (int side = 0; side < 2; ++side) {
            auto beside = [&](std::size_t k) { return side == 0 ? A.x2 <= b[k].x1 : A.x1 >= b[k].x2; };
            auto outer = [&](std::size_t k) { return side == 0 ? b[k].x2 <= A.x1 : b[k].x1 >= A.x2; };
            // a box further out on this side: the note is not in a margin
            // (the nearest box to the right sharing some of the note's
            // height, when known, tells at once whether there is one)
            if (side == 1 && right_of != nullptr ? (*right_of)[a] != m : any_beside(outer)) continue;
            std::size_t k = m;
            double best = -kInf;
            any_beside([&](std::size_t j) {
                if (within(j) && beside(j)) {
                    const double sh = shared(b[j].y1, b[j].y2, A.y1, A.y2);
                    if (k == m || sh > best || (sh == best && j < k)) {  // the first box of the widest share
                        best = sh;
                        k = j;
                    }
                }
                return false;
            });
            if (k == m) continue;
            const Box& K = b[k];
            const double gap = A.x2 <= K.x1 ? K.x1 - A.x2 : A.x1 - K.x2;
            if (gap > wa) continue;  // too far from the box to stand beside it
            const double lo = std::min(A.x2, K.x2), hi = std::max(A.x1, K.x1);
            if (any_beside([&](std::size_t j) { return j != k && b[j].x2 > lo && b[j].x1 < hi; }))
                continue;  // another box stands between them
            bool wide = s.note_ratio * wa > width(K);
            for (std::size_t j : xs[a]) wide = wide || s.note_ratio * width(b[j]) > width(K);
            if (wide) continue;  // shares its x-range with wider boxes: not a margin
            anchor[a] = k;
            break;
        }
    }
    // a note beside a note is not one: it is read where it stands
    Index out(anchor, mem);
    for (std::size_t a = 0; a < m; ++a)
        if (anchor[a] != m && anchor[anchor[a]] != m) out[a] = m;
    return out;
}

// Boxes kept in one list, read as consecutive runs: run k is
// order[starts[k]] .. order[starts[k + 1] - 1].
struct Runs {
    Index order;
    Index starts;
    std::size_t count() const { return starts.size() - 1; }
    std::span<const std::size_t> operator[](std::size_t k) const {
        return {order.data() + starts[k], starts[k + 1] - starts[k]};
    }
};

// The boxes `o` in runs broken after each flagged position.
Runs split(Index o, const Flags& cut_after) {
    Runs runs{std::move(o), Index({0}, cut_after.get_allocator())};
    const std::size_t n = runs.order.size();
    for (std::size_t k = 0; k + 1 < n; ++k)
        if (cut_after[k]) runs.starts.push_back(k + 1);
    runs.starts.push_back(n);
    return runs;
}

// Median gap between each of the boxes `ids` and the nearest box below
// sharing its x-range, among the boxes of its group. `gap_below`, if given,
// holds that gap for each box (infinity for none), found before.
double typical_gap(const Boxes& b, std::span<const std::size_t> ids, const XNeighbours& xs, const Index& group,
                   const Buffer<double>* gap_below) {
    Buffer<double> nearest(b.get_allocator());
    nearest.reserve(ids.size());
    if (gap_below != nullptr) {
        for (std::size_t i : ids)
            if ((*gap_below)[i] < kInf) nearest.push_back((*gap_below)[i]);
        return nearest.empty() ? 0.0 : median(nearest);
    }
    for (std::size_t i : ids) {
        double best = kInf;
        const double middle = (b[i].y1 + b[i].y2) / 2;
        for (std::size_t j : xs[i]) {
            // a box below that overlaps a little (a detector's loose box)
            // counts as no gap; one that starts above the middle is not below
            if (b[j].y1 - middle > 0 && group[j] == group[i]) best = std::min(best, std::max(b[j].y1 - b[i].y2, 0.0));
        }
        if (best < kInf) nearest.push_back(best);
    }
    return nearest.empty() ? 0.0 : median(nearest);
}

// Median gap between each of the boxes `by_left` (sorted by left edge) and
// the nearest one of them to its right sharing its y-range. `right_of`, if
// given, holds that box for each box (b.size() for none).
double typical_gutter(const Boxes& b, const Index& by_left, const Index* right_of) {
    const std::size_t m = by_left.size();
    if (right_of != nullptr) {
        Buffer<double> nearest(b.get_allocator());
        nearest.reserve(m);
        for (std::size_t i : by_left)
            if ((*right_of)[i] != b.size()) nearest.push_back(b[(*right_of)[i]].x1 - b[i].x2);
        return nearest.empty() ? 0.0 : median(nearest);
    }
    Buffer<double> lefts(m, b.get_allocator());
    for (std::size_t p = 0; p < m; ++p) lefts[p] = b[by_left[p]].x1;
    Buffer<double> nearest(b.get_allocator());
    nearest.reserve(m);
    for (std::size_t i : by_left) {
        // the first box by left edge, from this box's right edge on, that
        // shares some of its height is the nearest one to its right
        for (std::size_t p = first_not_below(lefts, b[i].x2); p < m; ++p) {
            const std::size_t j = by_left[p];
            if (j != i && shared(b[i].y1, b[i].y2, b[j].y1, b[j].y2) > 0) {
                nearest.push_back(b[j].x1 - b[i].x2);
                break;
            }
        }
    }
    return nearest.empty() ? 0.0 : median(nearest);
}

// Parts between vertical gaps far wider than the page's gutters, left to
// right, of the boxes `by_left` (sorted by left edge, ties in input order).
// Each part keeps that order. `right_of` as for typical_gutter.
Runs folds(const Boxes& b, Index by_left, const Settings& s, const Index* right_of) {
    const std::size_t m = by_left.size();
    if (m < 2) return {std::move(by_left), Index({0, m}, b.get_allocator())};
    const double wide = s.fold_gap * typical_gutter(b, by_left, right_of);
    Flags cut(m - 1, b.get_allocator());
    double right = -kInf;
    for (std::size_t k = 0; k + 1 < m; ++k) {
        right = std::max(right, b[by_left[k]].x2);
        const double gap = b[by_left[k + 1]].x1 - right;
        cut[k] = gap > wide && gap > 0;
    }
    return split(std::move(by_left), cut);
}

// Bands of the part `part` between wide gaps across it, and its running
// head and foot, top to bottom; each band by top edge, ties in the part's
// order, which `o` holds: the part's boxes by top edge, ties in the part's
// order. `group` tells the part's boxes from others; `gap_below` as for
// typical_gap.
Runs bands(const Boxes& b, std::span<const std::size_t> part, Index o, const XNeighbours& xs, const Index& group,
           double page_y1, double page_y2, const Settings& s, const Buffer<double>* gap_below) {
    const std::size_t m = part.size();
    const Memory mem = b.get_allocator();
    if (m < 2) return {Index(part.begin(), part.end(), mem), Index({0, m}, mem)};
    const double wide = s.band_gap * typical_gap(b, part, xs, group, gap_below);
    Buffer<double> bottom(m, mem), top_of(m, mem);
    for (std::size_t k = 0; k < m; ++k) bottom[k] = std::max(k ? bottom[k - 1] : -kInf, b[o[k]].y2);
    for (std::size_t k = m; k-- > 0;) top_of[k] = std::min(k + 1 < m ? top_of[k + 1] : kInf, b[o[k]].y1);
    const double ph = page_y2 - page_y1;
    Flags cut(m - 1, mem);
    std::size_t first_head = m, last_foot = m;
    for (std::size_t k = 0; k + 1 < m; ++k) {
        const double gap = b[o[k + 1]].y1 - bottom[k];
        cut[k] = gap > wide && gap > 0;
        const bool head = gap > 0 && bottom[k] - b[o[0]].y1 <= s.head_height * ph &&
                          bottom[k] <= page_y1 + s.head_zone * ph;
        const bool foot = gap > 0 && bottom[m - 1] - top_of[k + 1] <= s.head_height * ph &&
                          top_of[k + 1] >= page_y2 - s.head_zone * ph;
        if (head && first_head == m) first_head = k;
        if (foot) last_foot = k;
    }
    if (first_head != m) cut[first_head] = true;
    if (last_foot != m) cut[last_foot] = true;
    return split(std::move(o), cut);
}

// The fewest of m boxes whose share (count / m) reaches `share`, m + 1 for
// none: a count is then known to reach the share, or not to, before all
// boxes are seen.
std::size_t fewest_reaching(std::size_t m, double share) {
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

// Whether the share of boxes with a neighbour beside them of nearly the
// same top and bottom reaches `share`; `b` is sorted by top edge.
bool reads_as_rows(const Boxes& b, double page_height, double share) {
    const std::size_t m = b.size();
    if (m < 4 || !std::isfinite(page_height)) return 0.0 >= share;
    const std::size_t needed = fewest_reaching(m, share);
    const double window = 0.01 * page_height;  // no two tops of one row are further apart
    std::size_t in_rows = 0;
    // the first box whose top is within the window above box i's: tops
    // only grow with i, so it only moves down
    std::size_t from = 0;
    for (std::size_t i = 0; i < m; ++i) {
        if (in_rows >= needed) return true;
        if (in_rows + (m - i) < needed) return false;
        while (from < m && b[from].y1 < b[i].y1 - window) ++from;
        for (std::size_t j = from; j < m && b[j].y1 <= b[i].y1 + window; ++j) {
            const double tol = std::min(0.25 * std::min(height(b[i]), height(b[j])), window);
            if (std::fabs(b[i].y1 - b[j].y1) <= tol && std::fabs(b[i].y2 - b[j].y2) <= tol &&
                (b[i].x2 <= b[j].x1 || b[j].x2 <= b[i].x1)) {
                ++in_rows;
                break;
            }
        }
    }
    return in_rows >= needed;
}

// Whether the share of boxes that are lines of text with the next line
// right below them reaches `share`. A line of text is at least eight times
// as wide as tall; the next line is a box below sharing more than 80% of
// the wider one's width and starting within half this box's height under
// it (or up to a quarter of it inside). Lines of text in side-by-side
// columns line up across the gutter as the cells of a row do. `b` is
// sorted by top edge.
bool reads_as_lines(const Boxes& b, double share) {
    const std::size_t m = b.size();
    if (m == 0) return 0.0 >= share;
    const std::size_t needed = fewest_reaching(m, share);
    std::size_t on_lines = 0;
    for (std::size_t i = 0; i < m; ++i) {
        if (on_lines >= needed) return true;
        if (on_lines + (m - i) < needed) return false;
        const double h = height(b[i]);
        if (!(width(b[i]) >= 8.0 * h)) continue;
        // the gap down to a box only grows with its top: the boxes in reach
        // are a stretch of `b`
        auto gap = [&](std::size_t j) { return b[j].y1 - b[i].y2; };
        for (std::size_t j = first_reaching(m, gap, -0.25 * h); j < m && gap(j) <= 0.5 * h; ++j) {
            if (j != i && share_most_width(b[i], b[j])) {
                ++on_lines;
                break;
            }
        }
    }
    return on_lines >= needed;
}

// Whether the boxes overlap by at least 80% of the smaller one's area.
bool same_box(const Box& p, const Box& q) {
    const double w = shared(p.x1, p.x2, q.x1, q.x2);
    const double h = shared(p.y1, p.y2, q.y1, q.y2);
    const double smaller = std::min(width(p) * height(p), width(q) * height(q));
    return w > 0 && h > 0 && w * h >= 0.8 * smaller;
}

// Row-major order: rows chained by centres less than half a median height apart.
Index rows(const Boxes& b) {
    const std::size_t m = b.size();
    const Memory mem = b.get_allocator();
    Buffer<double> h(m, mem);
    for (std::size_t i = 0; i < m; ++i) h[i] = height(b[i]);
    const double half = 0.5 * median(h);
    const Index ys = sorted_by(m, [&](std::size_t i) { return yc(b[i]); }, mem);
    Index row(m, 0, mem);
    for (std::size_t k = 1; k < m; ++k)
        row[ys[k]] = row[ys[k - 1]] + (yc(b[ys[k]]) - yc(b[ys[k - 1]]) > half ? 1 : 0);
    Index out = sorted_by(m, [&](std::size_t i) { return std::make_tuple(row[i], b[i].x1); }, mem);
    // two reports of one box (each covering most of the other) read the
    // higher one first, as in columns
    for (std::size_t k = 0; k + 1 < m; ++k)
        if (same_box(b[out[k]], b[out[k + 1]]) && yc(b[out[k + 1]]) < yc(b[out[k]])) std::swap(out[k], out[k + 1]);
    return out;
}

// A square matrix of bits, one row of 64-bit words per element.
// (The words are held in `storage`, cleared here, so that its memory can
// serve one matrix after another.)
class BitRows {
public:
    BitRows(Buffer<std::uint64_t>& storage, std::size_t n) : words_((n + 63) / 64), bits_(storage) {
        bits_.assign(n * words_, 0);
    }
    std::size_t words() const { return words_; }
    std::uint64_t* row(std::size_t i) { return bits_.data() + i * words_; }
    const std::uint64_t* row(std::size_t i) const { return bits_.data() + i * words_; }

private:
    std::size_t words_;
    Buffer<std::uint64_t>& bits_;
};

// Working memory of the column order, kept from one band to the next.
struct ColumnBuffers {
    explicit ColumnBuffers(Memory mem)
        : by_y(mem), by_x(mem), order(mem), rank(mem), above(mem), below(mem), sort(mem), xover(mem), before(mem),
          right(mem), blocked(mem), reach(mem), free(mem), open(mem), under(mem), over(mem), indeg(mem) {}
    Index by_y, by_x, order, rank, above, below;
    SortBuffers sort;
    Buffer<std::uint64_t> xover, before, right, blocked, reach, free, open, under, over;
    Buffer<std::int64_t> indeg;

    // Room for bands of up to `m` boxes (relation matrices for bands of
    // one word a row), taken at once rather than growing band by band.
    void reserve(std::size_t m) {
        for (Index* v : {&by_y, &by_x, &order, &rank, &above, &below, &sort.o_out}) v->reserve(m);
        for (auto* v : {&sort.keys, &sort.keys_out}) v->reserve(m);
        const std::size_t words = (m + 63) / 64, one_word = std::min<std::size_t>(m, 64);
        for (auto* v : {&right, &blocked, &reach, &free, &open}) v->reserve(words);
        for (auto* v : {&xover, &before, &under, &over}) v->reserve(one_word);
        indeg.reserve(m);
    }
};

// Makes `row` a row of `n` bits, all set.
void set_all(Buffer<std::uint64_t>& row, std::size_t n) {
    row.assign((n + 63) / 64, ~std::uint64_t{0});
    if (n % 64 != 0) row.back() = (std::uint64_t{1} << (n % 64)) - 1;
}

// Calls f(j) for each set bit j of the words [w0, w1) of a row.
template <class F>
void each_bit(const std::uint64_t* row, std::size_t w0, std::size_t w1, F f) {
    for (std::size_t w = w0; w < w1; ++w)
        for (std::uint64_t x = row[w]; x != 0; x &= x - 1) f(w * 64 + static_cast<std::size_t>(std::countr_zero(x)));
}

// Order by the column relations between the boxes `b` of a band, taken
// highest-then-leftmost first; `b` is sorted by top edge, then left edge.
//
// Boxes are numbered by the height of their centres here (ties in input
// order), so that the boxes lying between two boxes in height are a
// stretch of bits and every relation row is a handful of word operations.
// `neighbours(i, f)` calls f(box, j, in_band) for each box of the page whose
// x-extent strictly overlaps that of box i; `in_band` tells whether it is
// box j of `b`. `Words` is the number of 64-bit words of a relation row when
// known in advance (1 for the usual band of at most 64 boxes, so that the
// loops over words fold away), else 0. The order is kept in `buf.order`
// (until the next band), which is returned.
template <std::size_t Words, class Neighbours>
const Index& columns(const Boxes& b, Neighbours neighbours, const Settings& s, ColumnBuffers& buf) {
    const std::size_t m = b.size();
    const Index& by_y = buf.by_y;
    sort_into(m, [&](std::size_t i) { return yc(b[i]); }, buf.by_y, buf.sort);
    Index& rank = buf.rank;
    rank.resize(m);
    for (std::size_t r = 0; r < m; ++r) rank[by_y[r]] = r;
    // ranks [above[r], below[r]) hold the centres as high as rank r's
    Index& above = buf.above;
    Index& below = buf.below;
    above.resize(m);
    below.resize(m);
    for (std::size_t r = 0; r < m; ++r)
        above[r] = r > 0 && yc(b[by_y[r - 1]]) == yc(b[by_y[r]]) ? above[r - 1] : r;
    for (std::size_t r = m; r-- > 0;)
        below[r] = r + 1 < m && yc(b[by_y[r + 1]]) == yc(b[by_y[r]]) ? below[r + 1] : r + 1;

    // column neighbours: boxes sharing more than a fifth of the narrower width
    BitRows xover(buf.xover, m);
    const std::size_t nw = Words != 0 ? Words : xover.words();
    for (std::size_t i = 0; i < m; ++i) {
        const Box& bi = b[i];
        std::uint64_t* row = xover.row(rank[i]);
        auto column = [&](const Box& other, bool in_band) {
            return in_band &&
                   shared(bi.x1, bi.x2, other.x1, other.x2) > s.column_overlap * std::min(width(bi), width(other));
        };
        if constexpr (Words == 1) {
            // the row gathered in a register
            std::uint64_t bits = 0;
            neighbours(i, [&](const Box& other, std::size_t p, bool in_band) {
                if (column(other, in_band)) bits |= std::uint64_t{1} << rank[p];
            });
            row[0] = bits;
        } else {
            neighbours(i, [&](const Box& other, std::size_t p, bool in_band) {
                if (column(other, in_band)) row[rank[p] / 64] |= std::uint64_t{1} << (rank[p] % 64);
            });
        }
    }

    // before: a box precedes the column neighbours below it, and the boxes
    // to its right that no box between the two in height overlaps together
    // with both. Boxes are visited left to right so that `right` holds the
    // boxes whose centre lies further right.
    BitRows before(buf.before, m);
    Buffer<std::uint64_t>& right = buf.right;
    Buffer<std::uint64_t>& blocked = buf.blocked;
    Buffer<std::uint64_t>& reach = buf.reach;
    set_all(right, m);
    blocked.resize(nw);
    reach.resize(nw);
    const Index& by_x = buf.by_x;
    sort_into(m, [&](std::size_t i) { return xc(b[i]); }, buf.by_x, buf.sort);
    Buffer<std::int64_t>& indeg = buf.indeg;
    indeg.assign(m, 0);
    // with one word per row: the column neighbours of each box lying below
    // it (from the next lower centre on) and above it, as bits
    Buffer<std::uint64_t>& under = buf.under;
    Buffer<std::uint64_t>& over = buf.over;
    // with one word per row: the number of boxes before each, counted down
    // the columns of the relation in binary, bit k of every count in word k
    std::array<std::uint64_t, 7> tally{};  // counts below 64
    if constexpr (Words == 1) {
        under.resize(m);
        over.resize(m);
        for (std::size_t r = 0; r < m; ++r) {
            const std::uint64_t lower = below[r] >= 64 ? 0 : ~std::uint64_t{0} << below[r];
            const std::uint64_t upper = (std::uint64_t{1} << above[r]) - 1;  // above[r] <= r < 64
            under[r] = xover.row(r)[0] & lower;
            over[r] = xover.row(r)[0] & upper;
        }
    }
    for (std::size_t p = 0; p < m;) {
        std::size_t q = p;
        while (q < m && xc(b[by_x[q]]) == xc(b[by_x[p]])) {
            const std::size_t r = rank[by_x[q++]];
            right[r / 64] &= ~(std::uint64_t{1} << (r % 64));
        }
        if constexpr (Words == 1) {
            for (; p < q; ++p) {
                const std::size_t ri = rank[by_x[p]];
                std::uint64_t out = 0;
                if ((right[0] & ~xover.row(ri)[0]) != 0) {
                    std::uint64_t blocked = 0;
                    for (std::uint64_t x = under[ri]; x != 0; x &= x - 1)
                        blocked |= under[static_cast<std::size_t>(std::countr_zero(x))];
                    for (std::uint64_t x = over[ri]; x != 0; x &= x - 1)
                        blocked |= over[static_cast<std::size_t>(std::countr_zero(x))];
                    out = right[0] & ~xover.row(ri)[0] & ~blocked;
                }
                out |= under[ri];
                before.row(ri)[0] = out;
                // each bit of the row added into its column's count
                for (std::size_t k = 0; out != 0; ++k) {
                    const std::uint64_t carry = tally[k] & out;
                    tally[k] ^= out;
                    out = carry;
                }
            }
            continue;
        }
        for (; p < q; ++p) {
            const std::size_t ri = rank[by_x[p]];
            const std::uint64_t* xi = xover.row(ri);
            std::uint64_t* out = before.row(ri);
            // boxes to the right that are not column neighbours: the ones a
            // third box can part from this one
            std::size_t first = nw, last = 0;
            for (std::size_t w = 0; w < nw; ++w) {
                reach[w] = right[w] & ~xi[w];
                if (reach[w] != 0) {
                    first = std::min(first, w);
                    last = w + 1;
                }
            }
            if (first < last) {
                std::fill(blocked.begin() + static_cast<std::ptrdiff_t>(first),
                          blocked.begin() + static_cast<std::ptrdiff_t>(last), 0);
                // a neighbour k below this box parts it from the boxes below k
                // that k overlaps; one above, from those above k
                each_bit(xi, 0, nw, [&](std::size_t rk) {
                    const std::uint64_t* xk = xover.row(rk);
                    if (rk >= below[ri]) {
                        const std::size_t from = below[rk];
                        const std::size_t w0 = std::max(first, from / 64);
                        if (w0 >= last) return;
                        const std::uint64_t head = from / 64 == w0 ? ~std::uint64_t{0} << (from % 64) : ~std::uint64_t{0};
                        blocked[w0] |= xk[w0] & head;
                        for (std::size_t w = w0 + 1; w < last; ++w) blocked[w] |= xk[w];
                    } else if (rk < above[ri]) {
                        const std::size_t to = above[rk];  // ranks [0, to)
                        const std::size_t w1 = std::min(last, (to + 63) / 64);
                        if (w1 <= first) return;
                        for (std::size_t w = first; w + 1 < w1; ++w) blocked[w] |= xk[w];
                        const std::uint64_t tail =
                            w1 == (to + 63) / 64 && to % 64 != 0 ? (std::uint64_t{1} << (to % 64)) - 1 : ~std::uint64_t{0};
                        blocked[w1 - 1] |= xk[w1 - 1] & tail;
                    }
                });
                for (std::size_t w = first; w < last; ++w) out[w] = reach[w] & ~blocked[w];
            }
            // column neighbours below it
            const std::size_t from = below[ri];
            for (std::size_t w = from / 64; w < nw; ++w) {
                const std::uint64_t head = w == from / 64 ? ~std::uint64_t{0} << (from % 64) : ~std::uint64_t{0};
                out[w] |= xi[w] & head;
            }
            each_bit(out, 0, nw, [&](std::size_t rj) { ++indeg[rj]; });
        }
    }


    // Kahn's order, the free box with the lowest top (then left edge, then
    // position) first. The boxes come in that order, so free boxes are bits
    // of a row numbered by position and the next one is the lowest bit set.
    Index& out = buf.order;
    out.clear();
    // a cycle: go on at the box with fewest boxes left before it
    // (`left_before(r)` of the open ranks r)
    auto break_cycle = [&](auto is_open, auto left_before) {
        std::size_t pick_i = m;
        std::int64_t pick_count = 0;
        for (std::size_t i = 0; i < m; ++i) {
            const std::size_t r = rank[i];
            if (!is_open(r)) continue;
            const std::int64_t count = left_before(r);
            if (pick_i == m ||
                std::make_tuple(count, b[i].y1, b[i].x1) < std::make_tuple(pick_count, b[pick_i].y1, b[pick_i].x1)) {
                pick_i = i;
                pick_count = count;
            }
        }
        return pick_i;
    };
    if constexpr (Words == 1) {
        // one word each, kept in registers: the free boxes by position, and
        // the ranks not yet placed. The counts of boxes left before each
        // rank stay in binary down the columns of `tally`: placing a box
        // takes one from the count of every box in its row at once, and
        // the counts that reach zero free their boxes.
        std::uint64_t free = 0;
        std::uint64_t open = m == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << m) - 1;
        auto nonzero = [&] {
            std::uint64_t any = 0;
            for (std::uint64_t t : tally) any |= t;
            return any;
        };
        auto free_ranks = [&](std::uint64_t ranks) {
            for (; ranks != 0; ranks &= ranks - 1) free |= std::uint64_t{1} << by_y[static_cast<std::size_t>(std::countr_zero(ranks))];
        };
        free_ranks(open & ~nonzero());
        while (out.size() < m) {
            if (free == 0) {
                free = std::uint64_t{1} << break_cycle([&](std::size_t r) { return ((open >> r) & 1U) != 0; },
                                                       [&](std::size_t r) {
                                                           std::int64_t count = 0;
                                                           for (std::size_t k = 0; k < tally.size(); ++k)
                                                               count |= static_cast<std::int64_t>((tally[k] >> r) & 1U) << k;
                                                           return count;
                                                       });
            }
            const auto i = static_cast<std::size_t>(std::countr_zero(free));
            free &= free - 1;
            const std::size_t ri = rank[i];
            open &= ~(std::uint64_t{1} << ri);
            out.push_back(i);
            const std::uint64_t row = before.row(ri)[0] & open;
            // every count of the row less one, borrowing up the bits
            std::uint64_t borrow = row;
            for (std::size_t k = 0; borrow != 0 && k < tally.size(); ++k) {
                const std::uint64_t next = ~tally[k] & borrow;
                tally[k] ^= borrow;
                borrow = next;
            }
            free_ranks(row & ~nonzero());
        }
        return out;
    }
    Buffer<std::uint64_t>& free = buf.free;
    free.assign(nw, 0);
    std::size_t lowest_word = nw;  // no word before it has a bit set
    auto set_free = [&](std::size_t r) {
        const std::size_t k = by_y[r];
        free[k / 64] |= std::uint64_t{1} << (k % 64);
        lowest_word = std::min(lowest_word, k / 64);
    };
    for (std::size_t r = 0; r < m; ++r)
        if (indeg[r] == 0) set_free(r);
    Buffer<std::uint64_t>& open = buf.open;  // ranks not yet placed
    set_all(open, m);
    while (out.size() < m) {
        while (lowest_word < nw && free[lowest_word] == 0) ++lowest_word;
        if (lowest_word == nw) {
            const std::size_t pick =
                break_cycle([&](std::size_t r) { return ((open[r / 64] >> (r % 64)) & 1U) != 0; },
                            [&](std::size_t r) { return indeg[r]; });
            indeg[rank[pick]] = 0;
            set_free(rank[pick]);
            continue;
        }
        const std::uint64_t low = free[lowest_word] & (~free[lowest_word] + 1);
        free[lowest_word] ^= low;
        const std::size_t i = lowest_word * 64 + static_cast<std::size_t>(std::countr_zero(low));
        const std::size_t ri = rank[i];
        open[ri / 64] &= ~(std::uint64_t{1} << (ri % 64));
        out.push_back(i);
        const std::uint64_t* row = before.row(ri);
        for (std::size_t w = 0; w < nw; ++w)
            for (std::uint64_t x = row[w] & open[w]; x != 0; x &= x - 1) {
                const std::size_t rj = w * 64 + static_cast<std::size_t>(std::countr_zero(x));
                if (--indeg[rj] == 0) set_free(rj);
            }
    }
    return out;
}

// Lines of text chained into the blocks they make up, when at least
// `s.block_share` of the boxes `b` lie in such chains; else no runs. A line
// of text is at least eight times as wide as tall; its next line is the
// nearest line below of nearly its height (within a quarter of the taller
// one's) sharing more than 80% of the wider one's width and starting
// within half its height under it (or up to a quarter of it inside), and
// the two chain only when the first is also the nearest such line above
// the second (equal gaps: the box given first). Each chain reads from its
// top line down; chains come in the order of their top lines, boxes not
// chained as chains of one.
Runs text_blocks(const Boxes& b, const Settings& s, Memory mem) {
    const std::size_t m = b.size();
    Runs runs{Index(mem), Index({0}, mem)};
    // only lines chain: too few of them settle it at once
    const std::size_t needed = fewest_reaching(m, s.block_share);
    std::size_t lines = 0;
    for (const Box& x : b) lines += is_line(x) ? 1 : 0;
    if (lines < needed) return runs;
    const Index by_top = sorted_by(m, [&](std::size_t i) { return b[i].y1; }, mem);
    Index next(m, kNone, mem), prev(m, kNone, mem);
    Buffer<double> next_gap(m, kInf, mem), prev_gap(m, kInf, mem);
    for (std::size_t i = 0; i < m; ++i) {
        if (!is_line(b[i])) continue;
        const double h = height(b[i]);
        // the gap down to a box only grows with its top: the boxes in reach
        // are a stretch of `by_top`
        auto gap = [&](std::size_t p) { return b[by_top[p]].y1 - b[i].y2; };
        for (std::size_t p = first_reaching(m, gap, -0.25 * h); p < m && gap(p) <= 0.5 * h; ++p) {
            const std::size_t j = by_top[p];
            if (j == i || !is_line(b[j])) continue;
            const double hj = height(b[j]);
            if (!share_most_width(b[i], b[j]) || !(std::fabs(h - hj) <= 0.25 * std::max(h, hj))) continue;
            const double g = gap(p);
            if (g < next_gap[i] || (g == next_gap[i] && j < next[i])) {
                next_gap[i] = g;
                next[i] = j;
            }
            if (g < prev_gap[j] || (g == prev_gap[j] && i < prev[j])) {
                prev_gap[j] = g;
                prev[j] = i;
            }
        }
    }
    Flags chained(m, 0, mem), has_prev(m, 0, mem);
    std::size_t in_chains = 0;
    for (std::size_t i = 0; i < m; ++i) {
        if (next[i] == kNone || prev[next[i]] != i) {
            next[i] = kNone;
            continue;
        }
        has_prev[next[i]] = 1;
        for (std::size_t k : {i, next[i]}) {
            in_chains += chained[k] ? 0 : 1;
            chained[k] = 1;
        }
    }
    if (in_chains < needed) return runs;
    runs.order.reserve(m);
    runs.starts.reserve(m + 1);
    for (std::size_t i = 0; i < m; ++i) {
        if (has_prev[i]) continue;
        for (std::size_t k = i; k != kNone; k = next[k]) runs.order.push_back(k);
        runs.starts.push_back(runs.order.size());
    }
    return runs;
}

// Positions of the boxes `upright` (all placeable, corners in order) in reading
// order, or nothing when there are more than `max_boxes` of them or the
// pairs sharing x-ranges exceed `max_pairs_per_box` per box; every buffer
// drawn from `mem`.
std::optional<Index> order_placed(Boxes upright, double page_y1, double page_y2, std::size_t max_boxes,
                                  std::size_t max_pairs_per_box, const Settings& s, Memory mem) {
    const std::size_t m = upright.size();
    if (m > max_boxes) return std::nullopt;
    if (m <= 1) return Index(m, 0, mem);
    auto by_left_of = [&](const Boxes& v) { return sorted_by(m, [&](std::size_t i) { return v[i].x1; }, mem); };
    // the boxes overlapping each box horizontally, found once for the page
    // and narrowed to each part and band below
    Index by_left = by_left_of(upright);
    const std::size_t max_pairs = max_pairs_per_box >= kNone / m ? kNone : max_pairs_per_box * m;  // m >= 2
    const XNeighbours upright_xs(upright, by_left, max_pairs);
    if (upright_xs.too_many()) return std::nullopt;
    // the nearest box to the right of each, found for the skew and, on an
    // upright page without side notes, the gutters too
    Index right_of(mem);
    Buffer<double> gap_below(mem);
    const double slope = skew(upright, upright_xs, page_y2 - page_y1, s, &by_left, &right_of, &gap_below);
    const Boxes b = slope == 0 ? std::move(upright) : deskewed(upright, slope);
    std::optional<XNeighbours> turned_xs;
    if (slope != 0) {
        by_left = by_left_of(b);
        turned_xs.emplace(b, by_left);
    }
    const XNeighbours& xs = turned_xs ? *turned_xs : upright_xs;
    // the boxes by top edge, ties by left edge, then input order: sorted
    // once for the side notes and the bands of every part
    Index by_top = sorted_by(m, [&](std::size_t p) { return b[by_left[p]].y1; }, mem);
    for (std::size_t& p : by_top) p = by_left[p];
    const Index anchor = side_notes(b, xs, s, slope == 0 && right_of.size() == m ? &right_of : nullptr, by_top);
    // the boxes other than side notes by left edge, ties in input order
    std::erase_if(by_left, [&](std::size_t i) { return anchor[i] != m; });
    // the part or band each box is in, a number of its own for each, so
    // that neighbour lists are narrowed to them as they are read
    Index group(m, kNone, mem), place(m, 0, mem);
    std::size_t groups = 0;
    Boxes sb(mem);
    ColumnBuffers buffers(mem);
    if (m > 8) buffers.reserve(m);  // (bands of a few boxes need little room)
    Index row_order(mem);
    Index out(mem);
    out.reserve(m);
    const bool same_boxes = slope == 0 && by_left.size() == m && right_of.size() == m;
    const Runs parts = folds(b, std::move(by_left), s, same_boxes ? &right_of : nullptr);
    // the gaps below found with the skew serve for the same boxes without
    // side notes: parts lie wholly apart in x, so every box sharing the
    // x-range of a box of a part is in that part, and the neighbour lists
    // need no narrowing to it
    const bool gaps_found = same_boxes && gap_below.size() == m;
    // each part's boxes by top edge, ties in the part's order (a part keeps
    // the order by left edge): the page's order by top edge dealt out to
    // the parts
    Index part_of(m, kNone, mem);
    for (std::size_t k = 0; k < parts.count(); ++k)
        for (std::size_t i : parts[k]) part_of[i] = k;
    Runs tops{Index(parts.order.size(), mem), Index(parts.starts, mem)};
    {
        Index at(parts.starts.begin(), parts.starts.end() - 1, mem);
        for (std::size_t i : by_top)
            if (part_of[i] != kNone) tops.order[at[part_of[i]]++] = i;
    }
    for (std::size_t k = 0; k < parts.count(); ++k) {
        const std::span<const std::size_t> part = parts[k];
        for (std::size_t i : part) group[i] = groups;
        ++groups;
        const std::span<const std::size_t> part_tops = tops[k];
        const Runs part_bands = bands(b, part, Index(part_tops.begin(), part_tops.end(), mem), xs, group, page_y1, page_y2,
                                      s, gaps_found ? &gap_below : nullptr);
        for (std::size_t t = 0; t < part_bands.count(); ++t) {
            const std::span<const std::size_t> band = part_bands[t];
            sb.clear();
            for (std::size_t p = 0; p < band.size(); ++p) {
                sb.push_back(b[band[p]]);
                group[band[p]] = groups;
                place[band[p]] = p;
            }
            ++groups;
            auto neighbours = [&](std::size_t p, auto f) {
                const std::size_t i = band[p];
                for (std::size_t j : xs[i]) f(b[j], place[j], group[j] == group[i]);
            };
            // a band of 1 to 64 boxes has relation rows of one word
            const bool one_word = !sb.empty() && sb.size() <= 64;
            const bool tabular = reads_as_rows(sb, page_y2 - page_y1, s.row_share) && !reads_as_lines(sb, s.line_share);
            const Index& local = tabular ? (row_order = rows(sb))
                                 : one_word ? columns<1>(sb, neighbours, s, buffers)
                                            : columns<0>(sb, neighbours, s, buffers);
            for (std::size_t p : local) out.push_back(band[p]);
        }
    }
    // each side note right after its box (and after notes placed there before it)
    Index notes(mem);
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

// As order_boxes_within, with every buffer drawn from `mem`.
std::optional<std::vector<std::size_t>> order_within(std::span<const Box> boxes, double page_y1, double page_y2,
                                                     std::size_t max_boxes, std::size_t max_pairs_per_box,
                                                     const Settings& s, Memory mem) {
    Index idx(mem), rest(mem);
    idx.reserve(boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) (placeable(boxes[i]) ? idx : rest).push_back(i);
    // corners in either order: x1 <= x2 and y1 <= y2 from here on
    Boxes placed(mem);
    placed.reserve(idx.size());
    for (std::size_t i : idx) placed.push_back(upright(boxes[i]));
    // lines of text stacked into paragraphs are ordered as their blocks
    const Runs blocks = placed.size() > 1 ? text_blocks(placed, s, mem) : Runs{Index(mem), Index({0}, mem)};
    std::optional<Index> out;
    if (blocks.count() == 0) {
        out = order_placed(std::move(placed), page_y1, page_y2, max_boxes, max_pairs_per_box, s, mem);
    } else {
        Boxes outline(mem);
        outline.reserve(blocks.count());
        for (std::size_t k = 0; k < blocks.count(); ++k) {
            Box box{kInf, kInf, -kInf, -kInf};
            for (std::size_t i : blocks[k]) {
                box.x1 = std::min(box.x1, placed[i].x1);
                box.y1 = std::min(box.y1, placed[i].y1);
                box.x2 = std::max(box.x2, placed[i].x2);
                box.y2 = std::max(box.y2, placed[i].y2);
            }
            outline.push_back(box);
        }
        out = order_placed(std::move(outline), page_y1, page_y2, max_boxes, max_pairs_per_box, s, mem);
        if (out) {
            Index lines(mem);
            lines.reserve(placed.size());
            for (std::size_t k : *out)
                for (std::size_t i : blocks[k]) lines.push_back(i);
            *out = std::move(lines);
        }
    }
    if (!out) return std::nullopt;
    std::vector<std::size_t> result;
    result.reserve(boxes.size());
    for (std::size_t p : *out) result.push_back(idx[p]);
    for (std::size_t i : rest) result.push_back(i);
    return result;
}

}  // namespace
}  // namespace detail

std::optional<std::vector<std::size_t>> order_boxes_within(std::span<const Box> boxes, double page_y1,
                                                           double page_y2, std::size_t max_boxes,
                                                           std::size_t max_pairs_per_box, const Settings& s) {
    // The working memory of the call comes from one arena and is freed at
    // once on return, however many buffers the steps take. The steps take
    // about 600 bytes a box (lines stacked in long columns more): a page of
    // a few dozen boxes is served by a buffer on the stack, a larger one by
    // a block from the heap sized for it (further blocks only if that falls
    // short). The heap reuses one such block call after call as it is; a
    // chain of growing blocks, freed together, would be handed back to the
    // system and fetched anew on each call.
    // A page of more boxes than `max_boxes` is ordered only if enough of
    // them are lines of text to chain into fewer blocks: one pass over the
    // boxes tells most other such pages, before any memory is taken.
    if (boxes.size() > max_boxes) {
        std::size_t boxes_placed = 0, lines = 0;
        for (const Box& x : boxes) {
            if (!detail::placeable(x)) continue;
            ++boxes_placed;
            lines += detail::is_line(detail::upright(x)) ? 1 : 0;
        }
        // chains of lines are blocks of two lines or more; the other boxes
        // stay boxes of their own
        if (boxes_placed > max_boxes &&
            (lines < detail::fewest_reaching(boxes_placed, s.block_share) || boxes_placed - lines >= max_boxes))
            return std::nullopt;
    }
    constexpr std::size_t kOnStack = 16384;
    constexpr std::size_t kStackBoxes = 24;
    constexpr std::size_t kPerBox = 1024;
    constexpr std::size_t kLargestBlock = std::size_t{16} << 20;
    if constexpr (detail::kCheckedAccesses) {
        // each buffer a block of the heap of its own, so that an access
        // past its end is caught rather than landing in the next buffer
        return detail::order_within(boxes, page_y1, page_y2, max_boxes, max_pairs_per_box, s,
                                    detail::Memory(std::pmr::new_delete_resource()));
    }
    if (boxes.size() <= kStackBoxes) {
        std::array<std::byte, kOnStack> stack_memory;
        std::pmr::monotonic_buffer_resource arena(stack_memory.data(), stack_memory.size(),
                                                  std::pmr::new_delete_resource());
        return detail::order_within(boxes, page_y1, page_y2, max_boxes, max_pairs_per_box, s, detail::Memory(&arena));
    }
    std::pmr::monotonic_buffer_resource arena(std::min(boxes.size(), kLargestBlock / kPerBox) * kPerBox,
                                              std::pmr::new_delete_resource());
    return detail::order_within(boxes, page_y1, page_y2, max_boxes, max_pairs_per_box, s, detail::Memory(&arena));
}

std::vector<std::size_t> order_boxes(std::span<const Box> boxes, double page_y1, double page_y2,
                                     const Settings& s) {
    return *order_boxes_within(boxes, page_y1, page_y2, detail::kNone, detail::kNone, s);
}

}  // namespace quorlex::auto_
