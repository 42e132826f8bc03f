// Boxes are numbered by the height of their centres here (ties in input
// order), so that the boxes lying between two boxes in height are a
// stretch of bits and every relation row is a handful of word operations.
// A band of 1 to 64 boxes, the usual one, has relation rows of one word,
// kept in registers where the general path loops over words.
#include "engines/auto/columns.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <tuple>

#include "engines/auto/geometry.hpp"

namespace quorlex::auto_::detail {

void ColumnBuffers::reserve(std::size_t m) {
    for (Index* v : {&by_y, &by_x, &order, &rank, &above, &below, &sort.o_out, &near_above, &near_below, &gap_members})
        v->reserve(m);
    gap_start.reserve(2 * m + 2);
    for (auto* v : {&sort.keys, &sort.keys_out}) v->reserve(m);
    const std::size_t words = (m + 63) / 64, one_word = std::min<std::size_t>(m, 64);
    for (auto* v : {&right, &reach, &free, &open, &fewest}) v->reserve(words);
    for (auto* v : {&xover, &before, &under, &over, &waits, &pieces}) v->reserve(one_word);
    counts.reserve(words * static_cast<std::size_t>(std::bit_width(m)));
}

namespace {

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

// Counts below 2^levels for the n ranks of a row of bits, kept in binary
// down the bits: bit k of the count of rank r is bit r % 64 of level k of
// word r / 64. Adding one to (or taking one from) the count of every rank
// of a row then costs a few word operations a word, however many ranks it
// holds, where counting rank by rank costs one step a rank: a band of
// several columns relates most boxes to most others.
class BitCounts {
public:
    BitCounts(Buffer<std::uint64_t>& storage, std::size_t n)
        : words_((n + 63) / 64), levels_(static_cast<std::size_t>(std::bit_width(n))), n_(n), bits_(storage) {
        bits_.assign(words_ * levels_, 0);
    }

    // One more for each rank of the row.
    void add(const std::uint64_t* row) {
        for (std::size_t w = 0; w < words_; ++w) {
            std::uint64_t* level = bits_.data() + w * levels_;
            std::uint64_t carry = row[w];
            for (std::size_t k = 0; carry != 0 && k < levels_; ++k) {  // (counts stay below m)
                const std::uint64_t next = level[k] & carry;
                level[k] ^= carry;
                carry = next;
            }
        }
    }

    // One less for each rank of `ranks` in word w (each count at least
    // one): the ranks among them whose count is now zero.
    std::uint64_t take(std::size_t w, std::uint64_t ranks) {
        std::uint64_t* level = bits_.data() + w * levels_;
        std::uint64_t borrow = ranks, left = 0;
        for (std::size_t k = 0; k < levels_; ++k) {
            const std::uint64_t next = ~level[k] & borrow;
            level[k] ^= borrow;
            borrow = next;
            left |= level[k];
        }
        return ranks & ~left;
    }

    // The ranks of word w whose count is zero.
    std::uint64_t zero(std::size_t w) const {
        const std::uint64_t* level = bits_.data() + w * levels_;
        std::uint64_t left = 0;
        for (std::size_t k = 0; k < levels_; ++k) left |= level[k];
        const std::uint64_t in_row = w + 1 < words_ || n_ % 64 == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << (n_ % 64)) - 1;
        return ~left & in_row;
    }

    // The ranks of `ranks` with the lowest count among them, into `out`:
    // bit by bit from the highest, those with a zero there where any has.
    void fewest(const Buffer<std::uint64_t>& ranks, Buffer<std::uint64_t>& out) const {
        out.assign(ranks.begin(), ranks.end());
        for (std::size_t k = levels_; k-- > 0;) {
            std::uint64_t any = 0;
            for (std::size_t w = 0; w < words_; ++w) any |= out[w] & ~bits_[w * levels_ + k];
            if (any == 0) continue;
            for (std::size_t w = 0; w < words_; ++w) out[w] &= ~bits_[w * levels_ + k];
        }
    }

