#include "engines/auto/tables.hpp"

#include <algorithm>
#include <cmath>

#include "engines/auto/geometry.hpp"
#include "engines/auto/sort.hpp"

namespace quorlex::auto_::detail {
namespace {

// A row of cells lined up by their tops: positions in `Table::cells`.
struct Row {
    std::size_t from, to;  // its cells, by left edge
    bool side_by_side;     // no two of them share width
};

// The columns a band's blocks of lines are set in: the x-ranges of its
// blocks of two lines or more, widest first, a range within the slack of
// one taken already left out, and one holding two others side by side (a
// block across the columns) too.
Buffer<Box> text_columns(const Boxes& b, std::span<const std::size_t> lines, const Settings& s, Memory mem) {
    Index wide(mem);
    for (std::size_t i = 0; i < b.size(); ++i)
        if (lines[i] >= 2) wide.push_back(i);
    std::stable_sort(wide.begin(), wide.end(), [&](std::size_t i, std::size_t j) { return width(b[i]) > width(b[j]); });
    Buffer<Box> out(mem);
    for (std::size_t i : wide) {
        const double slack = s.heading_slack * width(b[i]);
        const bool taken = std::any_of(out.begin(), out.end(), [&](const Box& c) {
            return std::fabs(c.x1 - b[i].x1) <= slack && std::fabs(c.x2 - b[i].x2) <= slack;
        });
        if (!taken) out.push_back(b[i]);
    }
    auto within = [&](const Box& inner, const Box& outer) {
        const double slack = s.heading_slack * width(outer);
        return inner.x1 >= outer.x1 - slack && inner.x2 <= outer.x2 + slack;
    };
    Buffer<Box> columns(mem);
    for (const Box& c : out) {
        // two of the ranges within it lie side by side when one ends
        // before another starts
        double first_end = kInf, last_start = -kInf;
        for (const Box& p : out)
            if (&p != &c && within(p, c)) {
                first_end = std::min(first_end, p.x2);
                last_start = std::max(last_start, p.x1);
            }
        if (!(first_end <= last_start)) columns.push_back(c);
    }
    return columns;
}

// The tables found within one column, appended to `out`, their boxes
// flagged in `used`.
class Table {
public:
    Table(const Boxes& b, std::span<const std::size_t> lines, std::span<const Role> roles, double page_height,
          const Settings& s, Memory mem)
        : b_(b), lines_(lines), roles_(roles), page_height_(page_height), s_(s), mem_(mem), cells_(mem), rows_(mem),
          cols_(mem), col_(mem), member_(b.size(), 0, mem), by_left_(mem), lefts_(mem) {
        for (std::size_t i : sorted_by(b.size(), [&](std::size_t k) { return b[k].x1; }, mem))
            if (cell(i)) {
                by_left_.push_back(i);
                lefts_.push_back(b[i].x1);
            }
    }

    void find(const Box& column, Flags& used, Runs& out) {
        const double slack = s_.heading_slack * width(column);
        cells_.clear();
        for (std::size_t k = first_not_below(lefts_, column.x1 - slack); k < by_left_.size(); ++k) {
            const std::size_t i = by_left_[k];
            if (b_[i].x1 > column.x2 + slack) break;
            if (!used[i] && b_[i].x2 <= column.x2 + slack) cells_.push_back(i);
        }
        if (cells_.size() < 4) return;
        for (std::size_t i : cells_) member_[i] = 1;
        read_rows(used, out);
        for (std::size_t i : cells_) member_[i] = 0;
    }

private:
    void read_rows(Flags& used, Runs& out) {
        std::stable_sort(cells_.begin(), cells_.end(), [&](std::size_t i, std::size_t j) { return b_[i].y1 < b_[j].y1; });
        lined_up();
        for (std::size_t r = 0; r < rows_.size();) {
            const std::size_t last = grow(r);
            if (last == r) {
                ++r;
                continue;
            }
            // (the rows of a run that reads as no table open none either)
            read(r, last, used, out);
            r = last + 1;
        }
    }

    // A single line of text of the role `line`, short enough to be a cell.
    bool cell(std::size_t i) const {
        const double h = height(b_[i]);
        return lines_[i] == 1 && roles_[i] == Role::line && h > 0 && h <= s_.cell_height * page_height_;
    }

    // The cells (by top edge) in rows: each row the cells whose tops lie
    // within the row tolerance of its first one's (of the shorter height),
    // by left edge.
    void lined_up() {
        rows_.clear();
        for (std::size_t k = 0; k < cells_.size();) {
            const Box& first = b_[cells_[k]];
            std::size_t e = k + 1;
            while (e < cells_.size() &&
                   b_[cells_[e]].y1 - first.y1 <= s_.row_edge_tolerance * std::min(height(first), height(b_[cells_[e]])))
                ++e;
            std::stable_sort(cells_.begin() + static_cast<std::ptrdiff_t>(k), cells_.begin() + static_cast<std::ptrdiff_t>(e),
                             [&](std::size_t i, std::size_t j) { return b_[i].x1 < b_[j].x1; });
            bool apart = true;
            for (std::size_t q = k + 1; q < e; ++q) apart = apart && b_[cells_[q]].x1 >= b_[cells_[q - 1]].x2;
            rows_.push_back(Row{k, e, apart});
            k = e;
        }
    }

