#include "engines/auto/fields.hpp"

#include <algorithm>
#include <cmath>

#include "engines/auto/beside.hpp"
#include "engines/auto/geometry.hpp"
#include "engines/auto/headings.hpp"
#include "engines/auto/rows.hpp"
#include "engines/auto/sort.hpp"

namespace quorlex::auto_::detail {
namespace {

// The key of each value (kNone for none, and for every other box): the
// nearest box on its left in its row, when that is a key or a value of a
// key; else, for a value with no box on its left in its row, the nearest
// box above it sharing some of its width, when that is a key or a value of
// a key. A value's row: the boxes sharing some of its height whose centre
// lies left of its left edge, those sharing half the shorter height nearer
// than those that graze it. In a table of values under a row of keys, with
// no key heading the value's row, the value takes the key heading its column
// instead, so that the table reads column by column (docs/auto.md, Forms).
Index keys_of(const Boxes& b, std::span<const Role> roles, Memory mem) {
    const std::size_t m = b.size();
    Index key(m, kNone, mem);
    auto key_of = [&](std::size_t j) { return roles[j] == Role::key ? j : key[j]; };
    // the nearest box on each box's left and right in its row, and above it
    // sharing some of its width (kNone for none)
    Index left(m, kNone, mem), right(m, kNone, mem), above(m, kNone, mem);
    // a box sharing half the shorter height stands in the row before one
    // that only grazes it (a line of the row above or below, set tight)
    auto level = [&](std::size_t j, std::size_t v) {
        const double h = std::min(b[j].y2 - b[j].y1, b[v].y2 - b[v].y1);
        return shared(b[j].y1, b[j].y2, b[v].y1, b[v].y2) * 2 >= h;
    };
    auto nearer = [&](std::size_t j, std::size_t near, std::size_t v, bool closer) {
        if (near == kNone) return true;
        const bool a = level(j, v), c = level(near, v);
        return a != c ? a : closer;
    };
    for (std::size_t v = 0; v < m; ++v)
        for (std::size_t j = 0; j < m; ++j) {
            if (j == v) continue;
            if (shared(b[j].y1, b[j].y2, b[v].y1, b[v].y2) > 0) {
                if (xc(b[j]) < b[v].x1 && nearer(j, left[v], v, left[v] != kNone && b[j].x2 > b[left[v]].x2))
                    left[v] = j;
                if (xc(b[j]) > b[v].x2 && nearer(j, right[v], v, right[v] != kNone && b[j].x1 < b[right[v]].x1))
                    right[v] = j;
            }
            if (shared(b[j].x1, b[j].x2, b[v].x1, b[v].x2) > 0 && yc(b[j]) < b[v].y1 &&
                (above[v] == kNone || b[j].y2 > b[above[v]].y2))
                above[v] = j;
        }
    auto is_role = [&](std::size_t j, Role r) { return j != kNone && roles[j] == r; };
    // The heading of the column a value stands in, when it stands in a table
    // of values under a row of keys: up through values that each have a value
    // on their left, to a key beside another key with no value on its right.
    // (Each step goes up by more than half a box, so the walks end; the
    // count bounds them where boxes are degenerate.)
    auto column_key = [&](std::size_t v) {
        std::size_t at = above[v];
        for (std::size_t n = 0; n < m && is_role(at, Role::value) && is_role(left[at], Role::value); ++n) at = above[at];
        if (!is_role(at, Role::key) || is_role(right[at], Role::value)) return kNone;
        return is_role(right[at], Role::key) || is_role(left[at], Role::key) ? at : kNone;
    };
    // whether a key heads the value's row: left through values to a key
    auto row_key = [&](std::size_t v) {
        std::size_t at = left[v];
        for (std::size_t n = 0; n < m && is_role(at, Role::value); ++n) at = left[at];
        return is_role(at, Role::key);
    };
    // values from the left, so that a value right of a value of a key finds it
    for (std::size_t v : sorted_by(m, [&](std::size_t i) { return b[i].x1; }, mem)) {
        if (roles[v] != Role::value) continue;
        const std::size_t near = left[v];
        if (near == kNone) continue;
        const std::size_t column = roles[near] == Role::value && !row_key(v) ? column_key(v) : kNone;
        key[v] = column != kNone ? column : key_of(near);
    }
    // the others from the top, so that a value under a value of a key finds it
    for (std::size_t v = 0; v < m; ++v) {
        if (roles[v] != Role::value || key[v] != kNone || left[v] != kNone) continue;
        if (above[v] != kNone) key[v] = key_of(above[v]);
    }
    return key;
}

Index read_keyed(const Boxes& b, std::span<const Role> roles, double page_height, const Settings& s, Memory mem);

// The tiers of a band whose fields are set in groups side by side over part
// of its height (a form's sections side by side under a heading each,
// between fields that run across the page), and the runs of strips between
// them: for each box, the number of its run, top down, and for each run
// where its groups begin (none: no tier). The strips are the boxes by top
// edge, a new strip where a box starts below the bottom of every box
// before it; a tier is the longest run of strips, from the first not yet
// taken, whose boxes fall into groups of columns (group_starts) or whose
// fields stand in columns of their own (docs/auto.md, Forms).
struct Tiers {
    Index run;                       // the run of each box
    Buffer<Buffer<double>> starts;   // of each run, where its groups begin beyond the first (none: no tier)
};

Tiers tiers_of(const Boxes& b, std::span<const Role> roles, const Settings& s, Memory mem) {
    const std::size_t m = b.size();
    const Index key = keys_of(b, roles, mem);
    Index column_of(m, kNone, mem);
    const Index by_top = sorted_by(m, [&](std::size_t i) { return b[i].y1; }, mem);
    Index strip_at(mem);  // strip k: by_top[strip_at[k] .. strip_at[k + 1])
    double bottom = -kInf;
    for (std::size_t q = 0; q < m; ++q) {
        if (q == 0 || b[by_top[q]].y1 >= bottom) strip_at.push_back(q);
        bottom = std::max(bottom, b[by_top[q]].y2);
    }
    const std::size_t strips = strip_at.size();
    strip_at.push_back(m);
    Tiers t{Index(m, 0, mem), Buffer<Buffer<double>>(mem)};
    // the x-ranges of the columns, by left edge, apart, and whether each holds a key
    struct Column {
        double x1, x2;
        bool keyed;
    };
    Buffer<Column> columns(mem);
    Buffer<double> starts(mem), widths(mem);
    auto column_at = [&](double x) {  // the first column reaching x
        return std::lower_bound(columns.begin(), columns.end(), x, [](const Column& c, double v) { return c.x2 < v; });
    };
    // Whether the fields of strips from .. j stand in columns of their own:
    // every column holds a key, and no value stands in another column than
    // its key (where both are among these strips)
    std::size_t from = 0;
    auto fields_apart = [&](std::size_t j) {
        if (!std::all_of(columns.begin(), columns.end(), [](const Column& c) { return c.keyed; })) return false;
        for (std::size_t q = strip_at[from]; q < strip_at[j + 1]; ++q)
            column_of[by_top[q]] = static_cast<std::size_t>(column_at(b[by_top[q]].x1) - columns.begin());
        for (std::size_t q = strip_at[from]; q < strip_at[j + 1]; ++q) {
            const std::size_t i = by_top[q], k = key[i];
            if (k != kNone && column_of[k] != kNone && column_of[k] != column_of[i]) return false;
        }
        return true;
    };
    // Whether each heading starts where the box right under it in its column
    // starts (sharing more than `column_overlap` of the narrower width; left
    // edges within half the heading's height): a section's heading is set
    // flush with its fields, where a heading centred over columns of a table
    // is not.
    Flags flush(m, mem);
    for (std::size_t h = 0; h < m; ++h) {
        if (heading_rank(roles[h]) == 0) continue;
        std::size_t under = kNone;
        for (std::size_t j = 0; j < m; ++j)
            if (j != h && b[j].y1 >= yc(b[h]) &&
                shared(b[j].x1, b[j].x2, b[h].x1, b[h].x2) > s.column_overlap * std::min(width(b[j]), width(b[h])) &&
                (under == kNone || b[j].y1 < b[under].y1))
                under = j;
        flush[h] = under != kNone && std::abs(b[under].x1 - b[h].x1) <= s.last_line_start * height(b[h]);
    }
    // Where the sections of strips from strip i on begin beyond the first
    // when strip i holds headings side by side, each flush with its section
    // and in a column of its own (among the columns of those strips): a
    // form's sections set side by side, each under its heading (none: no
    // two such headings). A section begins at the column of its heading and
    // runs to the next one's.
    auto headed_starts = [&](std::size_t i) {
        Buffer<double> out(mem);
        std::size_t last_column = kNone;
        for (std::size_t q : sorted_by(
                 strip_at[i + 1] - strip_at[i], [&](std::size_t r) { return b[by_top[strip_at[i] + r]].x1; }, mem)) {
            const std::size_t h = by_top[strip_at[i] + q];
            if (heading_rank(roles[h]) == 0) continue;
            if (!flush[h]) return Buffer<double>(mem);
            const auto c = static_cast<std::size_t>(column_at(b[h].x1) - columns.begin());
            if (last_column != kNone && c == last_column) return Buffer<double>(mem);
            if (last_column != kNone) out.push_back(columns[c].x1);
            last_column = c;
        }
        return out;
    };
    for (std::size_t i = 0; i < strips;) {
        from = i;
        std::fill(column_of.begin(), column_of.end(), kNone);
        // the last strip of the longest grouped run from strip i (i - 1 for none)
        std::size_t last = i - 1;
        Buffer<double> found(mem);
        columns.clear();
        for (std::size_t j = i; j < strips; ++j) {
            for (std::size_t q = strip_at[j]; q < strip_at[j + 1]; ++q) {
                const Box& x = b[by_top[q]];
                Column joined{x.x1, x.x2, roles[by_top[q]] == Role::key};
                auto lo = column_at(x.x1), hi = lo;
                for (; hi != columns.end() && hi->x1 <= x.x2; ++hi) {
                    joined.x1 = std::min(joined.x1, hi->x1);
                    joined.x2 = std::max(joined.x2, hi->x2);
                    joined.keyed = joined.keyed || hi->keyed;
                }
                columns.insert(columns.erase(lo, hi), joined);
            }
            if (columns.size() < 2) break;  // no gutter left, and none to come within
            starts.clear();
            widths.clear();
            for (std::size_t g = 1; g < columns.size(); ++g) {
                starts.push_back(columns[g].x1);
                widths.push_back(columns[g].x1 - columns[g - 1].x2);
            }
            // groups of columns take two columns each, two groups at least
            if (Buffer<double> g = columns.size() >= 4 ? group_starts(starts, widths, s) : Buffer<double>(mem);
                !g.empty()) {
                last = j;
                found = std::move(g);
            } else if (fields_apart(j)) {
                last = j;
                found = starts;
            } else if (Buffer<double> h = headed_starts(i); !h.empty()) {
                last = j;
                found = std::move(h);
            }
        }
        const bool grouped = last + 1 > i;
        if (grouped || t.starts.empty() || !t.starts.back().empty()) t.starts.push_back(Buffer<double>(mem));
        if (grouped) t.starts.back() = std::move(found);
        const std::size_t end = grouped ? last + 1 : i + 1;
        for (std::size_t q = strip_at[i]; q < strip_at[end]; ++q) t.run[by_top[q]] = t.starts.size() - 1;
        i = end;
    }
    return t;
}

// The boxes in groups side by side, parted at `starts` (where each group
// beyond the first begins), read group by group from the left, each group
// by its fields.
Index read_groups(const Boxes& b, std::span<const Role> roles, const Buffer<double>& starts, double page_height,
                  const Settings& s, Memory mem) {
    const std::size_t m = b.size();
    Index out(mem);
    out.reserve(m);
    for (std::size_t g = 0; g <= starts.size(); ++g) {
        Index members(mem);
        Boxes own(mem);
        Buffer<Role> own_roles(mem);
        for (std::size_t i = 0; i < m; ++i) {
            const auto at = std::upper_bound(starts.begin(), starts.end(), b[i].x1) - starts.begin();
            if (static_cast<std::size_t>(at) != g) continue;
            members.push_back(i);
            own.push_back(b[i]);
            own_roles.push_back(roles[i]);
        }
        for (std::size_t p : read_fields(own, own_roles, page_height, s, mem)) out.push_back(members[p]);
    }
    return out;
}

}  // namespace

bool any_key(std::span<const Role> roles) {
    return std::any_of(roles.begin(), roles.end(), [](Role r) { return r == Role::key; });
}

Index read_fields(const Boxes& b, std::span<const Role> roles, double page_height, const Settings& s, Memory mem) {
    const std::size_t m = b.size();
    // fields set in groups side by side: group by group
    if (const Buffer<double> starts = group_starts(b, s); !starts.empty())
        return read_groups(b, roles, starts, page_height, s, mem);
    // fields set in groups side by side over part of the band: tier by tier
    if (const Tiers t = tiers_of(b, roles, s, mem); t.starts.size() > 1 || (m > 0 && !t.starts[0].empty())) {
        Index out(mem);
        out.reserve(m);
        for (std::size_t r = 0; r < t.starts.size(); ++r) {
            Index members(mem);
            Boxes own(mem);
            Buffer<Role> own_roles(mem);
            for (std::size_t i = 0; i < m; ++i) {
                if (t.run[i] != r) continue;
                members.push_back(i);
                own.push_back(b[i]);
                own_roles.push_back(roles[i]);
            }
            const Index part = t.starts[r].empty() ? read_keyed(own, own_roles, page_height, s, mem)
                                                   : read_groups(own, own_roles, t.starts[r], page_height, s, mem);
            for (std::size_t p : part) out.push_back(members[p]);
        }
        return out;
    }
    return read_keyed(b, roles, page_height, s, mem);
}

namespace {

// Items (fields, units of lines, single boxes) read as the boxes of a band
// with their headings: by top edge, then left edge, through read_headed.
// The item numbers 0 .. count - 1 in the order read.
template <class BoxOf, class RoleOf>
Index read_items(std::size_t count, BoxOf box_of, RoleOf role_of, double page_height, const Settings& s,
                 Memory mem) {
    const Index by_left = sorted_by(count, [&](std::size_t k) { return box_of(k).x1; }, mem);
    Index sorted(mem);
    sorted.reserve(count);
    for (std::size_t q : sorted_by(count, [&](std::size_t r) { return box_of(by_left[r]).y1; }, mem))
        sorted.push_back(by_left[q]);
    Boxes sorted_boxes(mem);
    Buffer<Role> sorted_roles(mem);
    for (std::size_t k : sorted) {
        sorted_boxes.push_back(box_of(k));
        sorted_roles.push_back(role_of(k));
    }
    Index read(mem);
    read.reserve(count);
    for (std::size_t q : read_headed(sorted_boxes, sorted_roles, page_height, s, mem)) read.push_back(sorted[q]);
    return read;
}

// Each key with its values read as one box among the other boxes, the key
// first, then its values row by row.
Index read_keyed(const Boxes& b, std::span<const Role> roles, double page_height, const Settings& s, Memory mem) {
    const std::size_t m = b.size();
    const Index key = keys_of(b, roles, mem);
    // each key stands for its field: the outline of the key and its values
    Boxes item_boxes(b.begin(), b.end(), mem);
    Index values_at(m + 1, 0, mem);  // the values of key k: values[values_at[k] .. values_at[k + 1])
    for (std::size_t v = 0; v < m; ++v) {
        if (key[v] == kNone) continue;
        item_boxes[key[v]] = joined(item_boxes[key[v]], b[v]);
        ++values_at[key[v] + 1];
    }
    for (std::size_t k = 0; k < m; ++k) values_at[k + 1] += values_at[k];
    Index values(values_at[m], mem);
    {
        Index at(values_at.begin(), values_at.end() - 1, mem);
        for (std::size_t v = 0; v < m; ++v)
            if (key[v] != kNone) values[at[key[v]]++] = v;
    }
    // the fields and the other boxes, by top edge then left edge
    Index items(mem);
    for (std::size_t i = 0; i < m; ++i)
        if (key[i] == kNone) items.push_back(i);
    Index out(mem);
    out.reserve(m);
    for (std::size_t q : read_items(
             items.size(), [&](std::size_t k) { return item_boxes[items[k]]; },
             [&](std::size_t k) { return roles[items[k]]; }, page_height, s, mem)) {
        const std::size_t i = items[q];
        out.push_back(i);
        if (values_at[i] == values_at[i + 1]) continue;
        // the key's values row by row
        Boxes own(mem);
        for (std::size_t p = values_at[i]; p < values_at[i + 1]; ++p) own.push_back(b[values[p]]);
        for (std::size_t p : rows(own, s)) out.push_back(values[values_at[i] + p]);
    }
    return out;
}

}  // namespace

}  // namespace quorlex::auto_::detail