    // The count of rank r set to zero.
    void clear(std::size_t r) {
        std::uint64_t* level = bits_.data() + r / 64 * levels_;
        for (std::size_t k = 0; k < levels_; ++k) level[k] &= ~(std::uint64_t{1} << (r % 64));
    }

private:
    std::size_t words_, levels_, n_;
    Buffer<std::uint64_t>& bits_;
};

// The boxes by height of centre into `buf.by_y`, the rank of each box in
// that order into `buf.rank`, and for each rank r the ranks
// [above[r], below[r]) of the centres as high as its own.
void rank_by_height(const Boxes& b, ColumnBuffers& buf) {
    const std::size_t m = b.size();
    const Index& by_y = buf.by_y;
    sort_into(m, [&](std::size_t i) { return yc(b[i]); }, buf.by_y, buf.sort);
    Index& rank = buf.rank;
    rank.resize(m);
    for (std::size_t r = 0; r < m; ++r) rank[by_y[r]] = r;
    Index& above = buf.above;
    Index& below = buf.below;
    above.resize(m);
    below.resize(m);
    for (std::size_t r = 0; r < m; ++r)
        above[r] = r > 0 && yc(b[by_y[r - 1]]) == yc(b[by_y[r]]) ? above[r - 1] : r;
    for (std::size_t r = m; r-- > 0;)
        below[r] = r + 1 < m && yc(b[by_y[r + 1]]) == yc(b[by_y[r]]) ? below[r + 1] : r + 1;
}

// Column neighbours, by rank: boxes of the band sharing more than
// `s.column_overlap` of the narrower width. `Words` is 1 for rows of one
// word (gathered in a register), else 0.
template <std::size_t Words>
BitRows column_neighbours(const Boxes& b, const BandNeighbours& neighbours, const Settings& s,
                          ColumnBuffers& buf) {
    const std::size_t m = b.size();
    const Index& rank = buf.rank;
    BitRows xover(buf.xover, m);
    for (std::size_t i = 0; i < m; ++i) {
        const Box& bi = b[i];
        std::uint64_t* row = xover.row(rank[i]);
        auto column = [&](const Box& other, bool in_band) {
            return in_band &&
                   shared(bi.x1, bi.x2, other.x1, other.x2) > s.column_overlap * std::min(width(bi), width(other));
        };
        if constexpr (Words == 1) {
            std::uint64_t bits = 0;
            neighbours.each(i, [&](const Box& other, std::size_t p, bool in_band) {
                if (column(other, in_band)) bits |= std::uint64_t{1} << rank[p];
            });
            row[0] = bits;
        } else {
            neighbours.each(i, [&](const Box& other, std::size_t p, bool in_band) {
                if (column(other, in_band)) row[rank[p] / 64] |= std::uint64_t{1} << (rank[p] % 64);
            });
        }
    }
    return xover;
}

// Calls visit(r) for the rank of each box, left to right by centre, with
// `buf.right` holding the ranks of the boxes whose centre lies further
// right.
template <class Visit>
void left_to_right(const Boxes& b, ColumnBuffers& buf, Visit visit) {
    const std::size_t m = b.size();
    Buffer<std::uint64_t>& right = buf.right;
    set_all(right, m);
    const Index& by_x = buf.by_x;
    sort_into(m, [&](std::size_t i) { return xc(b[i]); }, buf.by_x, buf.sort);
    for (std::size_t p = 0; p < m;) {
        std::size_t q = p;
        while (q < m && xc(b[by_x[q]]) == xc(b[by_x[p]])) {
            const std::size_t r = buf.rank[by_x[q++]];
            right[r / 64] &= ~(std::uint64_t{1} << (r % 64));
        }
        for (; p < q; ++p) visit(buf.rank[by_x[p]]);
    }
}

// The nearest column neighbour above each rank (the one of the highest
// rank among those whose centre is higher) into `buf.near_above`, the
// nearest below (the lowest rank among those whose centre is lower) into
// `buf.near_below`, m where there is none; and the ranks grouped into
// `buf.gap_members` by the neighbour below (key nb < m), or by the one
// above where there is none below (key m + na), group k starting at
// `buf.gap_start[k]`.
void gaps_of_columns(const BitRows& xover, ColumnBuffers& buf, std::size_t m) {
    Index& na = buf.near_above;
    Index& nb = buf.near_below;
    na.assign(m, m);
    nb.assign(m, m);
    for (std::size_t r = 0; r < m; ++r) {
        const std::uint64_t* row = xover.row(r);
        // the ranks [0, above[r]) lie higher, [below[r], m) lower
        for (std::size_t w = buf.above[r] == 0 ? 0 : (buf.above[r] - 1) / 64 + 1; w-- > 0;) {
            std::uint64_t x = row[w];
            if (w == buf.above[r] / 64) x &= (std::uint64_t{1} << (buf.above[r] % 64)) - 1;
            if (x != 0) {
                na[r] = w * 64 + 63 - static_cast<std::size_t>(std::countl_zero(x));
                break;
            }
        }
        for (std::size_t w = buf.below[r] / 64; w < xover.words(); ++w) {
            std::uint64_t x = row[w];
            if (w == buf.below[r] / 64) x &= ~std::uint64_t{0} << (buf.below[r] % 64);
            if (x != 0) {
                nb[r] = w * 64 + static_cast<std::size_t>(std::countr_zero(x));
                break;
            }
        }
    }
    // grouped by key (a counting sort over 2m + 1 keys)
    auto key = [&](std::size_t r) { return nb[r] != m ? nb[r] : m + na[r]; };
    Index& start = buf.gap_start;
    start.assign(2 * m + 2, 0);
    for (std::size_t r = 0; r < m; ++r) ++start[key(r) + 1];
    for (std::size_t k = 0; k + 1 < start.size(); ++k) start[k + 1] += start[k];
    Index& members = buf.gap_members;
    members.resize(m);
    for (std::size_t r = 0; r < m; ++r) members[start[key(r)]++] = r;
    // each start moved on to the next group's: moved back
    for (std::size_t k = start.size() - 1; k > 0; --k) start[k] = start[k - 1];
    start[0] = 0;
}

// Calls f(rk) for each rank rk other than ri that stands in the same gap of
// a column as ri: its nearest column neighbours above and below are those
// of ri, at least one of them a box.
template <class F>
void each_in_gap(std::size_t ri, const ColumnBuffers& buf, std::size_t m, F f) {
    const std::size_t na = buf.near_above[ri], nb = buf.near_below[ri];
    if (na == m && nb == m) return;
    const std::size_t k = nb != m ? nb : m + na;
    for (std::size_t p = buf.gap_start[k]; p < buf.gap_start[k + 1]; ++p) {
        const std::size_t rk = buf.gap_members[p];
        if (rk != ri && buf.near_above[rk] == na && buf.near_below[rk] == nb) f(rk);
    }
}

// Whether box `upper` lies above box `lower`, not beside it: it reaches
// into it by no more than the share `s.row_edge_tolerance` of the shorter
// height (the most by which the edges of cells of one row differ).
bool lies_above(const Box& upper, const Box& lower, const Settings& s) {
    return upper.y2 - lower.y1 <= s.row_edge_tolerance * std::min(height(upper), height(lower));
}

// The "before" relation of the box of rank ri (its row `out`, over ranks)
// mended for the boxes standing in the same gap of a column as it, that
// are not its column neighbours: there the one above reads first, not the
// one to the left (a letter heading over the short first entry of its
// letter, each too narrow to overlap the other).
void read_gaps_down(const Boxes& b, std::size_t ri, const BitRows& xover, std::uint64_t* out, const Settings& s,
                    const ColumnBuffers& buf) {
    const std::size_t m = b.size();
    const Box& bi = b[buf.by_y[ri]];
    each_in_gap(ri, buf, m, [&](std::size_t rk) {
        if (((xover.row(ri)[rk / 64] >> (rk % 64)) & 1U) != 0) return;
        const Box& bk = b[buf.by_y[rk]];
        const std::uint64_t bit = std::uint64_t{1} << (rk % 64);
        if (xc(bk) > xc(bi) && lies_above(bk, bi, s)) out[rk / 64] &= ~bit;
        if (xc(bk) < xc(bi) && lies_above(bi, bk, s)) out[rk / 64] |= bit;
    });
}

// Whether the box `low`, with no column neighbour above it, is set low
// beside the box `high` (on either side of it): `high` starts above its
// top by more than the share `s.low_start` of the shorter height and runs
// on past that top (docs/auto.md step 8).
bool set_low_beside(const Box& low, const Box& high, const Settings& s) {
    return high.y2 > low.y1 &&
           low.y1 - high.y1 > s.low_start * std::min(height(low), height(high));
}

// For each rank t with no column neighbour above it, the boxes its column
// waits for into row t of `waits`: the boxes it is set low beside that are
// not its column neighbours, and the column neighbours above each of them
// (the column beside, from its top down to where it runs past). Whether
// any rank waits at all is returned.
bool columns_waited_for(const Boxes& b, const BitRows& xover, BitRows& waits, const Settings& s,
                        const ColumnBuffers& buf) {
    const std::size_t m = b.size();
    bool any = false;
    for (std::size_t t = 0; t < m; ++t) {
        if (buf.near_above[t] != m) continue;
        const Box& bt = b[buf.by_y[t]];
        const std::uint64_t* xt = xover.row(t);
        std::uint64_t* w = waits.row(t);
        bool between = false;  // set low beside a box on its left too, or two
        std::size_t past = 0;
        for (std::size_t rk = 0; rk < m && !between; ++rk) {
            const std::uint64_t bit = std::uint64_t{1} << (rk % 64);
            const Box& bk = b[buf.by_y[rk]];
            if (rk == t || (xt[rk / 64] & bit) != 0 || !set_low_beside(bt, bk, s)) continue;
            if (!(xc(bk) > xc(bt)) || ++past > 1) {
                between = true;
                break;
            }
            w[rk / 64] |= bit;
            // its column above it: its neighbours among the ranks [0, above[rk])
            const std::uint64_t* xk = xover.row(rk);
            const std::size_t to = buf.above[rk];
            for (std::size_t k = 0; k * 64 < to; ++k) {
                const std::uint64_t upper =
                    to - k * 64 >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (to - k * 64)) - 1;
                w[k] |= xk[k] & upper;
            }
        }
        // only a column set low (docs/auto.md step 8), with no column
        // running past its top on its left (a newspaper's middle column
        // under a picture left out is read where it stands): the column beside
        // starts higher above its top than s.low_gap times its height and
        // runs on beside it past s.low_beside of it; else it is a column of
        // its own that merely starts lower (a newspaper's, under something
        // left out), read where it stands
        double top = bt.y1, bottom = bt.y2, beside = bt.y1;
        each_bit(w, 0, xover.words(), [&](std::size_t rk) {
            top = std::min(top, b[buf.by_y[rk]].y1);
            beside = std::max(beside, b[buf.by_y[rk]].y2);
        });
        each_bit(xt, buf.below[t] / 64, xover.words(), [&](std::size_t rk) {
            if (rk >= buf.below[t]) bottom = std::max(bottom, b[buf.by_y[rk]].y2);
        });
        if (!between && bt.y1 - top > s.low_gap * (bottom - bt.y1) &&
            beside - bt.y1 > s.low_beside * (bottom - bt.y1)) {
            any = true;
        } else {
            std::fill(w, w + xover.words(), 0);
        }
    }
    return any;
}

