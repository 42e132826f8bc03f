#include "engines/auto/bands.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engines/auto/geometry.hpp"

namespace quorlex::auto_::detail {
namespace {

// Median gap between each of the boxes `ids` and the nearest box below
// sharing its x-range, among the boxes of its group. `gap_below` as for
// bands.
double typical_gap(const Boxes& b, std::span<const std::size_t> ids, const XOverlaps& xs, const Index& group,
                   std::span<const double> gap_below) {
    Buffer<double> nearest(b.get_allocator());
    nearest.reserve(ids.size());
    if (!gap_below.empty()) {
        for (std::size_t i : ids)
            if (gap_below[i] < kInf) nearest.push_back(gap_below[i]);
        return nearest.empty() ? 0.0 : median(nearest);
    }
    for (std::size_t i : ids) {
        double best = kInf;
        const double middle = (b[i].y1 + b[i].y2) / 2;
        // a box below that overlaps a little (a detector's loose box)
        // counts as no gap; one that starts above the middle is not below.
        // The gap only grows with the top: the first such box gives it.
        xs.each_below(i, middle, [&](std::size_t j) {
            if (!(b[j].y1 - middle > 0 && group[j] == group[i])) return false;
            best = std::max(b[j].y1 - b[i].y2, 0.0);
            return true;
        });
        if (best < kInf) nearest.push_back(best);
    }
    return nearest.empty() ? 0.0 : median(nearest);
}

// Median gap between each of the boxes `by_left` (sorted by left edge) and
// the nearest one of them to its right sharing its y-range. `right_of` as
// for folds.
double typical_gutter(const Boxes& b, const Index& by_left, std::span<const std::size_t> right_of) {
    const std::size_t m = by_left.size();
    Buffer<double> nearest(b.get_allocator());
    if (!right_of.empty()) {
        nearest.reserve(m);
        for (std::size_t i : by_left)
            if (right_of[i] != b.size()) nearest.push_back(b[right_of[i]].x1 - b[i].x2);
        return nearest.empty() ? 0.0 : median(nearest);
    }
    Buffer<double> lefts(m, b.get_allocator());
    for (std::size_t p = 0; p < m; ++p) lefts[p] = b[by_left[p]].x1;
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

// Whether box x spans columns among the boxes `others`: it shares more
// than `column_overlap` of the narrower width with two of them that share
// no such width with each other (the one of them ending furthest left and
// the one starting furthest right).
bool spans_columns(const Boxes& b, std::size_t x, std::span<const std::size_t> others, const Settings& s) {
    auto column = [&](const Box& p, const Box& q) {
        return shared(p.x1, p.x2, q.x1, q.x2) > s.column_overlap * std::min(width(p), width(q));
    };
    std::size_t first = kNone, last = kNone;
    for (std::size_t j : others) {
        if (!column(b[x], b[j])) continue;
        if (first == kNone || b[j].x2 < b[first].x2) first = j;
        if (last == kNone || b[j].x1 > b[last].x1) last = j;
    }
    return first != kNone && !column(b[first], b[last]);
}

// Whether box x continues the column of one of the boxes `above`: it
// starts where that box starts (left edges within `last_line_start` of the
// shorter height) and one of the two lies within the other's x-range, give
// or take `heading_slack` of the wider width (a heading or paragraph under
// the end of a paragraph of its column; not a heading centred over boxes
// narrower than it, nor the ragged boxes of a form).
bool continues_column(const Boxes& b, std::size_t x, std::span<const std::size_t> above, const Settings& s) {
    return std::any_of(above.begin(), above.end(), [&](std::size_t j) {
        const double slack = s.heading_slack * std::max(width(b[x]), width(b[j]));
        const bool x_in_j = b[x].x1 >= b[j].x1 - slack && b[x].x2 <= b[j].x2 + slack;
        const bool j_in_x = b[j].x1 >= b[x].x1 - slack && b[j].x2 <= b[x].x2 + slack;
        const bool aligned = std::abs(b[x].x1 - b[j].x1) <= s.last_line_start * std::min(height(b[x]), height(b[j]));
        return (x_in_j || j_in_x) && aligned && width(b[x]) > 0 && width(b[j]) > 0;
    });
}

// Whether the boxes `edge` stand in more than one column: two of them
// share no more than `column_overlap` of the narrower width.
bool several_columns(const Boxes& b, std::span<const std::size_t> edge, const Settings& s) {
    for (std::size_t p = 0; p < edge.size(); ++p)
        for (std::size_t q = p + 1; q < edge.size(); ++q) {
            const Box& u = b[edge[p]];
            const Box& v = b[edge[q]];
            if (!(shared(u.x1, u.x2, v.x1, v.x2) > s.column_overlap * std::min(width(u), width(v)))) return true;
        }
    return false;
}

// Whether a column stands beside the one column `edge` (the boxes reaching
// a gap) and ends above the gap: a box among `above` (the boxes above the
// gap) wider than `note_share` of the column (no note beside it), sharing
// none of its width and some of its height (from the top of the boxes of
// `above` sharing its width down).
bool short_column_beside(const Boxes& b, std::span<const std::size_t> edge, std::span<const std::size_t> above,
                         const Settings& s) {
    Box col{kInf, kInf, -kInf, -kInf};
    for (std::size_t j : edge) col = joined(col, b[j]);
    auto column = [&](const Box& z) {
        return shared(z.x1, z.x2, col.x1, col.x2) > s.column_overlap * std::min(width(z), width(col));
    };
    double top = col.y1;
    for (std::size_t z : above)
        if (column(b[z])) top = std::min(top, b[z].y1);
    return std::any_of(above.begin(), above.end(), [&](std::size_t z) {
        return !column(b[z]) && width(b[z]) > s.note_share * width(col) && b[z].y2 > top && b[z].y1 < col.y2;
    });
}

// Whether the columns reaching a gap all go on under it: each box of
// `reaching` has a column neighbour (sharing more than `column_overlap` of
// the narrower width) among `under`, and each box of `under` one among
// `above` (the boxes right above the gap), none of them a footnote (notes
// at the foot of a column end it).
bool columns_go_on(const Boxes& b, std::span<const Role> roles, std::span<const std::size_t> reaching,
                   std::span<const std::size_t> above, std::span<const std::size_t> under, const Settings& s) {
    auto meets = [&](std::size_t x, std::span<const std::size_t> others) {
        return std::any_of(others.begin(), others.end(), [&](std::size_t j) {
            return shared(b[x].x1, b[x].x2, b[j].x1, b[j].x2) > s.column_overlap * std::min(width(b[x]), width(b[j]));
        });
    };
    auto note = [&](std::size_t x) { return roles[x] == Role::footnote; };
    return std::none_of(under.begin(), under.end(), note) &&
           std::all_of(reaching.begin(), reaching.end(), [&](std::size_t x) { return meets(x, under); }) &&
           std::all_of(under.begin(), under.end(), [&](std::size_t x) { return meets(x, above); });
}

// Whether the strip `strip` above a running head's gap holds the tops of
// columns rather than a running head: the gap is no wider than `typical`
// (the part's own spacing between its boxes, where a running head is set
// off by more), and every box of the strip goes straight on down, the box
// right under it (the nearest of its group below its middle sharing its
// x-range) continuing its column, in more than one column. A running head
// is set apart from the text, or holds a box that stands alone (a page
// number, a head over the gutter), as do the scattered boxes atop a form
// (step 6 of docs/auto.md).
bool column_tops(const Boxes& b, std::span<const std::size_t> strip, double gap, double typical,
                 const XOverlaps& xs, const Index& group, const Flags& dash, const Settings& s) {
    if (!(gap <= typical)) return false;
    Index going_on(b.get_allocator());
    for (std::size_t i : strip) {
        if (dash[i] != 0) continue;
        const double middle = (b[i].y1 + b[i].y2) / 2;
        // the boxes right under it: those of the first top below its middle
        // (any of them, where several start level)
        const std::size_t self[] = {i};
        double top = kInf;
        bool goes_on = false;
        xs.each_below(i, middle, [&](std::size_t j) {
            if (!(b[j].y1 - middle > 0 && group[j] == group[i] && dash[j] == 0)) return false;
            if (b[j].y1 > top) return true;
            top = b[j].y1;
            goes_on = goes_on || continues_column(b, j, self, s);
            return false;
        });
        if (!goes_on) return false;
        going_on.push_back(i);
    }
    return several_columns(b, going_on, s);
}

// The median height of the lines of text (at least `line_aspect` times as
// wide as tall) among the boxes `ids`; zero where there are none.
double line_height(const Boxes& b, std::span<const std::size_t> ids, const Settings& s) {
    Buffer<double> heights(b.get_allocator());
    for (std::size_t i : ids)
        if (is_line(b[i], s)) heights.push_back(height(b[i]));
    return heights.empty() ? 0.0 : median(heights);
}

// Flags the dashes among the boxes `o` (a part's boxes by top edge): thin
// rules across the page (lines of text by their shape, `line_aspect`)
// lying within one column. A box of
// text right above or right under the rule (within its own height of it)
// holds more than `dash_share` of the rule's width, and the rule spans no
// columns of these boxes. A rule near no box of text (ruling a table whose
// cells are not given) is no dash.
Flags dashes(const Boxes& b, std::span<const Role> roles, const Index& o, const Settings& s) {
    const Memory mem = b.get_allocator();
    Flags dash(b.size(), 0, mem);
    if (roles.empty()) return dash;
    auto rule = [&](std::size_t i) { return roles[i] == Role::separator; };
    if (std::none_of(o.begin(), o.end(), rule)) return dash;
    // a box within its own height of the rule starts no further than twice
    // the tallest box above it and no further than the tallest below it:
    // only the boxes starting in that stretch are looked at
    double tallest = 0;
    Buffer<double> tops(mem);
    tops.reserve(o.size());
    for (std::size_t i : o) {
        tallest = std::max(tallest, height(b[i]));
        tops.push_back(b[i].y1);
    }
    Index near(mem);
    for (std::size_t i : o) {
        // a rule as thick as a box (the outline of a ruled table, taken as
        // one box) is no dash
        if (!rule(i) || !is_line(b[i], s)) continue;
        near.clear();
        for (std::size_t p = first_not_below(tops, b[i].y1 - 2 * tallest); p < o.size() && tops[p] <= b[i].y2 + tallest;
             ++p) {
            const std::size_t j = o[p];
            if (rule(j)) continue;
            const bool above = b[j].y2 <= b[i].y1 && b[i].y1 - b[j].y2 < height(b[j]);
            const bool under = b[j].y1 >= b[i].y2 && b[j].y1 - b[i].y2 < height(b[j]);
            if (above || under) near.push_back(j);
        }
        const bool in_column = std::any_of(near.begin(), near.end(), [&](std::size_t j) {
            return shared(b[i].x1, b[i].x2, b[j].x1, b[j].x2) > s.dash_share * width(b[i]);
        });
        dash[i] = in_column && !spans_columns(b, i, near, s);
    }
    return dash;
}

}  // namespace

Runs folds(const Boxes& b, Index by_left, const Settings& s, std::span<const std::size_t> right_of) {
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

Runs bands(const Boxes& b, std::span<const Role> roles, std::span<const std::size_t> part, Index o,
           const XOverlaps& xs, const Index& group, double page_y1, double page_y2, const Settings& s,
           std::span<const double> gap_below) {
    const std::size_t m = part.size();
    const Memory mem = b.get_allocator();
    if (m < 2) return {Index(part.begin(), part.end(), mem), Index({0, m}, mem)};
    const double typical = typical_gap(b, part, xs, group, gap_below);
    const double wide = s.band_gap * typical;
    // a dash within one column is no box parting a gap in two, nor one
    // standing at it: the gaps are found among the other boxes, and a dash
    // in a gap goes with the band above it (step 6 of docs/auto.md)
    const Flags dash = dashes(b, roles, o, s);
    auto is_dash = [&](std::size_t i) { return dash[i] != 0; };
    auto rule = [&](std::size_t i) { return !roles.empty() && roles[i] == Role::separator; };
    // the lowest bottom of the boxes so far, and of the rules among them
    Buffer<double> bottom(m, mem), rule_bottom(m, mem), top_of(m, mem);
    for (std::size_t k = 0; k < m; ++k) {
        const bool counts = !is_dash(o[k]);
        bottom[k] = std::max(k ? bottom[k - 1] : -kInf, counts ? b[o[k]].y2 : -kInf);
        rule_bottom[k] = std::max(k ? rule_bottom[k - 1] : -kInf, counts && rule(o[k]) ? b[o[k]].y2 : -kInf);
    }
    for (std::size_t k = m; k-- > 0;) top_of[k] = std::min(k + 1 < m ? top_of[k + 1] : kInf, b[o[k]].y1);
    const double ph = page_y2 - page_y1;
    Flags cut(m - 1, mem);
    std::size_t first_head = m, last_foot = m;
    Index right_above(mem), right_under(mem), reaching(mem);
    double tallest = 0;
    for (std::size_t i : part) tallest = std::max(tallest, height(b[i]));
    // on a page given as lines, paragraph breaks that line up across the
    // gutters of typeset columns are no cut (the height of a line is found
    // when first needed)
    const bool given_lines = std::any_of(part.begin(), part.end(), [&](std::size_t i) {
        return !roles.empty() && roles[i] == Role::line;
    });
    double line = -1;
    for (std::size_t k = 0; k + 1 < m; ++k) {
        const double gap = b[o[k + 1]].y1 - bottom[k];
        cut[k] = 0;
        if (!(gap > 0) || is_dash(o[k + 1]) || bottom[k] == -kInf) continue;
        // the boxes right under the gap (starting within their own height
        // of its bottom); the gap is looked at closer only where it is wide
        // or a heading stands right under it
        right_under.clear();
        bool heading_under = false, rule_near = bottom[k] - rule_bottom[k] < gap;
        for (std::size_t q = k + 1; q < m && b[o[q]].y1 - b[o[k + 1]].y1 <= tallest; ++q)
            if (!is_dash(o[q]) && (b[o[q]].y1 - b[o[k + 1]].y1 < height(b[o[q]]) || q == k + 1)) {
                right_under.push_back(o[q]);
                heading_under = heading_under || (!roles.empty() && heading_rank(roles[o[q]]) != 0);
                rule_near = rule_near || rule(o[q]);
            }
        if (gap > wide || heading_under || rule_near) {
            // the boxes right above the gap (ending within their own
            // height of its top), and those of them reaching it (ending
            // within the gap's height of it)
            right_above.clear();
            reaching.clear();
            const std::span<const std::size_t> tops(o.data(), k + 1);
            for (std::size_t q = 0; q <= k; ++q)
                if (!is_dash(o[q]) && (bottom[k] - b[o[q]].y2 < height(b[o[q]]) || b[o[q]].y2 == bottom[k])) {
                    right_above.push_back(o[q]);
                    if (bottom[k] - b[o[q]].y2 < gap || b[o[q]].y2 == bottom[k]) reaching.push_back(o[q]);
                }
            // more than one column reaching the gap from above, a box under
            // it that starts a column of its own or spans columns of the
            // boxes right above, or one above spanning columns of those
            // right under closes the tier
            double reach = 0;  // the tallest box right above the gap
            for (std::size_t j : right_above) reach = std::max(reach, height(b[j]));
            bool closes = !(wide > 0) || several_columns(b, reaching, s) || !(gap < reach) ||
                          !short_column_beside(b, reaching, tops, s),
                 heading = false;
            for (std::size_t x : right_under) {
                // a footnote under the foot of a column continues none: it is
                // read after the columns
                const bool note = !roles.empty() && roles[x] == Role::footnote;
                if (note || spans_columns(b, x, right_above, s) || !continues_column(b, x, reaching, s)) closes = true;
                // a heading spanning the columns that reach the gap closes
                // their tier, however narrow the gap
                if (!roles.empty() && heading_rank(roles[x]) != 0 && spans_columns(b, x, reaching, s)) heading = true;
            }
            // where a rule stands at the gap, the rules steer the cut: a rule
            // right under the gap spanning columns of the boxes right above
            // it, or one reaching it spanning columns of those right under,
            // closes the tier however narrow the gap, unless a heading stands
            // right under the gap (it heads the boxes under it, and is read
            // with them); see step 6 of docs/auto.md
            bool ruled = false;
            if (std::any_of(reaching.begin(), reaching.end(), rule) ||
                std::any_of(right_under.begin(), right_under.end(), rule)) {
                heading = false;
                auto across = [&](std::size_t x) { return rule(x) && width(b[x]) > height(b[x]); };
                ruled = !heading_under && (std::any_of(right_under.begin(), right_under.end(),
                                                       [&](std::size_t x) {
                                                           return across(x) && spans_columns(b, x, right_above, s);
                                                       }) ||
                                           std::any_of(reaching.begin(), reaching.end(), [&](std::size_t x) {
                                               return across(x) && spans_columns(b, x, right_under, s);
                                           }));
            }
            for (std::size_t q = 0; q < right_above.size() && !closes; ++q)
                closes = spans_columns(b, right_above[q], right_under, s);
            // several columns reaching the gap that all go on under it, with
            // no box spanning them on either side, part at a paragraph break
            // set level across the gutter (no wider than a line or two): no
            // cut on a page given as lines (step 6 of docs/auto.md)
            if (closes && given_lines && !heading && wide > 0 && several_columns(b, reaching, s) &&
                columns_go_on(b, roles, reaching, right_above, right_under, s) &&
                std::none_of(right_under.begin(), right_under.end(),
                             [&](std::size_t x) { return spans_columns(b, x, reaching, s); }) &&
                std::none_of(right_above.begin(), right_above.end(),
                             [&](std::size_t x) { return spans_columns(b, x, reaching, s); })) {
                if (line < 0) line = line_height(b, part, s);
                if (gap < s.paragraph_break * line) closes = false;
            }
            cut[k] = (gap > wide && closes) || heading || ruled;
        }
        const bool head = bottom[k] - b[o[0]].y1 <= s.head_height * ph && bottom[k] <= page_y1 + s.head_zone * ph;
        const bool foot = bottom[m - 1] - top_of[k + 1] <= s.head_height * ph &&
                          top_of[k + 1] >= page_y2 - s.head_zone * ph;
        if (!head && !foot) continue;
        // on a page given as lines, a running head or foot stands apart
        // from the body: a gap of line spacing (a line of text starting
        // there would be the next line of the one above, step 1) parts
        // none, as above a column's last line near the foot of the page
        // (step 6 of docs/auto.md)
        if (given_lines && line < 0) line = line_height(b, part, s);
        if (given_lines && !(gap > s.line_gap * line)) continue;
        if (head && first_head == m) first_head = k;
        if (foot) last_foot = k;
    }
    // the tops of columns lying above one thin gap across the part are no
    // running head (step 6 of docs/auto.md)
    if (first_head != m &&
        !column_tops(b, std::span<const std::size_t>(o.data(), first_head + 1),
                     b[o[first_head + 1]].y1 - bottom[first_head], typical, xs, group, dash, s))
        cut[first_head] = true;
    if (last_foot != m) cut[last_foot] = true;
    return split(std::move(o), cut);
}

}  // namespace quorlex::auto_::detail
