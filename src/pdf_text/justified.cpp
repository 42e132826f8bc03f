// Pieces of a justified line joined again.
#include "pdf_text/justified.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "pdf_text/settings.hpp"

namespace quorlex::pdf_text {

namespace {

// A wide space is a gutter when the blank it leaves runs through this many lines, its own included.
constexpr int kGutterLines = 3;
// A wide space more than this many times the widest word space of the two
// pieces stands out from the line's spaces: a gap between two cells of a
// table (or two columns), not a stretched word space. Justification
// stretches the spaces of a line alike; a space after a full stop may
// stretch more (up to three times, where the typesetter widens sentence
// ends), so the bound leaves room above two.
constexpr double kStandsOut = 2.5;
// Spaces of one justified line differ by no more than this part of its
// height: the typesetter stretches them by the same amount. Two columns'
// lines beside a gutter have spaces of their own, which match the gutter
// and each other that closely only by chance.
constexpr double kAlike = 0.03;
// A dot leader is at least this many dots in a row: one more than an
// ellipsis, which may end a line of a column beside another.
constexpr int kLeaderDots = 4;
// A page number in roman numerals has at most this many letters (lxxxviii).
constexpr std::size_t kRomanLetters = 8;
// Glyphs of one monospaced font are as wide as each other to this part of
// their width (a glyph's box may reach a little past its advance: an m).
constexpr double kSamePitch = 0.02;
// A monospaced font of the Latin, Greek or Cyrillic alphabets is about half
// an em wide, its boxes narrower than this part of their height; CJK
// characters, an em wide each and set on a grid as a matter of course,
// line up across columns as well, so they make no grid here.
constexpr double kNarrowPitch = 0.7;
// Of each piece, at most this part of its glyphs may be of another width
// (line numbers set in another font beside a listing).
constexpr double kOffPitch = 0.25;
// A glyph stands on a grid when its middle lies a whole number of glyphs
// from the grid's first glyph, give or take this part of a glyph.
constexpr double kOnGrid = 0.1;
// Two pieces are taken for one line on a grid only when they hold at least
// this many glyphs of its width together, with at least kGridLetters
// different letters among them: a few glyphs of one width (digits, which
// most fonts set at one width, a row of dots or dashes) come in any font.
constexpr std::size_t kGridGlyphs = 8;
constexpr std::size_t kGridLetters = 3;
// A section number has at most this many characters (12.3.4.5).
constexpr std::size_t kNumberChars = 8;

// A line along a baseline, its box, and the height of its middle.
struct Piece {
    std::size_t line;
    Box box;
    double middle;
};

// A stretch along the baseline, from `lo` to `hi`.
struct Interval {
    double lo;
    double hi;
};

// The pieces whose middles lie from `low` to `high`, as a range of indices of `flat` (sorted by middle).
std::pair<std::size_t, std::size_t> within(std::span<const Piece> flat, double low, double high) noexcept {
    const auto lo = std::lower_bound(flat.begin(), flat.end(), low,
                                     [](const Piece& p, double v) { return p.middle < v; });
    const auto hi = std::upper_bound(flat.begin(), flat.end(), high,
                                     [](double v, const Piece& p) { return v < p.middle; });
    return {static_cast<std::size_t>(lo - flat.begin()), static_cast<std::size_t>(hi - flat.begin())};
}

// How many lines above (`sign` -1) or below (+1) piece `k` leave `blank`
// blank, one after another, counting up to `most`. From a line, the next
// is the row of pieces nearest to it on that side (a pitch away: 0.6 to 2
// heights, about its height, within `span`). The blank goes on through the
// row where the row leaves at least kGutter of the height of it uncovered
// (the widest such stretch goes on); it stops at a row that inks it over,
// or where there is no row.
// The rows looked at: one buffer for every call of `channel` on a page.
struct Rows {
    std::vector<std::pair<double, Box>> near;
    std::vector<Box> row;
};

int channel(std::span<const Piece> flat, std::size_t k, Interval span, Interval blank, double sign, int most,
            Rows& rows) {
    const double h = flat[k].box.y2 - flat[k].box.y1;
    double middle = flat[k].middle;
    int lines = 0;
    auto& [near, row] = rows;
    while (lines < most) {
        const auto [lo, hi] = within(flat, middle - 2 * h, middle + 2 * h);
        near.clear();
        for (std::size_t j = lo; j < hi; ++j) {
            const Box& m = flat[j].box;
            const double off = sign * (flat[j].middle - middle);
            if (0.6 * h <= off && off <= 2 * h && std::abs((m.y2 - m.y1) - h) <= 0.5 * h && m.x1 < span.hi &&
                m.x2 > span.lo)
                near.emplace_back(flat[j].middle, m);
        }
        if (near.empty()) break;
        double pitch = std::abs(near.front().first - middle);
        for (const auto& [m, box] : near) pitch = std::min(pitch, std::abs(m - middle));
        row.clear();
        for (const auto& [m, box] : near)
            if (std::abs(m - middle) <= pitch + 0.5 * h) row.push_back(box);
        std::stable_sort(row.begin(), row.end(), [](const Box& p, const Box& q) { return p.x1 < q.x1; });
        // the widest stretch of the blank that the row leaves uncovered
        row.push_back({blank.hi, 0.0, blank.hi, 0.0});
        std::optional<Interval> best;
        double edge = blank.lo;
        for (const Box& b : row) {
            const Interval stretch{edge, std::min(b.x1, blank.hi)};
            const double width = stretch.hi - stretch.lo;
            if (width >= kGutter * h && (!best || width > best->hi - best->lo)) best = stretch;
            edge = std::max(edge, b.x2);
            if (edge >= blank.hi) break;
        }
        if (!best) break;
        ++lines;
        blank = *best;
        middle = sign * pitch + middle;
    }
    return lines;
}

// The word spaces of a line (gaps between neighbouring characters along its
// baseline wider than kWordGap of the height `h`), as a wide gap `gap`
// beside it sees them.
struct Spaces {
    double widest = 0.0;  // the widest space (0 where there is none)
    bool like = false;    // whether one of them is as wide as `gap`, give or take kAlike
};

Spaces spaces_of(std::span<const Char> chars, std::span<const Run> runs, const Line& line, double gap, double h,
                 std::vector<Interval>& spans) {
    spans.clear();
    for (const std::uint32_t r : line)
        for (const std::uint32_t c : runs[r].chars) spans.push_back({chars[c].x1, chars[c].x2});
    std::sort(spans.begin(), spans.end(), [](const Interval& p, const Interval& q) { return p.lo < q.lo; });
    Spaces out;
    double edge = spans.front().hi;
    for (const Interval& s : spans) {
        const double space = s.lo - edge;
        if (space > kWordGap * h) {
            out.widest = std::max(out.widest, space);
            out.like = out.like || std::abs(space - gap) <= kAlike * h;
        }
        edge = std::max(edge, s.hi);
    }
    return out;
}

// How many dots a character stands for in a leader: the full stop and the
// dots typesetters fill leaders with (middle dots, the one- and two-dot
// leaders, the ellipsis, the katakana middle dot, the fullwidth full stop).
int dots_in(char32_t code) noexcept {
    switch (code) {
        case U'.':
        case U'\u00B7':
        case U'\u2024':
        case U'\u22C5':
        case U'\u30FB':
        case U'\uFF0E':
            return 1;
        case U'\u2025':
            return 2;
        case U'\u2026':
            return 3;
        default:
            return 0;
    }
}

// The code points of a line along its baseline, from its start (`from_end`
// false) or from its end, spaces left out.
void along(std::span<const Char> chars, std::span<const Run> runs, const Line& line, bool from_end,
           std::vector<std::pair<double, char32_t>>& order) {
    order.clear();
    for (const std::uint32_t r : line)
        for (const std::uint32_t c : runs[r].chars)
            if (!chars[c].is_space()) order.emplace_back(chars[c].x1, chars[c].code);
    std::stable_sort(order.begin(), order.end(), [](const auto& p, const auto& q) { return p.first < q.first; });
    if (from_end) std::reverse(order.begin(), order.end());
}

// Whether a line ends (`at_end`) or starts along its baseline with a dot
// leader: kLeaderDots dots or more, spaced or not, one after another.
bool has_leader(std::span<const Char> chars, std::span<const Run> runs, const Line& line, bool at_end,
                std::vector<std::pair<double, char32_t>>& order) {
    along(chars, runs, line, at_end, order);
    int dots = 0;
    for (const auto& [x, code] : order) {
        const int more = dots_in(code);
        if (more == 0) break;
        dots += more;
    }
    return dots >= kLeaderDots;
}

// Whether a letter may be part of a page number in roman numerals (one case throughout).
bool roman(char32_t code, bool upper) noexcept {
    for (const char32_t r : upper ? std::u32string_view(U"IVXLCDM") : std::u32string_view(U"ivxlcdm"))
        if (code == r) return true;
    return false;
}

// Whether a line is a page number, or a list of them, as a leader leads to:
// it starts along its baseline (from its end, `at_end`) with a digit, or is
// a short word of roman numerals.
bool is_page_number(std::span<const Char> chars, std::span<const Run> runs, const Line& line, bool at_end,
                    std::vector<std::pair<double, char32_t>>& order) {
    along(chars, runs, line, at_end, order);
    if (order.empty()) return false;
    const char32_t first = order.front().second;
    if (first >= U'0' && first <= U'9') return true;
    const bool upper = first >= U'A' && first <= U'Z';
    return order.size() <= kRomanLetters &&
           std::all_of(order.begin(), order.end(), [&](const auto& c) { return roman(c.second, upper); });
}

// A glyph as a grid sees it: its middle along the baseline, its width, and
// whether it is a letter (its code point, else 0).
struct Glyph {
    double middle;
    double width;
    char32_t letter;
};

void glyphs_of(std::span<const Char> chars, std::span<const Run> runs, const Line& line, std::vector<Glyph>& out) {
    for (const std::uint32_t r : line)
        for (const std::uint32_t k : runs[r].chars) {
            const Char& c = chars[k];
            out.push_back({(c.x1 + c.x2) / 2, c.x2 - c.x1, (c.facts & (kLeftToRight | kRightToLeft)) ? c.code : 0});
        }
}

// Whether the pieces `left` and `right` (of height `h`) are one line set on
// the grid of a monospaced font, aligned with runs of spaces (a code
// listing, a table typed in a terminal's font). The grid's pitch is the
// median width of the glyphs of both; it is narrower than kNarrowPitch of
// the height; of each piece at most kOffPitch of the glyphs are of another
// width (kSamePitch); the glyphs of the pitch, kGridGlyphs of them or more
// with kGridLetters different letters, all stand on one grid: their middles
// a whole number of pitches from the first one's (within kOnGrid).
bool on_one_grid(std::span<const Char> chars, std::span<const Run> runs, const Line& left, const Line& right, double h,
                 std::vector<Glyph>& glyphs, std::vector<double>& widths) {
    glyphs.clear();
    glyphs_of(chars, runs, left, glyphs);
    const std::size_t from_left = glyphs.size();
    glyphs_of(chars, runs, right, glyphs);
    if (glyphs.size() < kGridGlyphs) return false;
    widths.clear();
    for (const Glyph& g : glyphs) widths.push_back(g.width);
    std::sort(widths.begin(), widths.end());
    const double pitch = widths[widths.size() / 2];
    if (!(pitch > 0.0) || !(pitch < kNarrowPitch * h)) return false;
    const auto of_pitch = [&](const Glyph& g) { return std::abs(g.width - pitch) <= kSamePitch * pitch; };
    const auto off = [&](std::size_t from, std::size_t to) {
        const auto count = std::count_if(glyphs.begin() + static_cast<std::ptrdiff_t>(from),
                                         glyphs.begin() + static_cast<std::ptrdiff_t>(to),
                                         [&](const Glyph& g) { return !of_pitch(g); });
        return static_cast<double>(count) > kOffPitch * static_cast<double>(to - from);
    };
    if (off(0, from_left) || off(from_left, glyphs.size())) return false;
    double first = std::numeric_limits<double>::infinity();
    for (const Glyph& g : glyphs)
        if (of_pitch(g)) first = std::min(first, g.middle);
    std::size_t count = 0;
    std::array<char32_t, kGridLetters> letters{};
    std::size_t found = 0;
    for (const Glyph& g : glyphs) {
        if (!of_pitch(g)) continue;
        const double steps = (g.middle - first) / pitch;
        if (std::abs(steps - std::round(steps)) > kOnGrid) return false;
        ++count;
        const auto seen = letters.begin() + static_cast<std::ptrdiff_t>(found);
        if (g.letter != 0 && found < kGridLetters && std::find(letters.begin(), seen, g.letter) == seen)
            letters[found++] = g.letter;
    }
    return count >= kGridGlyphs && found >= kGridLetters;
}

// Whether a line is a section number (2., 2.1, 10.4.3., ۳.۲): at most
// kNumberChars characters, each a digit of any script or a full stop, with
// a digit and a full stop among them. Plain numbers are left out: a
// listing's line numbers stand in a column beside its lines.
bool is_section_number(std::span<const Char> chars, std::span<const Run> runs, const Line& line) noexcept {
    std::size_t count = 0;
    bool digit = false;
    bool stop = false;
    for (const std::uint32_t r : line)
        for (const std::uint32_t k : runs[r].chars) {
            const Char& c = chars[k];
            if (c.is_space()) continue;
            if (++count > kNumberChars || !((c.facts & kNumber) || c.code == U'.')) return false;
            digit = digit || (c.facts & kNumber);
            stop = stop || c.code == U'.';
        }
    return digit && stop;
}

// Whether a line, along its baseline from its start, is a dot leader
// (kLeaderDots dots or more) and the page number it leads to (digits, or a
// short word of roman numerals, one case throughout), and nothing else; or
// a dot leader alone where `number_after` (the line's next piece on its
// baseline, if any) is a page number.
bool is_leader_to_number(std::span<const Char> chars, std::span<const Run> runs, const Line& line,
                         const Line* number_after, std::vector<std::pair<double, char32_t>>& order) {
    along(chars, runs, line, false, order);
    int dots = 0;
    std::size_t k = 0;
    for (; k < order.size() && dots_in(order[k].second) > 0; ++k) dots += dots_in(order[k].second);
    if (dots < kLeaderDots) return false;
    if (k == order.size())
        return number_after != nullptr && is_page_number(chars, runs, *number_after, false, order);
    const auto number = order.begin() + static_cast<std::ptrdiff_t>(k);
    const char32_t first = number->second;
    if (first >= U'0' && first <= U'9')
        return std::all_of(number, order.end(), [](const auto& c) { return c.second >= U'0' && c.second <= U'9'; });
    const bool upper = first >= U'A' && first <= U'Z';
    return order.size() - k <= kRomanLetters &&
           std::all_of(number, order.end(), [&](const auto& c) { return roman(c.second, upper); });
}

// Whether the character at a line's left end along its baseline (or its
// right end, `right_end`) has the fact `fact` (a letter of one direction).
bool ends_with(std::span<const Char> chars, std::span<const Run> runs, const Line& line, bool right_end,
               std::uint8_t fact) noexcept {
    const Char* end = nullptr;
    for (const std::uint32_t r : line)
        for (const std::uint32_t k : runs[r].chars) {
            const Char& c = chars[k];
            if (c.is_space()) continue;
            if (end == nullptr || (right_end ? c.x2 > end->x2 : c.x1 < end->x1)) end = &c;
        }
    return end != nullptr && (end->facts & fact);
}

}  // namespace

std::vector<Line> join_justified(std::span<const Char> chars, std::span<const Run> runs, std::vector<Line> lines) {
    std::vector<Piece> flat;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (stands_alone(runs, lines[k])) continue;
        const Box b = line_box(runs, lines[k]);
        flat.push_back({k, b, (b.y1 + b.y2) / 2});
    }
    if (flat.size() < 2) return lines;
    std::stable_sort(flat.begin(), flat.end(), [](const Piece& a, const Piece& b) {
        return a.middle < b.middle || (!(b.middle < a.middle) && a.box.x1 < b.box.x1);
    });
    const std::size_t n = flat.size();
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::size_t> partner(n, kNone);  // piece -> the piece to its right that it joins
    std::vector<std::size_t> left_of(n, kNone);  // piece -> the piece to its left joined to it
    bool any = false;
    Rows rows;
    std::vector<Interval> spans;  // the characters of a piece along its baseline (one buffer for all)
    std::vector<std::pair<double, char32_t>> order;  // the same with their code points
    std::vector<Glyph> glyphs;                       // the glyphs of two pieces (on_one_grid)
    std::vector<double> widths;                      // and their widths
    // The next piece to the right on each piece's baseline, the piece
    // nearest to each on its left that has it as its next, and whether any
    // piece stands on its baseline to its left.
    std::vector<std::size_t> next_of(n, kNone);
    std::vector<std::size_t> before(n, kNone);
    std::vector<bool> has_left(n, false);  // whether a piece stands on its baseline to its left
    for (std::size_t k = 0; k < n; ++k) {
        const Box& a = flat[k].box;
        const double h = a.y2 - a.y1;
        if (h <= 0) continue;
        const auto [lo, hi] = within(flat, flat[k].middle - 2 * h, flat[k].middle + 2 * h);
        std::size_t right = kNone;
        for (std::size_t j = lo; j < hi; ++j) {
            const Box& b = flat[j].box;
            if (j == k || overlap(a.y1, a.y2, b.y1, b.y2) < kSameLine || b.x1 < a.x2) continue;
            has_left[j] = true;
            if (right == kNone || b.x1 < flat[right].box.x1) right = j;
        }
        if (right == kNone) continue;
        next_of[k] = right;
        if (before[right] == kNone || flat[before[right]].box.x2 < a.x2) before[right] = k;
    }
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t right = next_of[k];
        if (right == kNone) continue;
        const Box& a = flat[k].box;
        const double h = a.y2 - a.y1;
        const Box& b = flat[right].box;
        const double gap = b.x1 - a.x2;
        // A dot leader leads to the page number after it (set flush right, after a title's
        // dots): one line however wide the gap, and however such gaps line up down a page of
        // contents. Right to left, the leader starts the piece on the right, and the number
        // ends the one on the left. A leader that reaches the edge of an index's column, its
        // numbers on the next line, is not joined to the entry of the next column.
        const bool backward = runs[lines[flat[right].line].front()].backward;
        const Line& from = lines[flat[backward ? right : k].line];
        const Line& to = lines[flat[backward ? k : right].line];
        const bool leader = has_leader(chars, runs, from, !backward, order) &&
                            is_page_number(chars, runs, to, backward, order);
        if (!leader && !(kGutter * h < gap && gap <= kJustified * h)) continue;
        // A title and the dot leader with its page number drawn apart from it, a section number
        // starting its line before its title (on its left, or on its right before a title that
        // ends in a right-to-left letter), and the pieces of one line of a
        // monospaced font aligned by spaces, are one line however the lines around line up:
        // the numbers, titles and leaders of a contents page, and the columns of a code listing,
        // leave blanks down the page as a gutter does.
        const bool tied = leader ||
                          (!backward &&
                           is_leader_to_number(chars, runs, lines[flat[right].line],
                                               next_of[right] == kNone ? nullptr : &lines[flat[next_of[right]].line],
                                               order)) ||
                          (!has_left[k] && is_section_number(chars, runs, lines[flat[k].line]) &&
                           ends_with(chars, runs, lines[flat[right].line], false, kLeftToRight)) ||
                          (next_of[right] == kNone && is_section_number(chars, runs, lines[flat[right].line]) &&
                           ends_with(chars, runs, lines[flat[k].line], true, kRightToLeft)) ||
                          on_one_grid(chars, runs, lines[flat[k].line], lines[flat[right].line], h, glyphs, widths);
        const Spaces left = spaces_of(chars, runs, lines[flat[k].line], gap, h, spans);
        const Spaces next = spaces_of(chars, runs, lines[flat[right].line], gap, h, spans);
        const double space = std::max(left.widest, next.widest);
        const Interval span{a.x1, b.x2};
        const Interval blank{a.x2, b.x1};
        // A gap that stands out from the word spaces of both pieces, and whose blank goes on
        // through the line above or below, parts two cells of a table (of two rows or more).
        // A piece of one word (a section number before its title, a page number after its
        // dots) gives no spaces to stand out from.
        if (!tied && left.widest > 0.0 && next.widest > 0.0 && gap > kStandsOut * space &&
            (channel(flat, k, span, blank, -1.0, 1, rows) > 0 || channel(flat, k, span, blank, 1.0, 1, rows) > 0))
            continue;
        // A gap as wide as a space of the line (within a piece, or the wide gap before the
        // left piece or after the right one) is a space of one justified line, even where the
        // spaces of the lines above and below fall in line with it; unless a piece has word
        // spaces none of which is like it.
        const auto like = [&](std::size_t from, std::size_t to) {
            if (from == kNone || to == kNone) return false;
            const double other = flat[to].box.x1 - flat[from].box.x2;
            return kGutter * h < other && other <= kJustified * h && std::abs(other - gap) <= kAlike * h;
        };
        const bool alike = (left.like || next.like || like(before[k], k) || like(right, next_of[right])) &&
                           (left.widest == 0.0 || left.like) && (next.widest == 0.0 || next.like);
        if (!alike && !tied) {
            // One line again unless the blank between them runs on through the lines above and
            // below for kGutterLines lines in all (a column gutter).
            constexpr int kNeed = kGutterLines - 1;
            const int above = channel(flat, k, span, blank, -1.0, kNeed, rows);
            if (above + channel(flat, k, span, blank, 1.0, kNeed - above, rows) >= kNeed) continue;
        }
        // of the pieces that would join `right`, the one ending nearest to it
        const std::size_t taken = left_of[right];
        if (taken != kNone) {
            if (!(flat[taken].box.x2 < a.x2)) continue;
            partner[taken] = kNone;
        }
        partner[k] = right;
        left_of[right] = k;
        any = true;
    }
    if (!any) return lines;
    std::vector<Line> out;
    for (const Line& line : lines)
        if (stands_alone(runs, line)) out.push_back(line);
    for (std::size_t k = 0; k < n; ++k) {
        if (left_of[k] != kNone) continue;
        Line whole = lines[flat[k].line];
        for (std::size_t j = partner[k]; j != kNone; j = partner[j]) {
            const Line& more = lines[flat[j].line];
            whole.insert(whole.end(), more.begin(), more.end());
        }
        out.push_back(std::move(whole));
    }
    return out;
}

}  // namespace quorlex::pdf_text