// The "before" relation of the box of rank ri (its row `out`) mended where
// its column is set low beside a column that started higher: it comes
// before none of the boxes that the top of its column (itself, or a column
// neighbour above it with none above) waits for, unless they are its own
// column neighbours. So a figure set low beside a column of text, and its
// caption, are read after the column, not before it.
void wait_for_columns_beside(std::size_t ri, const BitRows& xover, const BitRows& waits, std::uint64_t* out,
                             const ColumnBuffers& buf) {
    const std::size_t m = buf.near_above.size(), nw = xover.words();
    const std::uint64_t* xi = xover.row(ri);
    auto wait_for = [&](std::size_t t) {
        if (buf.near_above[t] != m) return;
        const std::uint64_t* w = waits.row(t);
        for (std::size_t k = 0; k < nw; ++k) out[k] &= ~(w[k] & ~xi[k]);
    };
    wait_for(ri);
    each_bit(xi, 0, (buf.above[ri] + 63) / 64, [&](std::size_t t) {
        if (t < buf.above[ri]) wait_for(t);
    });
}

// Whether bit r of a row of bits is set.
bool has(const std::uint64_t* row, std::size_t r) { return ((row[r / 64] >> (r % 64)) & 1U) != 0; }

// Pieces beside a row (docs/auto.md step 8): for each rank c with a column
// neighbour above it (the nearest, a), the boxes to the right of both,
// neighbours of neither, centred within a's height and sharing more than
// `s.row_piece_share` of their own height with it, no taller than it and
// at most `s.row_piece_width` of its width, starting within
// `s.row_piece_gap` of their own height after its right edge, no rule (not
// `s.line_aspect` times as tall as wide), that end above c's top and stand
// in no column of their own beside c (every column neighbour of
// theirs starting above c's bottom is one of c's too). Each is read before
// c and before the column neighbours of c below it that lie to its left:
// the pair's bits are returned, each in the other's row (in `buf.pieces`;
// none where no pair is found, the usual case, which so costs no matrix).
// So a subscript at the end of a heading, or a formula's piece beside its
// row, is read with that row, where a column to the right, which goes on
// beside c, is read after the column on the left.
std::optional<BitRows> pieces_beside_rows(const Boxes& b, const BitRows& xover, const Settings& s,
                                          ColumnBuffers& buf) {
    const std::size_t m = b.size();
    const Index& by_y = buf.by_y;
    std::optional<BitRows> pieces;
    auto pair = [&](std::size_t piece, std::size_t lower) {
        if (!pieces) pieces.emplace(buf.pieces, m);
        pieces->row(piece)[lower / 64] |= std::uint64_t{1} << (lower % 64);
        pieces->row(lower)[piece / 64] |= std::uint64_t{1} << (piece % 64);
    };
    for (std::size_t c = 0; c < m; ++c) {
        const std::size_t a = buf.near_above[c];
        if (a == m) continue;
        const Box& bc = b[by_y[c]];
        const Box& ba = b[by_y[a]];
        const std::uint64_t* xc_row = xover.row(c);
        const std::uint64_t* xa_row = xover.row(a);
        // the ranks centred within a's height
        const auto lo = std::partition_point(by_y.begin(), by_y.end(), [&](std::size_t i) { return yc(b[i]) < ba.y1; });
        const auto hi = std::partition_point(lo, by_y.end(), [&](std::size_t i) { return yc(b[i]) <= ba.y2; });
        for (auto it = lo; it != hi; ++it) {
            const std::size_t r = static_cast<std::size_t>(it - by_y.begin());
            const Box& bp = b[*it];
            if (r == c || r == a || !(xc(bp) > xc(bc)) || !(xc(bp) > xc(ba)) || has(xc_row, r) || has(xa_row, r) ||
                !(shared(ba.y1, ba.y2, bp.y1, bp.y2) > s.row_piece_share * height(bp)) ||
                !(width(bp) <= s.row_piece_width * width(ba)) || !(bp.y2 <= bc.y1) || height(bp) > height(ba) ||
                bp.x1 - ba.x2 > s.row_piece_gap * height(bp) || height(bp) > s.line_aspect * width(bp))
                continue;
            const std::uint64_t* xp = xover.row(r);
            bool own_column = false;
            each_bit(xp, 0, xover.words(), [&](std::size_t k) {
                own_column = own_column || (!has(xc_row, k) && b[by_y[k]].y1 < bc.y2);
            });
            if (own_column) continue;
            pair(r, c);
            each_bit(xc_row, buf.below[c] / 64, xover.words(), [&](std::size_t k) {
                if (k >= buf.below[c] && xc(b[by_y[k]]) < xc(bp) && !has(xp, k)) pair(r, k);
            });
        }
    }
    return pieces;
}

