// Running heads and feet, page numbers and footnotes among a page's boxes.
//
// Every comparison is made on the same values, in the same order of
// operations, as the reader's Python reference makes it (sorts are stable,
// the first of equal maxima wins), so that both find the same roles on
// every page.
#include "pdf_text/roles.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <optional>

namespace quorlex::pdf_text {

namespace {

// No line: the index where a line has none above it.
constexpr std::size_t kNoLine = std::numeric_limits<std::size_t>::max();

double height_of(const Box& b) noexcept { return b.y2 - b.y1; }

// The middle value of `values`, or the mean of the two middle ones.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

class Search {
public:
    Search(std::span<const RoleBox> boxes, double height, bool rtl, const RoleZones& zones, const LineTest& is_number,
           const LineTest& is_marked)
        : boxes_(boxes), height_(height), rtl_(rtl), zones_(zones), is_number_(is_number), is_marked_(is_marked) {}

    std::vector<Role> roles() {
        std::vector<Role> out(boxes_.size(), Role::kNone);
        std::vector<std::size_t> lines;
        std::vector<double> heights;
        for (std::size_t k = 0; k < boxes_.size(); ++k) {
            if (!boxes_[k].line) continue;
            const double h = height_of(box(k));
            if (h > 0) {
                lines.push_back(k);
                heights.push_back(h);
            }
        }
        if (lines.size() < 2) return out;
        typical_ = median(std::move(heights));
        const std::vector<std::size_t> head = furniture(true);
        const std::vector<std::size_t> foot = furniture(false);
        for (const std::size_t k : head) out[k] = is_number_(k) ? Role::kPageNumber : Role::kHeader;
        for (const std::size_t k : foot) out[k] = is_number_(k) ? Role::kPageNumber : Role::kFooter;
        std::vector<bool> furniture_box(boxes_.size(), false);
        for (const std::size_t k : head) furniture_box[k] = true;
        for (const std::size_t k : foot) furniture_box[k] = true;
        std::erase_if(lines, [&](std::size_t k) { return furniture_box[k]; });
        for (const std::size_t k : footnotes(lines)) out[k] = Role::kFootnote;
        return out;
    }

private:
    const Box& box(std::size_t k) const noexcept { return boxes_[k].box; }

    // The boxes before the first gap across the page at least `gap` tall, from the top or the bottom.
    std::vector<std::size_t> strip(double gap, bool from_top) const {
        std::vector<std::size_t> ordered(boxes_.size());
        std::iota(ordered.begin(), ordered.end(), std::size_t{0});
        if (from_top) {
            std::stable_sort(ordered.begin(), ordered.end(),
                             [&](std::size_t a, std::size_t b) { return box(a).y1 < box(b).y1; });
            double reach = box(ordered[0]).y2;
            for (std::size_t k = 1; k < ordered.size(); ++k) {
                const Box& o = box(ordered[k]);
                if (o.y1 - reach >= gap) return {ordered.begin(), ordered.begin() + static_cast<std::ptrdiff_t>(k)};
                reach = std::max(reach, o.y2);
            }
        } else {
            std::stable_sort(ordered.begin(), ordered.end(),
                             [&](std::size_t a, std::size_t b) { return -box(a).y2 < -box(b).y2; });
            double reach = box(ordered[0]).y1;
            for (std::size_t k = 1; k < ordered.size(); ++k) {
                const Box& o = box(ordered[k]);
                if (reach - o.y2 >= gap) return {ordered.begin(), ordered.begin() + static_cast<std::ptrdiff_t>(k)};
                reach = std::min(reach, o.y1);
            }
        }
        return {};
    }

