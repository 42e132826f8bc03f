// The automatic ordering as a whole: the steps in the order docs/auto.md
// numbers them, each in a file of its own, over working memory drawn from
// one arena a call.
#include "engines/auto/order.hpp"

#include <algorithm>
#include <array>
#include <memory_resource>
#include <optional>
#include <utility>

#include "engines/auto/arena.hpp"
#include "engines/auto/bands.hpp"
#include "engines/auto/columns.hpp"
#include "engines/auto/decisions.hpp"
#include "engines/auto/fields.hpp"
#include "engines/auto/geometry.hpp"
#include "engines/auto/gutter_lines.hpp"
#include "engines/auto/headings.hpp"
#include "engines/auto/last_lines.hpp"
#include "engines/auto/line_pieces.hpp"
#include "engines/auto/margin.hpp"
#include "engines/auto/neighbours.hpp"
#include "engines/auto/overlaps.hpp"
#include "engines/auto/rows.hpp"
#include "engines/auto/runs.hpp"
#include "engines/auto/separators.hpp"
#include "engines/auto/side_notes.hpp"
#include "engines/auto/skew.hpp"
#include "engines/auto/sort.hpp"
#include "engines/auto/split_lines.hpp"
#include "engines/auto/tables.hpp"
#include "engines/auto/text_blocks.hpp"

namespace quorlex::auto_ {
namespace detail {
namespace {

Index by_left_edge(const Boxes& b, Memory mem) {
    return sorted_by(b.size(), [&](std::size_t i) { return b[i].x1; }, mem);
}

// Each part's boxes by top edge, ties in the part's order (a part keeps
// the order by left edge): the page's order by top edge dealt out to the
// parts.
Runs tops_of_parts(const Runs& parts, const Index& by_top, std::size_t m, Memory mem) {
    Index part_of(m, kNone, mem);
    for (std::size_t k = 0; k < parts.count(); ++k)
        for (std::size_t i : parts[k]) part_of[i] = k;
    Runs tops{Index(parts.order.size(), mem), Index(parts.starts, mem)};
    Index at(parts.starts.begin(), parts.starts.end() - 1, mem);
    for (std::size_t i : by_top)
        if (part_of[i] != kNone) tops.order[at[part_of[i]]++] = i;
    return tops;
}

// Steps 5 to 8 over the boxes of a page other than its side notes, with
// what is kept from one part and band to the next.
class Reading {
public:
    Reading(const Boxes& b, std::span<const Role> roles, std::span<const std::size_t> lines, const XOverlaps& xs,
            double page_y1, double page_y2, const Settings& s, Memory mem)
        : b_(b), roles_(roles), lines_(lines), xs_(xs), page_y1_(page_y1), page_y2_(page_y2), s_(s), mem_(mem),
          group_(b.size(), kNone, mem), band_boxes_(mem), band_roles_(mem), buffers_(mem), out_(mem), in_part_(mem),
          unit_of_(mem), units_(mem), unit_boxes_(mem) {
        if (b.size() > 8) buffers_.reserve(b.size());  // (bands of a few boxes need little room)
        out_.reserve(b.size());
    }

    // The boxes `by_left` (by left edge, ties in input order) in reading
    // order; `by_top` holds the page's boxes by top edge. The parts are
    // told apart by a number of their own in `group_` (side notes have
    // none), so that the gaps below a box are found among its part's own.
    Index read(Index by_left, const Index& by_top, Nearest nearest) && {
        const Runs parts = folds_of_text(std::move(by_left), nearest);
        if (parts.count() > 1)
            decisions::kEmitter.emit(decisions::kParts, static_cast<std::uint64_t>(parts.count()),
                                     static_cast<std::uint64_t>(parts.order.size()));
        const Runs tops = tops_of_parts(parts, by_top, b_.size(), mem_);
        for (std::size_t k = 0; k < parts.count(); ++k) {
            for (std::size_t i : parts[k]) group_[i] = groups_;
            ++groups_;
            // parts lie wholly apart in x: every box sharing the x-range of
            // a box of a part is in that part, so the gaps below found for
            // the page are the part's own
            const Runs part_bands = bands(b_, roles_, parts[k], Index(tops[k].begin(), tops[k].end(), mem_), xs_, group_,
                                          page_y1_, page_y2_, s_, nearest.gap_below);
            const std::size_t from = out_.size();
            for (std::size_t t = 0; t < part_bands.count(); ++t) read_band(part_bands[t], k, t);
            page_headers_first(from);
        }
        // the rules that lie in no one part (read after all others anyway)
        for (std::size_t i = 0; i < b_.size(); ++i)
            if (!in_part_[i]) out_.push_back(i);
        return std::move(out_);
    }

private:
    bool rule(std::size_t i) const { return !roles_.empty() && roles_[i] == Role::separator; }