// The "before" relation of the box of rank ri (its row `out`) mended for
// the pieces beside a row paired with it: a piece (to its left) comes
// before it, and it comes before none of its pieces (to its right).
void read_pieces_with_rows(const Boxes& b, std::size_t ri, const BitRows& pieces, std::uint64_t* out,
                           const ColumnBuffers& buf) {
    const double x = xc(b[buf.by_y[ri]]);
    each_bit(pieces.row(ri), 0, pieces.words(), [&](std::size_t rk) {
        const std::uint64_t bit = std::uint64_t{1} << (rk % 64);
        if (xc(b[buf.by_y[rk]]) > x)
            out[rk / 64] &= ~bit;
        else
            out[rk / 64] |= bit;
    });
}

// A cycle: the open box (by `is_open(rank)`) with fewest boxes left before
// it (`left_before(rank)`), then the lowest top, then the leftmost.
template <class IsOpen, class LeftBefore>
std::size_t break_cycle(const Boxes& b, const Index& rank, IsOpen is_open, LeftBefore left_before) {
    const std::size_t m = b.size();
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
}

// --- one word a row ---------------------------------------------------------

// The number of boxes before each rank, counted down the columns of the
// relation in binary: bit k of every count in word k (counts below 64).
using Tally = std::array<std::uint64_t, 7>;