    // The lines of the running head (or foot), in the order of the strip; none when it is not one.
    std::vector<std::size_t> furniture(bool from_top) const {
        const std::vector<std::size_t> found = strip(typical_, from_top);
        std::vector<std::size_t> lines;
        for (const std::size_t k : found)
            if (boxes_[k].line) lines.push_back(k);
        if (lines.empty() || found.size() == boxes_.size()) return {};
        double top = box(found[0]).y1;
        double bottom = box(found[0]).y2;
        for (const std::size_t k : found) {
            top = std::min(top, box(k).y1);
            bottom = std::max(bottom, box(k).y2);
        }
        const double zone = found.size() == 1 && is_number_(lines[0]) ? kNumberZone : zones_.zone;
        const bool within = from_top ? bottom <= zone * height_ : top >= (1 - zone) * height_;
        if (!within || bottom - top > zones_.height * height_) return {};
        for (const std::size_t k : lines)
            if (height_of(box(k)) > kLarger * typical_) return {};
        std::size_t tallest = lines[0];
        for (const std::size_t k : lines)
            if (height_of(box(k)) > height_of(box(tallest))) tallest = k;
        const Box& row = box(tallest);
        for (const std::size_t k : lines) {
            const Box& b = box(k);
            if (std::min(b.y2, row.y2) - std::max(b.y1, row.y1) < 0.5 * height_of(b)) return {};  // two rows
        }
        return lines;
    }

    // Lines going up the page (places in `lines`), lowest bottom first, the first in `lines` of
    // equally low ones, beside their bottoms negated (ascending, for a binary search).
    struct ByBottom {
        std::vector<std::size_t> order;
        std::vector<double> bottoms;
    };

    ByBottom by_bottom(std::span<const std::size_t> lines) const {
        ByBottom out{std::vector<std::size_t>(lines.size()), {}};
        std::iota(out.order.begin(), out.order.end(), std::size_t{0});
        std::stable_sort(out.order.begin(), out.order.end(),
                         [&](std::size_t a, std::size_t b) { return -box(lines[a]).y2 < -box(lines[b]).y2; });
        out.bottoms.reserve(out.order.size());
        for (const std::size_t at : out.order) out.bottoms.push_back(-box(lines[at]).y2);
        return out;
    }

    // For each line, the nearest line above it that shares some of its width (its place in
    // `lines`), or kNoLine: it ends at most half a typical line below the line's top and starts
    // above it; of those ending equally low, the first in `lines`.
    std::vector<std::size_t> lines_above(std::span<const std::size_t> lines, const ByBottom& going_up) const {
        const std::vector<std::size_t>& order = going_up.order;
        const std::vector<double>& bottoms = going_up.bottoms;
        std::vector<std::size_t> found;
        found.reserve(lines.size());
        for (const std::size_t line : lines) {
            const Box& b = box(line);
            std::size_t nearest = kNoLine;
            const auto start = std::lower_bound(bottoms.begin(), bottoms.end(), -(b.y1 + 0.5 * typical_));
            for (auto at = static_cast<std::size_t>(start - bottoms.begin()); at < order.size(); ++at) {
                const Box& o = box(lines[order[at]]);
                if (o.y1 < b.y1 && o.x1 < b.x2 && o.x2 > b.x1) {
                    nearest = order[at];
                    break;
                }
            }
            found.push_back(nearest);
        }
        return found;
    }

    // Whether a line that starts with the number just before the one `top` (a place in `lines`)
    // starts with stands right above it: ending less than two typical lines above its top (a
    // comment between a listing's lines), at most half one below, sharing some of its width. Then `top` is a listing's numbered line.
    bool numbered_on(std::size_t top, std::span<const std::size_t> lines, const ByBottom& going_up) const {
        const long lead = boxes_[lines[top]].lead;
        if (lead <= 0) return false;
        const Box& t = box(lines[top]);
        const auto start = std::lower_bound(going_up.bottoms.begin(), going_up.bottoms.end(), -(t.y1 + 0.5 * typical_));
        for (auto at = static_cast<std::size_t>(start - going_up.bottoms.begin()); at < going_up.order.size(); ++at) {
            const std::size_t k = going_up.order[at];
            const Box& o = box(lines[k]);
            if (t.y1 - o.y2 >= 2 * typical_) break;  // the rest end higher
            if (k != top && o.x1 < t.x2 && o.x2 > t.x1 && boxes_[lines[k]].lead == lead - 1) return true;
        }
        return false;
    }