    std::size_t size(std::size_t r) const { return rows_[r].to - rows_[r].from; }

    // The column among `cols` that box i falls in (sharing more than
    // `column_overlap` of the narrower width), cols.size() for none,
    // cols.size() + 1 for more than one.
    std::size_t column_of(std::size_t i, const Buffer<Box>& cols) const {
        std::size_t found = cols.size();
        for (std::size_t c = 0; c < cols.size(); ++c) {
            const double w = shared(cols[c].x1, cols[c].x2, b_[i].x1, b_[i].x2);
            if (!(w > s_.column_overlap * std::min(width(cols[c]), width(b_[i])))) continue;
            if (found != cols.size()) return cols.size() + 1;
            found = c;
        }
        return found;
    }

    // The last row of the run of rows from row r (two cells or more, side
    // by side) that follow each other within a line's height, each cell in
    // one column of the rows above or (in a row of two cells or more) in a
    // column of its own, with no other box among them; r for none.
    std::size_t grow(std::size_t r) {
        if (size(r) < 2 || !rows_[r].side_by_side) return r;
        cols_.clear();
        col_.assign(cells_.size(), kNone);
        for (std::size_t k = rows_[r].from; k < rows_[r].to; ++k) {
            col_[k] = cols_.size();
            cols_.push_back(b_[cells_[k]]);
        }
        Box outline = b_[cells_[rows_[r].from]];
        for (std::size_t k = rows_[r].from; k < rows_[r].to; ++k) outline = joined(outline, b_[cells_[k]]);
        std::size_t last = r;
        for (std::size_t q = r + 1; q < rows_.size(); ++q) {
            const Row& row = rows_[q];
            const Box& first = b_[cells_[row.from]];
            // a line beside the rows, in the column's other half, is passed over
            if (size(q) == 1 && !(shared(first.x1, first.x2, outline.x1, outline.x2) > 0)) {
                col_[row.from] = kNone;
                continue;
            }
            if (!row.side_by_side || first.y1 - outline.y2 > height(first)) break;
            Buffer<Box> cols(cols_, mem_);
            bool fits = true;
            for (std::size_t k = row.from; k < row.to && fits; ++k) {
                const std::size_t c = column_of(cells_[k], cols_);
                col_[k] = c < cols_.size() ? c : cols.size();
                if (c < cols_.size()) cols[c] = joined(cols[c], b_[cells_[k]]);
                else if (c == cols_.size() && size(q) >= 2) cols.push_back(b_[cells_[k]]);
                else fits = false;
            }
            if (!fits) break;
            Box grown = outline;
            for (std::size_t k = row.from; k < row.to; ++k) grown = joined(grown, b_[cells_[k]]);
            // nothing else among the rows: each box sharing the outline's
            // width and height is a cell of the column (the lines of one
            // script reach into the rows above and below)
            bool alone = true;
            for (std::size_t i = 0; i < b_.size() && alone; ++i)
                alone = member_[i] || !(shared(b_[i].x1, b_[i].x2, grown.x1, grown.x2) > 0) ||
                        !(shared(b_[i].y1, b_[i].y2, grown.y1, grown.y2) > 0);
            if (!alone) break;
            cols_ = std::move(cols);
            outline = grown;
            last = q;
        }
        return last;
    }