namespace quorlex::auto_::detail {
namespace {

// The description of each box (kNone for none): the nearest box wholly to
// its right sharing some of its height (the first by left edge), when its
// top stands level with the box's top, within `line_gap` of the box's
// height (glyph boxes of one line differ by their ascenders), and the box
// ends no lower than it, give or take as much. A box that is itself a
// description is no term (the cells of a row of three). (Step 7 of
// docs/auto.md.)
Index descriptions(const Boxes& b, const Index& by_left, const Settings& s, Memory mem) {
    const std::size_t m = b.size();
    const Beside beside(b, by_left);
    Index out(m, kNone, mem);
    for (std::size_t t = 0; t < m; ++t) {
        const Box& T = b[t];
        const double h = height(T);
        if (!(h > 0)) continue;
        const auto from = std::partition_point(by_left.begin(), by_left.end(), [&](std::size_t i) { return b[i].x1 < T.x2; });
        const std::size_t p = beside.first_from(static_cast<std::size_t>(from - by_left.begin()), t);
        if (p == kNone) continue;
        const Box& D = b[by_left[p]];
        if (std::fabs(D.y1 - T.y1) <= s.line_gap * h && T.y2 <= D.y2 + s.line_gap * h) out[t] = by_left[p];
    }
    Flags is_description(m, 0, mem);
    for (std::size_t t = 0; t < m; ++t)
        if (out[t] != kNone) is_description[out[t]] = 1;
    for (std::size_t t = 0; t < m; ++t)
        if (is_description[t]) out[t] = kNone;
    return out;
}

// Whether the left edges of boxes p and q line up: within `last_line_start`
// of the shorter height.
bool flush(const Box& p, const Box& q, const Settings& s) {
    return std::fabs(p.x1 - q.x1) <= s.last_line_start * std::min(height(p), height(q));
}

// A list of terms beside their descriptions: the terms from the top down.
struct TermList {
    Index terms;
    double x1 = kInf, x2 = -kInf;    // the column of terms
    double dx1 = kInf, dx2 = -kInf;  // the column of descriptions
};

// The lists of terms of the band: terms flush one under the other, their
// descriptions flush too, with no box crossing the gutter between them
// (from the terms' column into the descriptions') anywhere down the list;
// a list of at least `term_rows` terms whose column is at most `term_width`
// as wide as that of its descriptions, every box set in the column of
// terms as narrow: two columns of text are of one width (step 7 of
// docs/auto.md).
Buffer<TermList> term_lists(const Boxes& b, const Index& desc, const Settings& s, Memory mem) {
    const std::size_t m = b.size();
    // whether some box sharing the height from y1 to y2 reaches from left
    // of x (and right of x0) to its right, or is too wide for a term
    auto crossed = [&](double x0, double x, double y1, double y2, double widest) {
        for (std::size_t i = 0; i < m; ++i) {
            const Box& o = b[i];
            if (!(shared(o.y1, o.y2, y1, y2) > 0) || !(o.x2 > x0) || !(o.x1 < x)) continue;
            if (o.x2 > x || width(o) > widest) return true;
        }
        return false;
    };
    Buffer<TermList> open(mem);
    for (std::size_t t : sorted_by(m, [&](std::size_t i) { return b[i].y1; }, mem)) {
        if (desc[t] == kNone) continue;
        const Box &T = b[t], &D = b[desc[t]];
        // the list last begun whose terms and descriptions this one's are
        // flush with (the gutter looked at for that one alone)
        TermList* into = nullptr;
        for (auto l = open.rbegin(); l != open.rend() && into == nullptr; ++l) {
            const std::size_t p = l->terms.back();
            const Box &P = b[p], &PD = b[desc[p]];
            if (P.y2 <= T.y1 && flush(P, T, s) && flush(PD, D, s)) into = &*l;
        }
        if (into != nullptr) {
            const std::size_t p = into->terms.back();
            if (crossed(std::min(b[p].x1, T.x1), std::min(b[desc[p]].x1, D.x1), b[p].y2, T.y1, kInf)) into = nullptr;
        }
        if (into == nullptr) into = &open.emplace_back(TermList{Index(mem)});
        into->terms.push_back(t);
        into->x1 = std::min(into->x1, T.x1);
        into->x2 = std::max(into->x2, T.x2);
        into->dx1 = std::min(into->dx1, D.x1);
        into->dx2 = std::max(into->dx2, D.x2);
    }
    Buffer<TermList> out(mem);
    for (TermList& l : open) {
        const double widest = s.term_width * (l.dx2 - l.dx1);
        if (static_cast<double>(l.terms.size()) >= s.term_rows && l.x2 - l.x1 <= widest &&
            !crossed(l.x1, l.dx1, b[l.terms.front()].y1, b[l.terms.back()].y2, widest))
            out.push_back(std::move(l));
    }
    return out;
}

}  // namespace

Index read_terms(const Boxes& b, std::span<const Role> roles, double page_height, const Settings& s, Memory mem) {
    const std::size_t m = b.size();
    if (std::none_of(roles.begin(), roles.end(), [](Role r) { return r == Role::line; }) ||
        !(static_cast<double>(m) >= 2 * s.term_rows))
        return Index(mem);
    const Index by_left = sorted_by(m, [&](std::size_t i) { return b[i].x1; }, mem);
    const Index desc = descriptions(b, by_left, s, mem);
    const Buffer<TermList> lists = term_lists(b, desc, s, mem);
    if (lists.empty()) return Index(mem);
    const Beside beside(b, by_left);
    // each term's unit: the terms stacked right above it with nothing
    // beside them (up to the descriptions' right edge), top down, the term,
    // its description
    Index unit_of(m, kNone, mem);
    Buffer<Index> units(mem);
    for (const TermList& l : lists)
        for (std::size_t t : l.terms) {
            Index unit(mem);
            unit.push_back(desc[t]);
            unit.push_back(t);
            unit_of[t] = unit_of[desc[t]] = units.size();
            for (std::size_t at = t;;) {
                const Box& A = b[at];
                std::size_t up = kNone;
                for (std::size_t u = 0; u < m; ++u) {
                    const Box& U = b[u];
                    if (unit_of[u] != kNone || desc[u] != kNone || !(U.y2 <= A.y1) || !flush(U, A, s) ||
                        !(A.y1 - U.y2 <= s.term_stack_gap * std::max(height(U), height(A))) ||
                        width(U) > s.term_width * (l.dx2 - l.dx1) || (up != kNone && !(U.y2 > b[up].y2)))
                        continue;
                    up = u;
                }
                if (up == kNone) break;
                const auto from = std::partition_point(by_left.begin(), by_left.end(),
                                                       [&](std::size_t i) { return b[i].x1 < b[up].x2; });
                const std::size_t p = beside.first_from(static_cast<std::size_t>(from - by_left.begin()), up);
                if (p != kNone && b[by_left[p]].x1 < l.dx2) break;
                unit.push_back(up);
                unit_of[up] = units.size();
                at = up;
            }
            std::reverse(unit.begin(), unit.end());
            units.push_back(std::move(unit));
        }
    // each unit as its outline, the other boxes as they are; item k stands
    // for box k below m, for unit k - m above; read by their top edge,
    // then left edge, as a band
    Index items(mem);
    Boxes item_boxes(mem);
    Buffer<Role> item_roles(mem);
    for (std::size_t i = 0; i < m; ++i) {
        if (unit_of[i] == kNone) {
            items.push_back(i);
            item_boxes.push_back(b[i]);
            item_roles.push_back(roles[i]);
        } else if (units[unit_of[i]].front() == i) {
            Box o = b[i];
            for (std::size_t j : units[unit_of[i]]) o = joined(o, b[j]);
            items.push_back(m + unit_of[i]);
            item_boxes.push_back(o);
            item_roles.push_back(roles[i]);
        }
    }
    Index out(mem);
    out.reserve(m);
    for (std::size_t q : read_items(
             items.size(), [&](std::size_t k) { return item_boxes[k]; }, [&](std::size_t k) { return item_roles[k]; },
             page_height, s, mem)) {
        const std::size_t item = items[q];
        if (item < m)
            out.push_back(item);
        else
            out.insert(out.end(), units[item - m].begin(), units[item - m].end());
    }
    return out;
}

}  // namespace quorlex::auto_::detail