    // Cuts `group` (places in `lines` of the lines taken going up a column, each the line `above`
    // the one before it) down to its notes. Its top line stands apart from the line above it by
    // a gap wider than every gap between the group's lines (the space set above a page's notes);
    // where it does not, the group is cut under its widest gap (the lines above it, two at
    // least, run on from the text above them: the last lines of a listing over the notes) and
    // tried again, when that gap is at least `kApart` of a typical line; when it is narrower, no
    // gap parts the group from the text above it, and it is no notes. The group then reaches up to its first
    // footnote's first line (one that is `marked`).
    template <typename Marked>
    void stand_apart(std::vector<std::size_t>& group, std::span<const std::size_t> lines,
                     std::span<const std::size_t> above, Marked& marked) const {
        // The widest gap among the first i + 1 lines, and where it lies (the place of the line
        // above it; the first of equal ones), so that each cut costs no pass over the group.
        std::vector<double> widest(group.size(), -std::numeric_limits<double>::infinity());
        std::vector<std::size_t> at(group.size(), 0);
        for (std::size_t i = 1; i < group.size(); ++i) {
            const double gap = box(lines[group[i - 1]]).y1 - box(lines[group[i]]).y2;
            const bool wider = gap > widest[i - 1];
            widest[i] = wider ? gap : widest[i - 1];
            at[i] = wider ? i : at[i - 1];
        }
        std::size_t size = group.size();
        while (size > 0) {
            const std::size_t top = size - 1;
            const std::size_t over = above[group[top]];
            if (over == kNoLine || box(lines[group[top]]).y1 - box(lines[over]).y2 > widest[top]) break;
            if (size - at[top] < 2) break;  // one line above the gap shows no spacing of its own
            if (widest[top] < kApart * typical_) {
                group.clear();
                return;
            }
            size = at[top];
        }
        group.resize(size);
        while (!group.empty() && !marked(group.back())) group.pop_back();
    }