    // Reads rows r .. last as a table when two of the rows it starts hold
    // two cells or more; whether it did.
    bool read(std::size_t r, std::size_t last, Flags& used, Runs& out) {
        // each cell's column, and the least step (top to top) from a line
        // to the next one in its column
        const std::size_t n = rows_[last].to - rows_[r].from;
        auto col = [&](std::size_t k) { return col_[rows_[r].from + k]; };
        Buffer<double> step(n, kInf, mem_);
        double least = kInf;
        // (from a line of a row above: two cells of one row may fall in one
        // column where a cell of a row below spans both)
        Index row_of(n, 0, mem_);
        for (std::size_t q = r; q <= last; ++q)
            for (std::size_t k = rows_[q].from; k < rows_[q].to; ++k) row_of[k - rows_[r].from] = q;
        for (std::size_t k = 0; k < n; ++k)
            for (std::size_t j = k; j-- > 0;)
                if (col(k) != kNone && row_of[j] < row_of[k] && col(j) == col(k)) {
                    step[k] = b_[cells_[rows_[r].from + k]].y1 - b_[cells_[rows_[r].from + j]].y1;
                    least = std::min(least, step[k]);
                    break;
                }
        bool padded = false;
        for (std::size_t k = 0; k < n; ++k) padded = padded || (std::isfinite(step[k]) && step[k] > s_.cell_pitch * least);
        // the rows that start a row of the table: the first, and each with
        // a line stepping down further than the lines within a cell do;
        // where no step is longer, every row, when each fills every column
        // (cells of one line each fill their rows, where the last lines of
        // cells of several seldom do)
        if (!padded) {
            Flags filled(cols_.size(), 0, mem_);
            for (std::size_t q = r; q <= last; ++q) {
                if (col_[rows_[q].from] == kNone) continue;  // passed over
                std::fill(filled.begin(), filled.end(), 0);
                std::size_t count = 0;
                for (std::size_t k = rows_[q].from; k < rows_[q].to; ++k)
                    if (!filled[col_[k]]) {
                        filled[col_[k]] = 1;
                        ++count;
                    }
                if (count != cols_.size()) return false;
            }
        }
        Index starts(mem_);
        for (std::size_t q = r; q <= last; ++q) {
            if (col_[rows_[q].from] == kNone) continue;  // passed over
            bool starts_row = q == r || !padded;
            for (std::size_t k = rows_[q].from; k < rows_[q].to && !starts_row; ++k) {
                const double st = step[k - rows_[r].from];
                starts_row = std::isfinite(st) && st > s_.cell_pitch * least;
            }
            if (starts_row) starts.push_back(q);
        }
        // a table ends with a row of two cells or more and what continues it
        while (starts.size() > 1 && size(starts.back()) < 2) {
            last = starts.back() - 1;
            starts.pop_back();
        }
        std::size_t wide_rows = 0;
        for (std::size_t q : starts) wide_rows += size(q) >= 2 ? 1 : 0;
        if (wide_rows < 2) return false;
        // each row of the table: the cells of the row opening it from the
        // left, each followed by the lines under it, top down: the lines of
        // the rows continuing it, each under the opening cell sharing most
        // of its width (else the last one starting left of it)
        Index under(mem_);
        for (std::size_t t = 0; t < starts.size(); ++t) {
            const Row& opening = rows_[starts[t]];
            const std::size_t to = t + 1 < starts.size() ? rows_[starts[t + 1]].from : rows_[last].to;
            under.assign(to - opening.to, kNone);
            for (std::size_t k = opening.to; k < to; ++k) {
                if (col_[k] == kNone) continue;  // passed over
                const Box& x = b_[cells_[k]];
                double most = 0;
                std::size_t left = opening.from;
                for (std::size_t f = opening.from; f < opening.to; ++f) {
                    const Box& y = b_[cells_[f]];
                    if (y.x1 <= x.x1) left = f;
                    const double w = shared(x.x1, x.x2, y.x1, y.x2);
                    if (w > most) {
                        most = w;
                        under[k - opening.to] = f;
                    }
                }
                if (under[k - opening.to] == kNone) under[k - opening.to] = left;
            }
            for (std::size_t f = opening.from; f < opening.to; ++f) {
                out.order.push_back(cells_[f]);
                used[cells_[f]] = 1;
                for (std::size_t k = opening.to; k < to; ++k)
                    if (under[k - opening.to] == f) {
                        out.order.push_back(cells_[k]);
                        used[cells_[k]] = 1;
                    }
            }
        }
        out.starts.push_back(out.order.size());
        return true;
    }

    const Boxes& b_;
    std::span<const std::size_t> lines_;
    std::span<const Role> roles_;
    double page_height_;
    const Settings& s_;
    Memory mem_;
    Index cells_;
    Buffer<Row> rows_;
    Buffer<Box> cols_;  // the columns of the rows grown: the outline of each one's cells
    Index col_;         // the column of each cell of those rows (by position in cells_)
    Flags member_;       // whether each box is a cell of the column looked at
    Index by_left_;      // the cells of the band by left edge
    Buffer<double> lefts_;  // and their left edges
};

}  // namespace

Runs column_tables(const Boxes& b, std::span<const std::size_t> lines, std::span<const Role> roles,
                   double page_height, const Settings& s, Memory mem) {
    Runs out{Index(mem), Index({0}, mem)};
    if (b.size() < 5 || lines.size() != b.size() || roles.size() != b.size() || !std::isfinite(page_height)) return out;
    const Buffer<Box> columns = text_columns(b, lines, s, mem);
    if (columns.empty()) return out;
    Flags used(b.size(), 0, mem);
    Table table(b, lines, roles, page_height, s, mem);
    for (const Box& c : columns) table.find(c, used, out);
    return out;
}

}  // namespace quorlex::auto_::detail