    // Step 5 over the boxes `by_left` (by left edge, ties in input order),
    // found among the boxes that are no rules: a rule across a fold would
    // join the pages of a spread, or the parts of a table set apart. Each
    // rule joins the part within whose width it lies; a rule lying within
    // no part's width steers nothing, and the gaps found below the boxes
    // (which may have found it) do not serve then (see "Separators" in
    // docs/auto.md).
    Runs folds_of_text(Index by_left, Nearest& nearest) {
        in_part_.assign(b_.size(), 1);
        if (std::none_of(by_left.begin(), by_left.end(), [&](std::size_t i) { return rule(i); }))
            return folds(b_, std::move(by_left), s_, nearest.right_of);
        Index text(mem_);
        for (std::size_t i : by_left)
            if (!rule(i)) text.push_back(i);
        const Runs text_parts = folds(b_, std::move(text), s_, nearest.right_of);
        Index part_of(b_.size(), kNone, mem_);
        Buffer<double> left(mem_), right(mem_);
        for (std::size_t k = 0; k < text_parts.count(); ++k) {
            left.push_back(kInf);
            right.push_back(-kInf);
            for (std::size_t i : text_parts[k]) {
                part_of[i] = k;
                left[k] = std::min(left[k], b_[i].x1);
                right[k] = std::max(right[k], b_[i].x2);
            }
        }
        // a rule overhanging its part's boxes (drawn out to the margin)
        // still lies in it; one reaching into two parts lies in neither
        for (std::size_t i : by_left) {
            if (!rule(i)) continue;
            std::size_t sharing = 0;
            for (std::size_t k = 0; k < text_parts.count(); ++k)
                if (shared(left[k], right[k], b_[i].x1, b_[i].x2) > 0) {
                    part_of[i] = k;
                    ++sharing;
                }
            if (sharing != 1) part_of[i] = kNone;
            in_part_[i] = part_of[i] != kNone;
        }
        if (std::any_of(by_left.begin(), by_left.end(), [&](std::size_t i) { return !in_part_[i]; }))
            nearest.gap_below = Buffer<double>(mem_);
        // the parts' boxes by left edge, ties in input order, as folds
        // gives them
        Runs parts{Index(mem_), Index(text_parts.count() + 1, 0, mem_)};
        for (std::size_t i : by_left)
            if (part_of[i] != kNone) ++parts.starts[part_of[i] + 1];
        for (std::size_t k = 0; k < text_parts.count(); ++k) parts.starts[k + 1] += parts.starts[k];
        parts.order.resize(parts.starts.back());
        Index at(parts.starts.begin(), parts.starts.end() - 1, mem_);
        for (std::size_t i : by_left)
            if (part_of[i] != kNone) parts.order[at[part_of[i]]++] = i;
        return parts;
    }

    // The box that box i of the page stands as: a table read whole (see
    // read_tables) as its outline.
    const Box& box(std::size_t i) const { return unit_of_.empty() || unit_of_[i] == kNone ? b_[i] : unit_boxes_[unit_of_[i]]; }

    // Appends box i to the order read: a table as its boxes in its order.
    void emit(std::size_t i) {
        if (unit_of_.empty() || unit_of_[i] == kNone) out_.push_back(i);
        else out_.insert(out_.end(), units_[unit_of_[i]].begin(), units_[unit_of_[i]].end());
    }

    // On a page given as lines read as blocks, the tables set inside a
    // column of the band (tables.hpp) each stand, as their outline, for all
    // their boxes, and the band so made is read in place of `band`; whether
    // any was found ("Tables inside a column" in docs/auto.md).
    bool read_tables(std::span<const std::size_t> band, std::size_t k, std::size_t t) {
        if (lines_.empty() || std::none_of(roles_.begin(), roles_.end(), [](Role r) { return r == Role::line; }))
            return false;
        Index band_lines(mem_);
        for (std::size_t i : band) band_lines.push_back(unit_of_.empty() || unit_of_[i] == kNone ? lines_[i] : 0);
        const Runs tables = column_tables(band_boxes_, band_lines, band_roles_, page_y2_ - page_y1_, s_, mem_);
        if (tables.count() == 0) return false;
        if (unit_of_.empty()) unit_of_.assign(b_.size(), kNone);
        Flags in_table(band.size(), 0, mem_);
        Index kept(mem_);
        for (std::size_t q = 0; q < tables.count(); ++q) {
            Index members(mem_);
            Box outline = band_boxes_[tables[q][0]];
            for (std::size_t p : tables[q]) {
                in_table[p] = 1;
                outline = joined(outline, band_boxes_[p]);
                if (unit_of_[band[p]] == kNone) members.push_back(band[p]);
                else members.insert(members.end(), units_[unit_of_[band[p]]].begin(), units_[unit_of_[band[p]]].end());
            }
            // the table's first box stands for it
            const std::size_t first = band[tables[q][0]];
            unit_of_[first] = units_.size();
            units_.push_back(std::move(members));
            unit_boxes_.push_back(outline);
            in_table[tables[q][0]] = 0;
        }
        // the band's boxes by top edge, ties in its order, as bands gives them
        for (std::size_t p = 0; p < band.size(); ++p)
            if (!in_table[p]) kept.push_back(band[p]);
        std::stable_sort(kept.begin(), kept.end(), [&](std::size_t i, std::size_t j) { return box(i).y1 < box(j).y1; });
        read_band(kept, k, t);
        return true;
    }

