#include "engines/auto/rows.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "engines/auto/geometry.hpp"
#include "engines/auto/sort.hpp"

namespace quorlex::auto_::detail {
namespace {

// Whether box `x` of `b` has a box right above or right below it as the
// next line of a column has (sharing most of the wider width, starting
// within `line_gap` of the upper one's height under it or up to
// `line_inside` of it inside): a line of a column of text.
bool stacked(const Boxes& b, std::size_t x, const Settings& s) {
    for (std::size_t k = 0; k < b.size(); ++k) {
        if (k == x || !share_most_width(b[x], b[k], s)) continue;
        const double below = b[k].y1 - b[x].y2, above = b[x].y1 - b[k].y2;
        if (below >= -s.line_inside * height(b[x]) && below <= s.line_gap * height(b[x])) return true;
        if (above >= -s.line_inside * height(b[k]) && above <= s.line_gap * height(b[k])) return true;
    }
    return false;
}

// stacked() of each box of a band, worked out once for a box when first
// asked (the tests of rows ask it of a box again and again)
class Stacked {
public:
    Stacked(const Boxes& b, const Settings& s) : b_(b), s_(s), known_(b.size(), kUnknown, b.get_allocator()) {}
    bool operator()(std::size_t x) {
        if (known_[x] == kUnknown) known_[x] = stacked(b_, x, s_) ? 1 : 0;
        return known_[x] == 1;
    }

private:
    static constexpr std::uint8_t kUnknown = 2;
    const Boxes& b_;
    const Settings& s_;
    Flags known_;
};

// Whether boxes `i` and `j` of `b` (cells, the taller at most
// `row_face_height` times as tall) are a field's label and the value filled
// in a little off its line, typed or written above or below where the
// label is printed: their tops and bottoms each within the window, sharing
// more than `off_line_share` of the shorter's height, the narrower
// at most `row_face_width` as wide as the wider, neither a line of a column
// of text. Two paragraphs of columns side by side are of one width; lines
// of two columns whose lines do not line up are stacked in their columns
// (step 7 of docs/auto.md).
bool off_line(const Boxes& b, std::size_t i, std::size_t j, double window, const Settings& s, Stacked& in_column) {
    const Box &p = b[i], &q = b[j];
    const double lo = std::min(height(p), height(q));
    return std::fabs(p.y1 - q.y1) <= window && std::fabs(p.y2 - q.y2) <= window &&
           shared(p.y1, p.y2, q.y1, q.y2) > s.off_line_share * lo &&
           std::min(width(p), width(q)) <= s.row_face_width * std::max(width(p), width(q)) && !in_column(i) &&
           !in_column(j);
}

// Whether boxes `i` and `j` of `b` sit in one row: side by side (sharing
// no width), and either their tops and bottoms line up, each within the
// tolerance (a share of the shorter height, at most the window), or a
// value stands off its label's line (off_line) with no box between them
// sharing some of the shorter's height, or the shorter faces the taller.
// It faces it when both are cells, the shorter
// is centred within the taller's height (the centres apart by at most the
// same share of the difference in height, and the window), stands on its
// left, the taller is at most `row_face_height` times as tall and the
// shorter at most `row_face_width` as wide, and no box stands between them
// sharing some of the shorter's height. A label faces its value set a
// little taller (a box to write in, a larger hand), a number the item it
// numbers; two blocks of text of columns side by side are of one width, and
// a cell right of a heading is no label of it (step 7 of docs/auto.md).
bool row_mates(const Boxes& b, std::size_t i, std::size_t j, double page_height, const Settings& s,
               Stacked& in_column, bool off_lines = true) {
    const Box &p = b[i], &q = b[j];
    if (!(p.x2 <= q.x1 || q.x2 <= p.x1)) return false;
    const double window = s.row_window * page_height;
    const double lo = std::min(height(p), height(q)), hi = std::max(height(p), height(q));
    const double tol = std::min(s.row_edge_tolerance * lo, window);
    if (std::fabs(p.y1 - q.y1) <= tol && std::fabs(p.y2 - q.y2) <= tol) return true;
    const Box& shorter = height(p) <= height(q) ? p : q;
    const Box& taller = height(p) <= height(q) ? q : p;
    if (!(hi <= s.cell_height * page_height) || !(hi <= s.row_face_height * lo)) return false;
    // no box in the gap between them (from the nearer right edge to the
    // further left edge) shares some of the shorter's height
    auto nothing_between = [&] {
        const double gap1 = std::min(p.x2, q.x2), gap2 = std::max(p.x1, q.x1);
        for (std::size_t k = 0; k < b.size(); ++k)
            if (k != i && k != j && shared(b[k].x1, b[k].x2, gap1, gap2) > 0 &&
                shared(b[k].y1, b[k].y2, shorter.y1, shorter.y2) > 0)
                return false;
        return true;
    };
    if (off_lines && off_line(b, i, j, window, s, in_column)) return nothing_between();
    if (!(shorter.x2 <= taller.x1) || !(width(shorter) <= s.row_face_width * width(taller)) ||
        !(std::fabs(yc(p) - yc(q)) <= std::min(s.row_edge_tolerance * (hi - lo), window)))
        return false;
    return nothing_between();
}

// Whether the share of cells (boxes at most `s.cell_height` of the page
// tall) with a row mate beside them reaches `s.row_share`; `b` is sorted
// by top edge. Taller blocks that merely line up across a gutter are no
// cells.
bool in_rows(const Boxes& b, double page_height, const Settings& s) {
    const std::size_t m = b.size();
    if (m < 4 || !std::isfinite(page_height)) return 0.0 >= s.row_share;
    const std::size_t needed = fewest_reaching(m, s.row_share);
    const double window = s.row_window * page_height;
    Stacked in_column(b, s);
    std::size_t count = 0;
    for (std::size_t i = 0; i < m; ++i) {
        if (count >= needed) return true;
        if (count + (m - i) < needed) return false;
        if (!(height(b[i]) <= s.cell_height * page_height)) continue;
        // a row mate's top lies within `reach` of box i's: the tolerance,
        // and for a box it faces (or that faces it) half the height the
        // taller may have over the shorter with the share of it the centres
        // may be apart (the mates are a stretch of the boxes by top edge,
        // unless a setting below zero or no number lets any box in)
        // (a value off its label's line: its top within the window)
        const double reach = std::max(
            window, std::min(s.row_edge_tolerance * height(b[i]), window) +
                        std::max(0.0, s.row_face_height - 1) * height(b[i]) * (0.5 + s.row_edge_tolerance));
        const bool narrow = s.row_edge_tolerance >= 0 && reach >= 0;
        auto rise = [&](std::size_t j) { return b[j].y1 - b[i].y1; };
        std::size_t j = narrow ? first_reaching(m, rise, -reach) : 0;
        for (; j < m && !(narrow && rise(j) > reach); ++j) {
            if (j != i && row_mates(b, i, j, page_height, s, in_column)) {
                ++count;
                break;
            }
        }
    }
    return count >= needed;
}

// Whether the share of boxes that are lines of text with the next line
// right below them reaches `s.line_share`; `b` is sorted by top edge. A
// line of a large hand (a vertical book's characters, a manuscript's
// script) may be no more than a few times as wide as tall: a box at least
// `large_line_height` of the page tall and `strip_line_aspect` times as
// wide as tall is a line too where the next line starts within the
// tolerance of the cells of a row under it (set tight, as lines are), not
// inside it (step 7 of docs/auto.md).
bool in_lines(const Boxes& b, double page_height, const Settings& s) {
    const std::size_t m = b.size();
    if (m == 0) return 0.0 >= s.line_share;
    const std::size_t needed = fewest_reaching(m, s.line_share);
    std::size_t on_lines = 0;
    for (std::size_t i = 0; i < m; ++i) {
        if (on_lines >= needed) return true;
        if (on_lines + (m - i) < needed) return false;
        const double h = height(b[i]);
        const bool line = width(b[i]) >= s.line_aspect * h;
        const bool large = !line && width(b[i]) >= s.strip_line_aspect * h && h >= s.large_line_height * page_height;
        if (!line && !large) continue;
        const double least = line ? -s.line_inside * h : 0.0;
        const double most = line ? s.line_gap * h : s.row_edge_tolerance * h;
        // the gap down to a box only grows with its top: the boxes in reach
        // are a stretch of `b`
        auto gap = [&](std::size_t j) { return b[j].y1 - b[i].y2; };
        for (std::size_t j = first_reaching(m, gap, least); j < m && gap(j) <= most; ++j) {
            if (j != i && share_most_width(b[i], b[j], s)) {
                ++on_lines;
                break;
            }
        }
    }
    return on_lines >= needed;
}

// Whether the boxes are two reports of one box, each covering most of the other.
bool same_box(const Box& p, const Box& q, const Settings& s) {
    const double w = shared(p.x1, p.x2, q.x1, q.x2);
    const double h = shared(p.y1, p.y2, q.y1, q.y2);
    const double smaller = std::min(width(p) * height(p), width(q) * height(q));
    return w > 0 && h > 0 && w * h >= s.same_box_area * smaller;
}

}  // namespace

Buffer<double> column_starts(const Boxes& b, double page_height, const Settings& s) {
    const std::size_t m = b.size();
    const Memory mem = b.get_allocator();
    Buffer<double> out(mem);
    const Index by_left = sorted_by(m, [&](std::size_t i) { return b[i].x1; }, mem);
    Stacked in_column(b, s);
    double reach = -kInf;
    for (std::size_t i : by_left) {
        if (b[i].x1 > reach && reach > -kInf) {
            // the gutter from `reach` to `b[i].x1`: a row crossing it has a
            // cell ending at or before `reach` and its mate starting at or
            // after the gutter's far side
            const double far = b[i].x1;
            bool crossed = false;
            for (std::size_t p = 0; p < m && !crossed; ++p) {
                if (!(b[p].x2 <= reach) || !(height(b[p]) <= s.cell_height * page_height)) continue;
                for (std::size_t q = 0; q < m && !crossed; ++q)
                    crossed = b[q].x1 >= far && row_mates(b, p, q, page_height, s, in_column, false);
            }
            // fields whose values stand off their labels' lines cross it
            // row after row: half the cells on its left or more; a line of
            // text standing level with a row of a table beside it by chance
            // does not
            if (!crossed) {
                auto left_cell = [&](std::size_t p) {
                    return b[p].x2 <= reach && height(b[p]) <= s.cell_height * page_height;
                };
                std::size_t cells = 0, across = 0;
                for (std::size_t p = 0; p < m; ++p) cells += left_cell(p) ? 1 : 0;
                for (std::size_t p = 0; p < m && 2 * across < cells; ++p) {
                    if (!left_cell(p)) continue;
                    for (std::size_t q = 0; q < m; ++q)
                        if (b[q].x1 >= far && row_mates(b, p, q, page_height, s, in_column)) {
                            ++across;
                            break;
                        }
                }
                crossed = across > 0 && 2 * across >= cells;
            }
            // both sides columns: reaching down most of the band (looked
            // at only for a gutter no row crosses, the rare one)
            auto both_columns = [&] {
                double top[2] = {kInf, kInf}, bottom[2] = {-kInf, -kInf};
                for (std::size_t p = 0; p < m; ++p) {
                    const int side = b[p].x2 <= reach ? 0 : 1;
                    top[side] = std::min(top[side], b[p].y1);
                    bottom[side] = std::max(bottom[side], b[p].y2);
                }
                const double band = std::max(bottom[0], bottom[1]) - std::min(top[0], top[1]);
                return bottom[0] - top[0] >= s.column_height * band && bottom[1] - top[1] >= s.column_height * band;
            };
            if (!crossed && both_columns()) out.push_back(far);
        }
        reach = std::max(reach, b[i].x2);
    }
    return out;
}

namespace {

// Working memory of upper_first, kept from one row to the next.
struct RowBuffers {
    explicit RowBuffers(Memory mem)
        : box(mem), mates_end(mem), waiting(mem), free(mem), lefts(mem), reach(mem), read(mem), stack(mem) {}
    Index box, mates_end, waiting, free;
    Buffer<double> lefts, reach;
    Flags read;
    Index stack;
};

// Whether box q lies above box p in its column: sharing more than
// `column_overlap` of the narrower width, its centre higher.
inline bool above_in_column(const Box& Q, const Box& P, const Settings& s) {
    const double w = shared(P.x1, P.x2, Q.x1, Q.x2);
    return yc(Q) < yc(P) && w > 0 && w > s.column_overlap * std::min(width(P), width(Q));
}

// As upper_first, for a row where that would look at too many pairs: each
// box counts the boxes above it not yet read, and a box read takes one
// from the count of each box it is above, so that a row of thousands of
// boxes stacked in it (a detector's output over a page, all in one row)
// is read in the time of the pairs sharing some width. The boxes sharing
// some of a box's width are those after it starting left of its right
// edge, a stretch of the row, and those before it reaching past its left
// edge, found through the furthest right edge of each stretch of positions
// (a segment tree) in the time of the boxes found.
void upper_first_by_counts(const Boxes& b, const Settings& s, Index& out, std::size_t from, std::size_t to,
                           RowBuffers& buf) {
    const std::size_t n = to - from;
    auto above = [&](std::size_t q, std::size_t p) { return above_in_column(b[q], b[p], s); };
    Index& box = buf.box;
    box.assign(out.begin() + static_cast<std::ptrdiff_t>(from), out.begin() + static_cast<std::ptrdiff_t>(to));
    Buffer<double>& lefts = buf.lefts;
    lefts.resize(n);
    for (std::size_t p = 0; p < n; ++p) lefts[p] = b[box[p]].x1;
    // node 1 holds the furthest right edge of all positions, node k that of
    // nodes 2k and 2k + 1, the leaves (from `leaves` on) one position each
    const std::size_t leaves = std::bit_ceil(n);
    Buffer<double>& reach = buf.reach;
    reach.assign(2 * leaves, -kInf);
    for (std::size_t p = 0; p < n; ++p) reach[leaves + p] = b[box[p]].x2;
    for (std::size_t k = leaves; k-- > 1;) reach[k] = std::max(reach[2 * k], reach[2 * k + 1]);
    // calls f(q) for each position q before p whose box reaches past the
    // left edge of the box at p
    auto each_before = [&](std::size_t p, auto f) {
        const double edge = lefts[p];
        Index& stack = buf.stack;
        stack.assign(1, 1);
        while (!stack.empty()) {
            const std::size_t k = stack.back();
            stack.pop_back();
            // the node's first position (k at depth d covers positions
            // from (k - 2^d) * leaves / 2^d)
            const std::size_t depth = static_cast<std::size_t>(std::bit_width(k)) - 1;
            const std::size_t start = (k - (std::size_t{1} << depth)) * (leaves >> depth);
            if (start >= p || !(reach[k] > edge)) continue;
            if (k >= leaves) {
                f(k - leaves);
                continue;
            }
            stack.push_back(2 * k + 1);
            stack.push_back(2 * k);
        }
    };
    Index& mates_end = buf.mates_end;  // the positions after p starting left of its right edge end here
    Index& waiting = buf.waiting;
    mates_end.resize(n);
    waiting.assign(n, 0);
    for (std::size_t p = 0; p < n; ++p) {
        mates_end[p] = static_cast<std::size_t>(
            std::lower_bound(lefts.begin(), lefts.end(), b[box[p]].x2) - lefts.begin());
        // each pair once: p and the boxes before it
        each_before(p, [&](std::size_t q) {
            if (above(box[q], box[p])) ++waiting[p];
            if (above(box[p], box[q])) ++waiting[q];
        });
    }
    // the positions free to come next, the first on top
    Index& free = buf.free;
    free.clear();
    auto later = [](std::size_t p, std::size_t q) { return p > q; };
    for (std::size_t p = 0; p < n; ++p)
        if (waiting[p] == 0) free.push_back(p);
    std::make_heap(free.begin(), free.end(), later);
    Flags& read = buf.read;
    read.assign(n, 0);
    auto take_one = [&](std::size_t c, std::size_t p) {
        if (read[c] || !above(box[p], box[c]) || --waiting[c] > 0) return;
        free.push_back(c);
        std::push_heap(free.begin(), free.end(), later);
    };
    for (std::size_t k = from; k < to; ++k) {
        // the boxes are above one another only with their centres in
        // order, so some box is always free
        std::pop_heap(free.begin(), free.end(), later);
        const std::size_t p = free.back();
        free.pop_back();
        read[p] = 1;
        out[k] = box[p];
        each_before(p, [&](std::size_t c) { take_one(c, p); });
        for (std::size_t c = p + 1; c < mates_end[p]; ++c) take_one(c, p);
    }
}

// The boxes out[from] .. out[to - 1] (one row, by left edge) reordered so
// that no box comes before a box of the row above it in its column; of the
// boxes free to come next, the first by left edge. A box's column mates
// start left of its right edge, so only those are looked at. A row where
// this looks at more than a few pairs a box (one box above another before
// each box free) reads the rest by counts instead.
void upper_first(const Boxes& b, const Settings& s, Index& out, std::size_t from, std::size_t to, RowBuffers& buf) {
    std::size_t budget = 64 * (to - from) + 4096;  // pairs looked at
    for (std::size_t k = from; k + 1 < to; ++k) {
        // the first box from k on with no box of the rest above it
        std::size_t pick = k;
        for (std::size_t c = k; c < to; ++c) {
            bool blocked = false;
            for (std::size_t q = k; q < to && b[out[q]].x1 < b[out[c]].x2 && !blocked; ++q) {
                if (budget-- == 0) return upper_first_by_counts(b, s, out, k, to, buf);
                blocked = q != c && above_in_column(b[out[q]], b[out[c]], s);
            }
            if (!blocked) {
                pick = c;
                break;
            }
        }
        // keep the others in their order by left edge
        std::rotate(out.begin() + static_cast<std::ptrdiff_t>(k), out.begin() + static_cast<std::ptrdiff_t>(pick),
                    out.begin() + static_cast<std::ptrdiff_t>(pick) + 1);
    }
}

}  // namespace

bool reads_as_rows(const Boxes& b, double page_height, const Settings& s) {
    return in_rows(b, page_height, s) && !in_lines(b, page_height, s);
}

Index rows(const Boxes& b, const Settings& s) {
    const std::size_t m = b.size();
    const Memory mem = b.get_allocator();
    Buffer<double> h(m, mem);
    for (std::size_t i = 0; i < m; ++i) h[i] = height(b[i]);
    const double half = s.row_break * median(h);
    const Index ys = sorted_by(m, [&](std::size_t i) { return yc(b[i]); }, mem);
    Index row(m, 0, mem);
    for (std::size_t k = 1; k < m; ++k)
        row[ys[k]] = row[ys[k - 1]] + (yc(b[ys[k]]) - yc(b[ys[k - 1]]) > half ? 1 : 0);
    // by row, then left edge, then input order: the boxes by left edge
    // dealt out to their rows in that order
    const std::size_t rows_in_all = m == 0 ? 0 : row[ys[m - 1]] + 1;
    Index at(rows_in_all + 1, 0, mem);
    for (std::size_t i = 0; i < m; ++i) ++at[row[i] + 1];
    for (std::size_t r = 0; r < rows_in_all; ++r) at[r + 1] += at[r];
    Index out(m, mem);
    for (std::size_t i : sorted_by(m, [&](std::size_t k) { return b[k].x1; }, mem)) out[at[row[i]]++] = i;
    // boxes stacked within one row (the two half-width lines a commentary
    // splits a vertical line into) read the upper one first (docs/auto.md,
    // step 7)
    RowBuffers buf(mem);
    for (std::size_t r = 0, from = 0; r < rows_in_all; from = at[r], ++r) upper_first(b, s, out, from, at[r], buf);
    // two reports of one box read the higher one first, as in columns
    for (std::size_t k = 0; k + 1 < m; ++k)
        if (same_box(b[out[k]], b[out[k + 1]], s) && yc(b[out[k + 1]]) < yc(b[out[k]])) std::swap(out[k], out[k + 1]);
    return out;
}

// The gutters are the gaps between the boxes by left edge and the furthest
// right edge before them.
Buffer<double> group_starts(const Boxes& b, const Settings& s) {
    const Memory mem = b.get_allocator();
    Buffer<double> starts(mem), widths(mem);
    const Index by_left = sorted_by(b.size(), [&](std::size_t i) { return b[i].x1; }, mem);
    double reach = -kInf;
    for (std::size_t i : by_left) {
        if (b[i].x1 > reach && reach > -kInf) {
            starts.push_back(b[i].x1);
            widths.push_back(b[i].x1 - reach);
        }
        reach = std::max(reach, b[i].x2);
    }
    return group_starts(starts, widths, s);
}

Buffer<double> group_starts(const Buffer<double>& starts, const Buffer<double>& widths, const Settings& s) {
    const Memory mem = starts.get_allocator();
    const std::size_t columns = starts.size() + 1;
    const Index widest = sorted_by(widths.size(), [&](std::size_t g) { return -widths[g]; }, mem);
    for (std::size_t k = 1; 2 * (k + 1) <= columns; ++k) {
        if (columns % (k + 1) != 0 || !(widths[widest[k - 1]] >= s.group_gap * widths[widest[k]])) continue;
        // the k widest gutters are every (columns / (k + 1))-th
        const std::size_t per_group = columns / (k + 1);
        bool even = true;
        for (std::size_t q = 0; q < k; ++q) even = even && (widest[q] + 1) % per_group == 0;
        if (!even) continue;
        Buffer<double> out(mem);
        for (std::size_t g = 0; g < starts.size(); ++g)
            if ((g + 1) % per_group == 0) out.push_back(starts[g]);
        return out;
    }
    return Buffer<double>(mem);
}

}  // namespace quorlex::auto_::detail