// The "before" relation of a band of at most 64 boxes into `before`, and
// the count of boxes before each into `tally`: a box precedes the column
// neighbours below it, and the boxes to its right that no box between the
// two in height overlaps together with both.
void before_one_word(const Boxes& b, const BitRows& xover, BitRows& before, Tally& tally, const Settings& s,
                     ColumnBuffers& buf) {
    const std::size_t m = b.size();
    BitRows waits(buf.waits, m);
    const bool waiting = columns_waited_for(b, xover, waits, s, buf);
    const std::optional<BitRows> pieces = pieces_beside_rows(b, xover, s, buf);
    // the column neighbours of each box lying below it (from the next
    // lower centre on) and above it, as bits
    Buffer<std::uint64_t>& under = buf.under;
    Buffer<std::uint64_t>& over = buf.over;
    under.resize(m);
    over.resize(m);
    for (std::size_t r = 0; r < m; ++r) {
        const std::uint64_t lower = buf.below[r] >= 64 ? 0 : ~std::uint64_t{0} << buf.below[r];
        const std::uint64_t upper = (std::uint64_t{1} << buf.above[r]) - 1;  // above[r] <= r < 64
        under[r] = xover.row(r)[0] & lower;
        over[r] = xover.row(r)[0] & upper;
    }
    left_to_right(b, buf, [&](std::size_t ri) {
        const std::uint64_t right = buf.right[0];
        std::uint64_t out = 0;
        if ((right & ~xover.row(ri)[0]) != 0) {
            std::uint64_t blocked = 0;
            for (std::uint64_t x = under[ri]; x != 0; x &= x - 1)
                blocked |= under[static_cast<std::size_t>(std::countr_zero(x))];
            for (std::uint64_t x = over[ri]; x != 0; x &= x - 1)
                blocked |= over[static_cast<std::size_t>(std::countr_zero(x))];
            out = right & ~xover.row(ri)[0] & ~blocked;
        }
        out |= under[ri];
        read_gaps_down(b, ri, xover, &out, s, buf);
        if (pieces) read_pieces_with_rows(b, ri, *pieces, &out, buf);
        if (waiting) wait_for_columns_beside(ri, xover, waits, &out, buf);
        before.row(ri)[0] = out;
        // each bit of the row added into its column's count
        for (std::size_t k = 0; out != 0; ++k) {
            const std::uint64_t carry = tally[k] & out;
            tally[k] ^= out;
            out = carry;
        }
    });
}