    // Step 7 or step 8 over band `t` of part `k`, headings before the text
    // they head.
    void read_band(std::span<const std::size_t> band, std::size_t k, std::size_t t) {
        band_boxes_.clear();
        band_roles_.clear();
        for (std::size_t p = 0; p < band.size(); ++p) {
            band_boxes_.push_back(box(band[p]));
            if (!roles_.empty()) band_roles_.push_back(roles_[band[p]]);
        }
        if (read_tables(band, k, t)) return;
        if (any_key(band_roles_)) {
            log_band(k, t, "by its fields");
            for (std::size_t p : read_fields(band_boxes_, band_roles_, page_y2_ - page_y1_, s_, mem_))
                emit(band[p]);
            return;
        }
        const std::size_t from = out_.size();
        if (any_heading(band_roles_)) {
            log_band(k, t, "by its headings");
            for (std::size_t p : read_headed(band_boxes_, band_roles_, page_y2_ - page_y1_, s_, mem_))
                emit(band[p]);
            footnotes_last(from);
            return;
        }
        if (reads_as_rows(band_boxes_, page_y2_ - page_y1_, s_)) {
            // columns whose rows stop at a gutter (a table inside one
            // column) are read one after the other, each on its own
            const Buffer<double> starts = column_starts(band_boxes_, page_y2_ - page_y1_, s_);
            if (!starts.empty()) {
                log_band(k, t, "column by column");
                Buffer<Index> pieces(starts.size() + 1, Index(mem_), mem_);
                for (std::size_t p = 0; p < band.size(); ++p) {
                    const auto c = std::upper_bound(starts.begin(), starts.end(), band_boxes_[p].x1) - starts.begin();
                    pieces[static_cast<std::size_t>(c)].push_back(band[p]);
                }
                for (const Index& piece : pieces) read_band(piece, k, t);
                return;
            }
            log_band(k, t, "row by row");
            for (std::size_t p : rows(band_boxes_, s_)) emit(band[p]);
            return;
        }
        // terms beside their descriptions, each read with its own
        if (const Index terms = read_terms(band_boxes_, band_roles_, page_y2_ - page_y1_, s_, mem_); !terms.empty()) {
            log_band(k, t, "with its terms");
            for (std::size_t p : terms) emit(band[p]);
            footnotes_last(from);
            return;
        }
        log_band(k, t, "by columns");
        // the boxes of the band overlapping each other horizontally, listed
        // for the band alone
        const Index by_left = sorted_by(band.size(), [&](std::size_t p) { return band_boxes_[p].x1; }, mem_);
        const XNeighbours xs(band_boxes_, by_left);
        Index place(band.size(), mem_), group(band.size(), 0, mem_);
        for (std::size_t p = 0; p < band.size(); ++p) place[p] = p;
        for (std::size_t p : columns(band_boxes_, BandNeighbours{band_boxes_, xs, place, group, place}, s_, buffers_))
            emit(band[p]);
        footnotes_last(from);
    }

    // On a page given as lines, the footnotes of the band read from
    // position `from` on that stand at the foot of their column (no box of
    // the band that is no footnote lies below one, by centre, sharing more
    // than `column_overlap` of the narrower width) move, in the order read,
    // after the band's other boxes: a note at the foot of the left column
    // of a typeset page is read after the column beside it that runs as
    // deep. Regions of a newspaper keep a note with the article above it
    // (step 8 in docs/auto.md).
    void footnotes_last(std::size_t from) {
        if (roles_.empty() || std::none_of(roles_.begin(), roles_.end(), [](Role r) { return r == Role::line; }))
            return;
        auto note = [&](std::size_t i) { return roles_[i] == Role::footnote; };
        auto at_foot = [&](std::size_t i) {
            return note(i) && std::none_of(out_.begin() + static_cast<std::ptrdiff_t>(from), out_.end(), [&](std::size_t j) {
                       const Box& x = b_[i];
                       const Box& y = b_[j];
                       return !note(j) && yc(y) > yc(x) &&
                              shared(x.x1, x.x2, y.x1, y.x2) > s_.column_overlap * std::min(width(x), width(y));
                   });
        };
        Flags last(b_.size(), mem_);
        bool any = false;
        for (std::size_t q = from; q < out_.size(); ++q) any = (last[out_[q]] = at_foot(out_[q])) || any;
        if (any)
            std::stable_partition(out_.begin() + static_cast<std::ptrdiff_t>(from), out_.end(),
                                  [&](std::size_t i) { return !last[i]; });
    }

    // The record of how band `t` of part `k` (the boxes in `band_boxes_`)
    // is read.
    void log_band(std::size_t k, std::size_t t, const char* how) const {
        if (!decisions::wanted()) return;
        double top = kInf, bottom = -kInf;
        for (const Box& x : band_boxes_) {
            top = std::min(top, x.y1);
            bottom = std::max(bottom, x.y2);
        }
        decisions::kEmitter.emit(decisions::kBand, static_cast<std::uint64_t>(k + 1), static_cast<std::uint64_t>(t + 1),
                                 static_cast<std::uint64_t>(band_boxes_.size()), static_cast<float>(top),
                                 static_cast<float>(bottom), how);
    }