    // The footnotes among `lines` (the page's lines that are not running heads or feet).
    std::vector<std::size_t> footnotes(std::span<const std::size_t> lines) const {
        const std::size_t n = lines.size();
        if (n == 0) return {};
        std::vector<double> advances;
        advances.reserve(n);
        for (const std::size_t k : lines) {
            const Box& b = box(k);
            advances.push_back((b.x2 - b.x1) / static_cast<double>(std::max<std::size_t>(boxes_[k].length, 1)));
        }
        const double advance = median(advances);
        const double small_height = kSmaller * typical_;
        const double small_advance = kSmaller * advance;
        std::vector<bool> smaller(n);
        // Set larger than the body, both taller and wider per character: a heading, which may
        // start with its number but is never a note.
        std::vector<bool> larger(n);
        for (std::size_t k = 0; k < n; ++k) {
            smaller[k] = height_of(box(lines[k])) <= small_height || advances[k] <= small_advance;
            larger[k] = height_of(box(lines[k])) > kLarger * typical_ && advances[k] > kLarger * advance;
        }
        // Whether a line starts with a footnote mark, asked only of the lines the search reaches.
        std::vector<std::optional<bool>> marks(n);
        const auto marked = [&](std::size_t k) {
            if (!marks[k]) marks[k] = is_marked_(lines[k]);
            return *marks[k];
        };
        const ByBottom going_up = by_bottom(lines);
        const std::vector<std::size_t> above = lines_above(lines, going_up);
        // The body lines (not set smaller) going up the page, lowest bottom first.
        std::vector<std::size_t> body;
        for (std::size_t k = 0; k < n; ++k)
            if (!smaller[k]) body.push_back(k);
        std::stable_sort(body.begin(), body.end(),
                         [&](std::size_t a, std::size_t b) { return -box(lines[a]).y2 < -box(lines[b]).y2; });
        std::vector<double> body_bottoms;
        body_bottoms.reserve(body.size());
        for (const std::size_t k : body) body_bottoms.push_back(-box(lines[k]).y2);
        // The nearest body line above `top` in its column that starts within three line heights of
        // where it starts (its place in `lines`), or kNoLine.
        const auto body_over = [&](const Box& top) {
            const auto start = std::lower_bound(body_bottoms.begin(), body_bottoms.end(), -top.y1);
            for (auto at = static_cast<std::size_t>(start - body_bottoms.begin()); at < body.size(); ++at) {
                const Box& o = box(lines[body[at]]);
                const double shift = rtl_ ? o.x2 - top.x2 : o.x1 - top.x1;
                if (o.x1 < top.x2 && o.x2 > top.x1 && std::abs(shift) <= 3 * typical_) return body[at];
            }
            return kNoLine;
        };
        // Whether a body line of the column (across `x1`..`x2`) other than a page number stands
        // below the group's top line: then the group is numbered lines within the body (a listing
        // with its line numbers, a numbered list), not notes at its foot.
        std::vector<bool> in_group(n, false);
        const auto body_below = [&](const Box& top, double x1, double x2) {
            for (const std::size_t k : body) {
                const Box& o = box(lines[k]);
                if (-o.y2 > -top.y2) break;  // the rest end higher
                if (!in_group[k] && (o.y1 + o.y2) / 2 > top.y2 && o.x1 < x2 && o.x2 > x1 && !is_number_(lines[k]))
                    return true;
            }
            return false;
        };
        std::vector<bool> has_line_above(n, false);
        for (const std::size_t a : above)
            if (a != kNoLine) has_line_above[a] = true;
        std::vector<bool> found(n, false);
        std::vector<std::size_t> group;
        for (std::size_t foot = 0; foot < n; ++foot) {
            if (has_line_above[foot] || box(lines[foot]).y1 < 0.5 * height_) continue;  // not the last of its column
            group.clear();
            std::size_t b = foot;
            while (b != kNoLine && box(lines[b]).y1 >= 0.5 * height_ && !larger[b] && (smaller[b] || marked(b))) {
                group.push_back(b);
                const std::size_t next = above[b];
                if (next != kNoLine && box(lines[b]).y1 - box(lines[next]).y2 >= 2 * typical_) break;
                b = next;
            }
            stand_apart(group, lines, above, marked);
            // the numbers of a listing's lines running on from the line above: no note's mark
            if (!group.empty() && numbered_on(group.back(), lines, going_up)) continue;
            // under the body of its column, starting where it starts, not a column of notes beside it
            // set smaller than the body, most of it: not body-size lines beside small numbers
            const auto small = std::count_if(group.begin(), group.end(), [&](std::size_t g) { return smaller[g]; });
            if (group.empty() || 2 * static_cast<std::size_t>(small) < group.size()) continue;
            const Box& top = box(lines[group.back()]);
            const std::size_t over = body_over(top);
            if (over == kNoLine) continue;
            // at the foot of its column: no body line below its top, across the column's width
            double x1 = box(lines[over]).x1;
            double x2 = box(lines[over]).x2;
            for (const std::size_t g : group) {
                x1 = std::min(x1, box(lines[g]).x1);
                x2 = std::max(x2, box(lines[g]).x2);
                in_group[g] = true;
            }
            const bool inside = body_below(top, x1, x2);
            for (const std::size_t g : group) in_group[g] = false;
            if (!inside)
                for (const std::size_t g : group) found[g] = true;
        }
        std::vector<std::size_t> out;
        for (std::size_t k = 0; k < n; ++k)
            if (found[k]) out.push_back(lines[k]);
        return out;
    }

    std::span<const RoleBox> boxes_;
    double height_;
    bool rtl_;
    RoleZones zones_;
    const LineTest& is_number_;
    const LineTest& is_marked_;
    double typical_ = 0.0;
};

}  // namespace

std::vector<Role> page_roles(std::span<const RoleBox> boxes, double height, bool rtl, const RoleZones& zones,
                             const LineTest& is_number, const LineTest& is_marked) {
    return Search(boxes, height, rtl, zones, is_number, is_marked).roles();
}

}  // namespace quorlex::pdf_text