// Kahn's order of a band of at most 64 boxes, kept in registers: the free
// boxes by position, and the ranks not yet placed. The counts of boxes
// left before each rank stay in binary down the columns of `tally`:
// placing a box takes one from the count of every box in its row at once,
// and the counts that reach zero free their boxes.
const Index& take_one_word(const Boxes& b, const BitRows& before, Tally& tally, ColumnBuffers& buf) {
    const std::size_t m = b.size();
    Index& out = buf.order;
    out.clear();
    std::uint64_t free = 0;
    std::uint64_t open = m == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << m) - 1;
    auto nonzero = [&] {
        std::uint64_t any = 0;
        for (std::uint64_t t : tally) any |= t;
        return any;
    };
    auto free_ranks = [&](std::uint64_t ranks) {
        for (; ranks != 0; ranks &= ranks - 1)
            free |= std::uint64_t{1} << buf.by_y[static_cast<std::size_t>(std::countr_zero(ranks))];
    };
    auto left_before = [&](std::size_t r) {
        std::int64_t count = 0;
        for (std::size_t k = 0; k < tally.size(); ++k) count |= static_cast<std::int64_t>((tally[k] >> r) & 1U) << k;
        return count;
    };
    free_ranks(open & ~nonzero());
    while (out.size() < m) {
        if (free == 0)
            free = std::uint64_t{1} << break_cycle(b, buf.rank, [&](std::size_t r) { return ((open >> r) & 1U) != 0; },
                                                   left_before);
        const auto i = static_cast<std::size_t>(std::countr_zero(free));
        free &= free - 1;
        const std::size_t ri = buf.rank[i];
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

// --- any number of words a row ----------------------------------------------

// Takes from `buf.reach` (the boxes right of the box of rank ri that are
// not its column neighbours, held in the words [first, last)) those a
// column neighbour parts it from: a neighbour k below the box parts it
// from the boxes below k that k overlaps; one above, from those above k.
// Only the stretch of words still holding a box is looked at, cut short
// at either end as its end words empty: the neighbours below the box are
// taken downwards, each reaching the words from its own rank on, so that
// they are done once the stretch ends above that; the ones above likewise
// upwards. On a page of many boxes overlapping each other, the nearest
// neighbours part the box from most boxes far above and below it, and
// looking at every word for every neighbour would cost the cube of the
// band's size.
void drop_parted(std::size_t ri, const BitRows& xover, std::size_t first, std::size_t last, ColumnBuffers& buf) {
    Buffer<std::uint64_t>& reach = buf.reach;
    std::size_t lo = first, hi = last;  // the words [lo, hi) hold every box left
    auto trim = [&] {
        while (lo < hi && reach[lo] == 0) ++lo;
        while (hi > lo && reach[hi - 1] == 0) --hi;
        return lo == hi;
    };
    const std::uint64_t* xi = xover.row(ri);
    const std::size_t below = buf.below[ri], above = buf.above[ri];
    bool done = false;
    for (std::size_t wi = below / 64; wi < xover.words() && !done; ++wi) {
        const std::uint64_t from_below = wi == below / 64 ? ~std::uint64_t{0} << (below % 64) : ~std::uint64_t{0};
        for (std::uint64_t x = xi[wi] & from_below; x != 0; x &= x - 1) {
            const std::size_t rk = wi * 64 + static_cast<std::size_t>(std::countr_zero(x));
            const std::size_t from = buf.below[rk];  // ranks [from, m)
            if (from / 64 >= hi) {  // (the neighbours further down reach no further)
                done = true;
                break;
            }
            const std::uint64_t* xk = xover.row(rk);
            const std::size_t w0 = std::max(lo, from / 64);
            reach[w0] &= ~(xk[w0] & (w0 == from / 64 ? ~std::uint64_t{0} << (from % 64) : ~std::uint64_t{0}));
            for (std::size_t w = w0 + 1; w < hi; ++w) reach[w] &= ~xk[w];
            if (trim()) return;
        }
    }
    done = false;
    for (std::size_t wi = (above + 63) / 64; wi-- > 0 && !done;) {
        const std::uint64_t to_above =
            wi == above / 64 ? (std::uint64_t{1} << (above % 64)) - 1 : ~std::uint64_t{0};
        for (std::uint64_t x = xi[wi] & to_above; x != 0;) {
            const std::size_t rk = wi * 64 + 63 - static_cast<std::size_t>(std::countl_zero(x));
            x &= ~(std::uint64_t{1} << (rk % 64));
            const std::size_t to = buf.above[rk];  // ranks [0, to)
            const std::size_t w1 = (to + 63) / 64;
            if (w1 <= lo) {  // (the neighbours further up reach no further)
                done = true;
                break;
            }
            const std::uint64_t* xk = xover.row(rk);
            const std::size_t end = std::min(hi, w1);
            for (std::size_t w = lo; w + 1 < end; ++w) reach[w] &= ~xk[w];
            reach[end - 1] &= ~(xk[end - 1] & (end == w1 && to % 64 != 0 ? (std::uint64_t{1} << (to % 64)) - 1
                                                                         : ~std::uint64_t{0}));
            if (trim()) return;
        }
    }
}

// The "before" relation (as before_one_word) into `before`, and the number
// of boxes before each rank into `counts`.
void before_words(const Boxes& b, const BitRows& xover, BitRows& before, BitCounts& counts, const Settings& s,
                  ColumnBuffers& buf) {
    const std::size_t nw = xover.words();
    BitRows waits(buf.waits, b.size());
    const bool waiting = columns_waited_for(b, xover, waits, s, buf);
    const std::optional<BitRows> pieces = pieces_beside_rows(b, xover, s, buf);
    Buffer<std::uint64_t>& reach = buf.reach;
    reach.resize(nw);
    left_to_right(b, buf, [&](std::size_t ri) {
        const std::uint64_t* xi = xover.row(ri);
        std::uint64_t* out = before.row(ri);
        // boxes to the right that are not column neighbours: the ones a
        // third box can part from this one
        std::size_t first = nw, last = 0;
        for (std::size_t w = 0; w < nw; ++w) {
            reach[w] = buf.right[w] & ~xi[w];
            if (reach[w] != 0) {
                first = std::min(first, w);
                last = w + 1;
            }
        }
        if (first < last) {
            drop_parted(ri, xover, first, last, buf);
            for (std::size_t w = first; w < last; ++w) out[w] = reach[w];
        }
        // column neighbours below it
        const std::size_t from = buf.below[ri];
        for (std::size_t w = from / 64; w < nw; ++w) {
            const std::uint64_t head = w == from / 64 ? ~std::uint64_t{0} << (from % 64) : ~std::uint64_t{0};
            out[w] |= xi[w] & head;
        }
        read_gaps_down(b, ri, xover, out, s, buf);
        if (pieces) read_pieces_with_rows(b, ri, *pieces, out, buf);
        if (waiting) wait_for_columns_beside(ri, xover, waits, out, buf);
        counts.add(out);
    });
}

// Kahn's order over rows of any number of words: the free boxes are bits
// of a row numbered by position, the next one the lowest bit set; `counts`
// holds the number of boxes left before each rank.
const Index& take_words(const Boxes& b, const BitRows& before, BitCounts& counts, ColumnBuffers& buf) {
    const std::size_t m = b.size(), nw = before.words();
    Index& out = buf.order;
    out.clear();
    Buffer<std::uint64_t>& free = buf.free;
    free.assign(nw, 0);
    std::size_t lowest_word = nw;  // no word before it has a bit set
    auto set_free = [&](std::size_t r) {
        const std::size_t k = buf.by_y[r];
        free[k / 64] |= std::uint64_t{1} << (k % 64);
        lowest_word = std::min(lowest_word, k / 64);
    };
    for (std::size_t w = 0; w < nw; ++w)
        for (std::uint64_t x = counts.zero(w); x != 0; x &= x - 1) set_free(w * 64 + static_cast<std::size_t>(std::countr_zero(x)));
    Buffer<std::uint64_t>& open = buf.open;  // ranks not yet placed
    set_all(open, m);
    while (out.size() < m) {
        while (lowest_word < nw && free[lowest_word] == 0) ++lowest_word;
        if (lowest_word == nw) {
            // a cycle: the open box with fewest boxes left before it, then
            // the lowest top, then the leftmost, then the first (as
            // break_cycle takes it)
            counts.fewest(open, buf.fewest);
            std::size_t pick = m;
            each_bit(buf.fewest.data(), 0, nw, [&](std::size_t r) {
                const std::size_t i = buf.by_y[r];
                if (pick == m || std::make_tuple(b[i].y1, b[i].x1, i) < std::make_tuple(b[pick].y1, b[pick].x1, pick))
                    pick = i;
            });
            counts.clear(buf.rank[pick]);
            set_free(buf.rank[pick]);
            continue;
        }
        const std::uint64_t low = free[lowest_word] & (~free[lowest_word] + 1);
        free[lowest_word] ^= low;
        const std::size_t i = lowest_word * 64 + static_cast<std::size_t>(std::countr_zero(low));
        const std::size_t ri = buf.rank[i];
        open[ri / 64] &= ~(std::uint64_t{1} << (ri % 64));
        out.push_back(i);
        const std::uint64_t* row = before.row(ri);
        for (std::size_t w = 0; w < nw; ++w) {
            const std::uint64_t ranks = row[w] & open[w];
            if (ranks == 0) continue;
            for (std::uint64_t x = counts.take(w, ranks); x != 0; x &= x - 1)
                set_free(w * 64 + static_cast<std::size_t>(std::countr_zero(x)));
        }
    }
    return out;
}

}  // namespace

const Index& columns(const Boxes& b, const BandNeighbours& neighbours, const Settings& s, ColumnBuffers& buf) {
    const std::size_t m = b.size();
    rank_by_height(b, buf);
    if (m >= 1 && m <= 64) {
        const BitRows xover = column_neighbours<1>(b, neighbours, s, buf);
        gaps_of_columns(xover, buf, m);
        BitRows before(buf.before, m);
        Tally tally{};
        before_one_word(b, xover, before, tally, s, buf);
        return take_one_word(b, before, tally, buf);
    }
    const BitRows xover = column_neighbours<0>(b, neighbours, s, buf);
    gaps_of_columns(xover, buf, m);
    BitRows before(buf.before, m);
    BitCounts counts(buf.counts, m);
    before_words(b, xover, before, counts, s, buf);
    return take_words(b, before, counts, buf);
}

}  // namespace quorlex::auto_::detail