    // Each page header of the part read from position `from` on moves to
    // right after a page header beside it (sharing some of its height) read
    // before it, else to right before the first box read before it that is
    // no page header, starts below its top and shares some of its width:
    // the page headers of a strip are read together, before the body under
    // them, boxes above them (a masthead) before them.
    void page_headers_first(std::size_t from) {
        if (roles_.empty()) return;
        auto header = [&](std::size_t i) { return roles_[i] == Role::page_header; };
        for (std::size_t k = from; k < out_.size(); ++k) {
            const std::size_t i = out_[k];
            if (!header(i)) continue;
            for (std::size_t q = from; q < k; ++q) {
                const Box& x = b_[out_[q]];
                // right after a page header beside it, read before it
                if (header(out_[q]) && q + 1 < k && !header(out_[q + 1]) && shared(x.y1, x.y2, b_[i].y1, b_[i].y2) > 0) {
                    std::rotate(out_.begin() + static_cast<std::ptrdiff_t>(q + 1), out_.begin() + static_cast<std::ptrdiff_t>(k),
                                out_.begin() + static_cast<std::ptrdiff_t>(k + 1));
                    break;
                }
                if (header(out_[q]) || !(x.y1 > b_[i].y1) || !(shared(x.x1, x.x2, b_[i].x1, b_[i].x2) > 0)) continue;
                std::rotate(out_.begin() + static_cast<std::ptrdiff_t>(q), out_.begin() + static_cast<std::ptrdiff_t>(k),
                            out_.begin() + static_cast<std::ptrdiff_t>(k + 1));
                break;
            }
        }
    }

    const Boxes& b_;
    std::span<const Role> roles_;
    std::span<const std::size_t> lines_;  // the lines of each block (empty where the page is not read as blocks)
    const XOverlaps& xs_;
    double page_y1_, page_y2_;
    const Settings& s_;
    Memory mem_;
    Index group_;
    std::size_t groups_ = 0;
    Boxes band_boxes_;
    Buffer<Role> band_roles_;
    ColumnBuffers buffers_;
    Index out_;
    Flags in_part_;  // whether each box lies in a part (rules may not)
    Index unit_of_;              // the table each box stands for, kNone for none (empty until one is found)
    Buffer<Index> units_;        // the boxes of each table in their order
    Boxes unit_boxes_;           // and its outline
};

// Whether the rules among the m boxes with roles `roles` outnumber the
// other boxes: the skew then indexes the others apart (see skew_of_text).
bool rules_outnumber(std::span<const Role> roles, std::size_t m) {
    return !roles.empty() && 2 * static_cast<std::size_t>(std::count(roles.begin(), roles.end(), Role::separator)) > m;
}

// The skew of the boxes `b` (step 3) read from the boxes other than rules:
// a rule is drawn to the length its place needs, and where it ends says
// nothing of the slant of the page. Where there are rules, the nearest
// boxes found among the others do not serve the later steps (see
// "Separators" in docs/auto.md). `xs` holds the boxes of `b` overlapping
// each horizontally, built here unless the rules outnumber the other
// boxes: the walks over it pass the rules over, where indexing the other
// boxes apart for the skew alone would cost a second index. (A page of
// more rules than boxes, a newspaper's, is walked faster without them.)
// `by_top` holds the boxes by top edge, where the rules do not outnumber
// the others.
Skew skew_of_text(const Boxes& b, std::span<const Role> roles, std::optional<XOverlaps>& xs, const Index& by_left,
                  const Index& by_top, double page_height, const Settings& s, Memory mem) {
    auto rule = [&](std::size_t i) { return roles[i] == Role::separator; };
    if (!rules_outnumber(roles, b.size())) {
        Flags skip(mem);
        if (!roles.empty() && std::any_of(by_left.begin(), by_left.end(), rule)) {
            skip.resize(b.size());
            for (std::size_t i = 0; i < b.size(); ++i) skip[i] = rule(i) ? 1 : 0;
        }
        if (!xs) xs.emplace(b, by_top);
        return skew(b, *xs, by_left, page_height, s, skip);
    }
    Boxes text(mem);
    for (std::size_t i = 0; i < b.size(); ++i)
        if (!rule(i)) text.push_back(b[i]);
    const Index text_by_left = by_left_edge(text, mem);
    const XOverlaps text_xs(text);
    return Skew{skew(text, text_xs, text_by_left, page_height, s).slope, Nearest{Index(mem), Buffer<double>(mem)}};
}

// Positions of the boxes `upright` (all placeable, corners in order, at
// least two) in reading order by steps 3 to 8: the page turned upright
// against its skew, the side notes set aside, the rest read by parts and
// bands, the side notes put back; `by_left` holds the boxes by left edge.
Index read_deskewed(Boxes upright, std::span<const Role> roles, std::span<const std::size_t> lines, Index by_left,
                    double page_y1, double page_y2, const Settings& s, Memory mem) {
    const std::size_t m = upright.size();
    // the boxes overlapping each box horizontally, indexed once for the
    // page and narrowed to each part by the steps: built when a step first
    // needs them (built anew for a page turned upright)
    std::optional<XOverlaps> xs_of_page;
    // the boxes by top edge, ties by left edge, then input order: sorted
    // once for the index, the side notes and the bands of every part (and
    // again for a page turned upright; the skew of a page whose rules are
    // indexed apart needs none)
    auto tops = [&](const Boxes& b) {
        Index by_top = sorted_by(m, [&](std::size_t p) { return b[by_left[p]].y1; }, mem);
        for (std::size_t& p : by_top) p = by_left[p];
        return by_top;
    };
    Index by_top = rules_outnumber(roles, m) ? Index(mem) : tops(upright);
    Skew skewed = skew_of_text(upright, roles, xs_of_page, by_left, by_top, page_y2 - page_y1, s, mem);
    if (skewed.slope != 0) decisions::kEmitter.emit(decisions::kSkew, static_cast<float>(skewed.slope));
    // the nearest boxes the skew step found serve the steps after it while
    // they see the boxes it saw: not on a page turned upright
    Nearest nearest = skewed.slope == 0 ? std::move(skewed.nearest) : Nearest{Index(mem), Buffer<double>(mem)};
    const Boxes b = skewed.slope == 0 ? std::move(upright) : deskewed(upright, skewed.slope);
    if (skewed.slope != 0) {
        by_left = by_left_edge(b, mem);
        by_top = tops(b);
        xs_of_page.reset();
    } else if (by_top.empty()) {
        by_top = tops(b);
    }
    if (!xs_of_page) xs_of_page.emplace(b, by_top);
    const XOverlaps& xs = *xs_of_page;
    const Index anchor = side_notes(b, xs, s, nearest.right_of, by_top);
    // the boxes other than side notes by left edge, ties in input order;
    // nor do the nearest boxes serve once side notes are set aside
    std::erase_if(by_left, [&](std::size_t i) { return anchor[i] != m; });
    if (by_left.size() != m) {
        nearest = Nearest{Index(mem), Buffer<double>(mem)};
        decisions::kEmitter.emit(decisions::kSideNotes, static_cast<std::uint64_t>(m - by_left.size()));
    }
    Index out = Reading(b, roles, lines, xs, page_y1, page_y2, s, mem).read(std::move(by_left), by_top, std::move(nearest));
    put_side_notes(out, b, anchor);
    return out;
}

// Positions of the boxes of `b` whose flag in `flags` is `wanted`, read
// as a page of their own by steps 3 to 8.
Index read_flagged(const Boxes& b, std::span<const Role> roles, std::span<const std::size_t> lines, const Flags& flags,
                   unsigned char wanted, const Settings& s, double page_y1, double page_y2, Memory mem) {
    Index kept(mem);  // in input order
    Boxes kept_boxes(mem);
    Buffer<Role> kept_roles(mem);
    Index kept_lines(mem);
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (flags[i] != wanted) continue;
        kept.push_back(i);
        kept_boxes.push_back(b[i]);
        if (!roles.empty()) kept_roles.push_back(roles[i]);
        if (!lines.empty()) kept_lines.push_back(lines[i]);
    }
    if (kept.size() <= 1) return kept;
    Index by_left = by_left_edge(kept_boxes, mem);
    Index out = read_deskewed(std::move(kept_boxes), kept_roles, kept_lines, std::move(by_left), page_y1, page_y2, s,
                              mem);
    for (std::size_t& p : out) p = kept[p];
    return out;
}

// Step 2 on the boxes `b` (at least two): the boxes other than the margin
// where lines begin by steps 3 to 8, then the margin by top edge.
Index read_margin_last(const Boxes& b, std::span<const Role> roles, std::span<const std::size_t> lines,
                       const Index& strip, const Settings& s, double page_y1, double page_y2, Memory mem) {
    Flags in_strip(b.size(), 0, mem);
    for (std::size_t i : strip) in_strip[i] = 1;
    Index out = read_flagged(b, roles, lines, in_strip, 0, s, page_y1, page_y2, mem);
    out.insert(out.end(), strip.begin(), strip.end());
    return out;
}

// Step 2 on the blocks `b` (at least two): the blocks other than the notes
// beside the main text by steps 3 to 8, then the notes by the same steps,
// right after the last block of the main text.
Index read_notes_last(const Boxes& b, std::span<const Role> roles, const Index& notes,
                      std::span<const std::size_t> lines, std::span<const double> ends, const Settings& s,
                      double page_y1, double page_y2, Memory mem) {
    Flags is_note(b.size(), 0, mem);
    for (std::size_t i : notes) is_note[i] = 1;
    Index out = read_flagged(b, roles, lines, is_note, 0, s, page_y1, page_y2, mem);
    const Index after = read_flagged(b, roles, lines, is_note, 1, s, page_y1, page_y2, mem);
    const Flags text = main_text(b, lines, ends, main_block(lines), s, mem);
    auto at = out.end();
    while (!text[*(at - 1)]) --at;  // the main block itself is text, so this stops
    out.insert(at, after.begin(), after.end());
    return out;
}

// Positions of the boxes `upright` (all placeable, corners in order; the
// blocks of step 1, or the boxes themselves) in reading order by steps 2
// to 8; `lines` holds the number of lines of each block (empty when the
// page is not read as blocks). Every buffer drawn from `mem`.
Index read_margins_and_rest(Boxes upright, std::span<const Role> roles, std::span<const std::size_t> lines,
                            std::span<const double> ends,
                            double page_y1, double page_y2, const Settings& s, Memory mem) {
    const std::size_t m = upright.size();
    if (m <= 1) return Index(m, 0, mem);
    Index by_left = by_left_edge(upright, mem);
    const Index strip = margin_strip(upright, by_left, lines, page_y2 - page_y1, s, mem);
    if (!strip.empty()) {
        decisions::kEmitter.emit(decisions::kMargin, static_cast<std::uint64_t>(strip.size()));
        return read_margin_last(upright, roles, lines, strip, s, page_y1, page_y2, mem);
    }
    const Index notes = margin_notes(upright, lines, ends, s, mem);
    if (!notes.empty()) {
        decisions::kEmitter.emit(decisions::kNotes, static_cast<std::uint64_t>(notes.size()));
        return read_notes_last(upright, roles, notes, lines, ends, s, page_y1, page_y2, mem);
    }
    return read_deskewed(std::move(upright), roles, lines, std::move(by_left), page_y1, page_y2, s, mem);
}

// The outline of each block: the smallest box holding its lines.
Boxes outlines(const Boxes& lines, const Runs& blocks, Memory mem) {
    Boxes outline(mem);
    outline.reserve(blocks.count());
    for (std::size_t k = 0; k < blocks.count(); ++k) {
        Box box{kInf, kInf, -kInf, -kInf};
        for (std::size_t i : blocks[k]) box = joined(box, lines[i]);
        outline.push_back(box);
    }
    return outline;
}

// The boxes that can be placed, corners in order (x1 <= x2 and y1 <= y2),
// other than the rules set aside, with their positions in the input, and
// the positions of the others: the rules set aside, and the boxes that
// cannot be placed.
struct Placed {
    Boxes boxes;
    Buffer<Role> roles;  // empty where no roles are given
    Index at;
    Index rest;
    Index aside;  // rules that steer nothing, by position in the input
};

Placed place(std::span<const Box> boxes, std::span<const Role> roles, const Settings& s, Memory mem) {
    Placed out{Boxes(mem), Buffer<Role>(mem), Index(mem), Index(mem), Index(mem)};
    out.at.reserve(boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) (placeable(boxes[i]) ? out.at : out.rest).push_back(i);
    out.boxes.reserve(out.at.size());
    for (std::size_t i : out.at) out.boxes.push_back(upright(boxes[i]));
    if (roles.empty()) return out;
    for (std::size_t i : out.at) out.roles.push_back(roles[i]);
    // the rules that steer no step are kept out of them
    const Flags aside = rules_aside(out.boxes, out.roles, s, mem);
    std::size_t kept = 0;
    for (std::size_t p = 0; p < out.at.size(); ++p) {
        if (aside[p]) {
            out.aside.push_back(out.at[p]);
            continue;
        }
        out.at[kept] = out.at[p];
        out.boxes[kept] = out.boxes[p];
        out.roles[kept] = out.roles[p];
        ++kept;
    }
    out.at.resize(kept);
    out.boxes.resize(kept);
    out.roles.resize(kept);
    return out;
}

// The role of each block: that of its top line.
Buffer<Role> block_roles(const Buffer<Role>& roles, const Runs& blocks, Memory mem) {
    Buffer<Role> out(mem);
    if (roles.empty()) return out;
    out.reserve(blocks.count());
    for (std::size_t k = 0; k < blocks.count(); ++k) out.push_back(roles[blocks[k][0]]);
    return out;
}

// The records of the kind of page found: lines chained into `blocks`, or
// boxes read one by one, and the boxes that cannot be placed.
void log_kind(const Placed& placed, const Runs& blocks) {
    if (!decisions::wanted()) return;
    if (blocks.count() > 0) {
        std::size_t chained = 0;
        for (std::size_t k = 0; k < blocks.count(); ++k) chained += blocks[k].size() > 1 ? blocks[k].size() : 0;
        decisions::kEmitter.emit(decisions::kLines, static_cast<std::uint64_t>(chained),
                                 static_cast<std::uint64_t>(placed.boxes.size()),
                                 static_cast<std::uint64_t>(blocks.count()));
    } else {
        decisions::kEmitter.emit(decisions::kRegions, static_cast<std::uint64_t>(placed.boxes.size()));
    }
    if (!placed.rest.empty())
        decisions::kEmitter.emit(decisions::kUnplaced, static_cast<std::uint64_t>(placed.rest.size()));
}

// Where the blocks of `out` (positions of placed boxes, in reading order)
// begin, followed by those of the rules set aside and the boxes that
// cannot be placed, each a block of its own, and by the number of boxes:
// `block` numbers the block of each placed box, and each separator (read
// after the rest, out of its block) stands alone.
std::vector<std::size_t> block_starts(const Index& out, const Index& block, const Placed& placed,
                                      std::size_t count) {
    std::vector<std::size_t> starts;
    starts.reserve(count + 1);
    auto separator = [&](std::size_t p) { return !placed.roles.empty() && placed.roles[p] == Role::separator; };
    for (std::size_t q = 0; q < out.size(); ++q)
        if (q == 0 || block[out[q]] != block[out[q - 1]] || separator(out[q])) starts.push_back(q);
    for (std::size_t q = out.size(); q <= count; ++q) starts.push_back(q);
    return starts;
}

// The units that step 1 reads whole: each line with a stretch split in two
// (split_lines.cpp) and, on a page given as lines, the pieces of one line
// parted at a wide word space, found among those units; no units at all
// where neither is found.
Runs line_units(const Placed& placed, bool given_lines, double page_height, const Settings& s, Memory mem) {
    const Boxes& b = placed.boxes;
    if (b.size() <= 1) return Runs{Index(mem), Index({0}, mem)};
    Runs split = split_lines(b, placed.roles, page_height, s, mem);
    if (split.count() > 0 && decisions::wanted()) {
        std::size_t lines = 0;
        for (std::size_t k = 0; k < split.count(); ++k) lines += split[k].size() > 1 ? 1 : 0;
        decisions::kEmitter.emit(decisions::kSplitLines, static_cast<std::uint64_t>(lines));
    }
    if (!given_lines) return split;
    if (split.count() == 0) return line_pieces(b, s, mem);
    const Runs pieces = line_pieces(outlines(b, split, mem), s, mem);
    if (pieces.count() == 0) return split;
    Runs out{Index(mem), Index({0}, mem)};
    for (std::size_t k = 0; k < pieces.count(); ++k) {
        for (std::size_t u : pieces[k]) out.order.insert(out.order.end(), split[u].begin(), split[u].end());
        out.starts.push_back(out.order.size());
    }
    return out;
}

// As order_page, with every buffer drawn from `mem`; with `starts` given,
// where each block of the order begins there too (see block_starts).
std::vector<std::size_t> order_within(std::span<const Box> boxes, std::span<const Role> roles, double page_y1,
                                      double page_y2, const Settings& s, Memory mem,
                                      std::vector<std::size_t>* starts = nullptr) {
    Placed placed = place(boxes, roles, s, mem);
    // step 1: lines of text stacked into paragraphs are ordered as their
    // blocks, each block read from its top line down
    const bool given_lines =
        std::any_of(placed.roles.begin(), placed.roles.end(), [](Role r) { return r == Role::line; });
    // on a page given as lines, the pieces of a line parted at a wide word
    // space are read as the line they are: the steps see each such unit as
    // its outline with the role of its first piece, and read its pieces
    // left to right
    const Runs units = line_units(placed, given_lines, page_y2 - page_y1, s, mem);
    const bool joined = units.count() > 0;
    Boxes unit_boxes = joined ? outlines(placed.boxes, units, mem) : Boxes(mem);
    const Buffer<Role> unit_roles = joined ? block_roles(placed.roles, units, mem) : Buffer<Role>(mem);
    Boxes& line_boxes = joined ? unit_boxes : placed.boxes;
    const Buffer<Role>& line_roles = joined ? unit_roles : placed.roles;
    auto pieces = [&](const std::size_t& u) {
        return joined ? units[u] : std::span<const std::size_t>(&u, 1);
    };
    Runs blocks = line_boxes.size() > 1 ? text_blocks(line_boxes, s, given_lines, mem)
                                        : Runs{Index(mem), Index({0}, mem)};
    // on a page of lines, a line run across a gutter is read in the column
    // where it starts: chained with the lines of that column
    const std::size_t taken = blocks.count() > 0 ? take_back_gutter_lines(line_boxes, s) : 0;
    if (taken > 0) blocks = text_blocks(line_boxes, s, given_lines, mem);
    log_kind(placed, blocks);
    if (taken > 0) decisions::kEmitter.emit(decisions::kGutterLines, static_cast<std::uint64_t>(taken));
    // the block of each placed box, only when asked for
    Index block(mem);
    if (starts != nullptr) {
        block.resize(placed.boxes.size());
        for (std::size_t u = 0; u < line_boxes.size(); ++u)
            for (std::size_t p : pieces(u)) block[p] = u;
        for (std::size_t k = 0; k < blocks.count(); ++k)
            for (std::size_t u : blocks[k])
                for (std::size_t p : pieces(u)) block[p] = k;
    }
    Index out(mem);
    out.reserve(placed.boxes.size());
    if (blocks.count() == 0) {
        for (std::size_t u : read_margins_and_rest(std::move(line_boxes), line_roles, {}, {}, page_y1, page_y2, s, mem))
            for (std::size_t p : pieces(u)) out.push_back(p);
    } else {
        Index lines(mem);
        lines.reserve(blocks.count());
        // the heights of each block's first and last lines
        Buffer<double> ends(mem);
        ends.reserve(2 * blocks.count());
        for (std::size_t k = 0; k < blocks.count(); ++k) {
            lines.push_back(blocks[k].size());
            ends.push_back(height(line_boxes[blocks[k].front()]));
            ends.push_back(height(line_boxes[blocks[k].back()]));
        }
        for (std::size_t k : read_margins_and_rest(outlines(line_boxes, blocks, mem),
                                                   block_roles(line_roles, blocks, mem), lines, ends, page_y1,
                                                   page_y2, s, mem))
            for (std::size_t u : blocks[k])
                for (std::size_t p : pieces(u)) out.push_back(p);
    }
    // separators steer the steps as the rules they are (those that steer
    // nothing were kept out of them), and are read after all other boxes,
    // in the order given
    auto rules = out.end();
    if (!placed.roles.empty()) {
        rules = std::stable_partition(out.begin(), out.end(),
                                      [&](std::size_t p) { return placed.roles[p] != Role::separator; });
        const auto read = static_cast<std::size_t>(out.end() - rules) + placed.aside.size();
        if (read > 0) decisions::kEmitter.emit(decisions::kSeparators, static_cast<std::uint64_t>(read));
    }
    if (starts != nullptr) *starts = block_starts(out, block, placed, boxes.size());
    std::vector<std::size_t> result;
    result.reserve(boxes.size());
    for (std::size_t p : out) result.push_back(placed.at[p]);
    const auto first_rule = rules - out.begin();
    result.insert(result.end(), placed.aside.begin(), placed.aside.end());
    std::sort(result.begin() + first_rule, result.end());
    for (std::size_t i : placed.rest) result.push_back(i);
    return result;
}

// f(memory) with the working memory of one call: one arena, freed at once
// on return, however many buffers the steps take. The steps take about
// 1.5 KB a box on pages of regions (up to 2.5 KB on forms and newspapers,
// 3-3.7 KB on scanned newspapers and tables of cells) and 0.6-0.8 KB a
// line on pages of lines: a page of a few dozen boxes is served by a
// buffer on the stack, a larger one by a block from the heap sized for
// most pages (further blocks only if that falls short).
// The heap reuses one such block call after call as it is; a chain of
// growing blocks, freed together, would be handed back to the system and
// fetched anew on each call.
template <class F>
auto with_arena(std::size_t boxes, F f) {
    constexpr std::size_t kOnStack = 16384;
    constexpr std::size_t kStackBoxes = 24;
    constexpr std::size_t kPerBox = 2048;
    constexpr std::size_t kLargestBlock = std::size_t{16} << 20;
    if constexpr (kCheckedAccesses) {
        // each buffer a block of the heap of its own, so that an access
        // past its end is caught rather than landing in the next buffer
        return f(Memory(std::pmr::new_delete_resource()));
    }
    if (boxes <= kStackBoxes) {
        std::array<std::byte, kOnStack> stack_memory;
        std::pmr::monotonic_buffer_resource arena(stack_memory.data(), stack_memory.size(),
                                                  std::pmr::new_delete_resource());
        return f(Memory(&arena));
    }
    std::pmr::monotonic_buffer_resource arena(std::min(boxes, kLargestBlock / kPerBox) * kPerBox,
                                              std::pmr::new_delete_resource());
    return f(Memory(&arena));
}

}  // namespace
}  // namespace detail

std::vector<std::size_t> order_page(std::span<const Box> boxes, std::span<const Role> roles, double page_y1,
                                    double page_y2, const Settings& s) {
    return detail::with_arena(boxes.size(), [&](detail::Memory mem) {
        return detail::order_within(boxes, roles.size() == boxes.size() ? roles : std::span<const Role>{}, page_y1,
                                    page_y2, s, mem);
    });
}

OrderedBlocks order_page_blocks(std::span<const Box> boxes, std::span<const Role> roles, double page_y1,
                                double page_y2, Writing writing, const Settings& s) {
    OrderedBlocks out;
    out.order = detail::with_arena(boxes.size(), [&](detail::Memory mem) {
        return detail::order_within(boxes, roles.size() == boxes.size() ? roles : std::span<const Role>{}, page_y1,
                                    page_y2, s, mem, &out.starts);
    });
    // the order is decided: joining a block of one to the block before it
    // moves no box
    if (writing == Writing::horizontal) detail::join_last_lines(boxes, out.order, out.starts, s);
    return out;
}

std::vector<std::size_t> order_page(std::span<const Box> boxes, double page_y1, double page_y2, const Settings& s) {
    return order_page(boxes, {}, page_y1, page_y2, s);
}

}  // namespace quorlex::auto_
