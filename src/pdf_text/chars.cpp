// Characters from PDFium's report to the displayed page.
#include "pdf_text/chars.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <numbers>

#include "pdf_text/runs.hpp"
#include "pdf_text/settings.hpp"

namespace quorlex::pdf_text {

namespace {

// Code points end here; PDFium may report anything in 32 bits.
constexpr std::uint32_t kCodeEnd = 0x110000;
// What PDFium reports for a hyphen at the end of a line.
constexpr std::uint32_t kSoftHyphen = 0x02;
// A space whose next glyph starts less than this part of its length from
// where it starts is drawn over (overdrawn).
constexpr double kOverdrawn = 0.25;
// The largest page a PDF file can describe is 14,400 points on a side: a
// character further off the page than that stands on no page.
constexpr double kFar = 14400.0;

bool is_high_surrogate(std::uint32_t code) noexcept { return code >= 0xD800 && code <= 0xDBFF; }
bool is_low_surrogate(std::uint32_t code) noexcept { return code >= 0xDC00 && code <= 0xDFFF; }

// Whether a character has a box (page space) with finite corners.
bool has_finite_box(const RawChar& r) noexcept {
    return r.has_box && std::isfinite(r.left) && std::isfinite(r.right) && std::isfinite(r.top) &&
           std::isfinite(r.bottom);
}

// Whether a character's box is finite and has an area.
bool has_area(const RawChar& r) noexcept { return has_finite_box(r) && r.right > r.left && r.top > r.bottom; }

// Whether a character's box is finite and has no width or no height.
bool is_flat(const RawChar& r) noexcept { return has_finite_box(r) && !(r.right > r.left && r.top > r.bottom); }

// The box a flat glyph `r` takes from its neighbour `n` (a box with an
// area): a box without area says only where the glyph stands, so along
// each axis it takes the neighbour's extent where it stands within it (a
// mark set over a letter, a glyph on the letter's baseline), else one as
// long from its own place.
RawChar borrowed(RawChar r, const RawChar& n) noexcept {
    if (n.left <= r.left && r.left <= n.right) {
        r.left = n.left;
        r.right = n.right;
    } else {
        r.right = r.left + (n.right - n.left);
    }
    if (n.bottom <= r.bottom && r.bottom <= n.top) {
        r.bottom = n.bottom;
        r.top = n.top;
    } else {
        r.top = r.bottom + (n.top - n.bottom);
    }
    return r;
}

// Whether `code` is a control that no text sets as a word space, though
// Unicode counts it as white space: the vertical tab, the form feed, the
// information separators and NEXT LINE. A producer may map a glyph to one
// (LibreOffice writes the kashida that stretches a justified Arabic word
// as U+000C); it is left out like any other control.
bool is_drawn_control(char32_t code) noexcept {
    return code == 0x0B || code == 0x0C || (code >= 0x1C && code <= 0x1F) || code == 0x85;
}

// `c` widened over `b`, the box of a control left out that stands right
// beside it on its baseline: the glyph drawn there (a kashida) belongs to
// the word and opens no gap in it.
void widen_over(Char& c, const Box& b) noexcept {
    const double height = std::max(c.y2 - c.y1, b.y2 - b.y1);
    if (c.is_space() || overlap(c.y1, c.y2, b.y1, b.y2) < kSameLine || b.x1 - c.x2 > kWordGap * height ||
        c.x1 - b.x2 > kWordGap * height)
        return;
    c = {std::min(c.x1, b.x1), std::min(c.y1, b.y1), std::max(c.x2, b.x2), std::max(c.y2, b.y2),
         c.code, c.facts, c.seq, c.broken, c.slanted, c.bold};
}

// Whether the space `raw[k]` (a box with an area) on an upright line is
// drawn over by the next glyph of the file, a left-to-right one on the
// same line that starts where the space starts (within kOverdrawn of the
// space's width). The producer moved back over the space's advance (a
// kerning pair across it, as groff's PostScript sets one), so it opens no
// gap on the page and is no word break. The starts are compared, not the
// boxes' overlap: a narrower glyph may stand inside a wide space that is
// still seen (a parenthesis after a typewriter space), and slanted glyphs
// (synthetic italics) have boxes that reach over the space beside them.
// Lines set at a slant, down a column or from right to left are left as
// they are.
bool overdrawn(std::span<const RawChar> raw, std::size_t k, const Facts& facts) noexcept {
    const RawChar& s = raw[k];
    if (is_slanted(s.along_x, s.along_y) || std::abs(s.along_y) > std::abs(s.along_x)) return false;
    for (std::size_t j = k + 1; j < raw.size(); ++j) {
        const RawChar& n = raw[j];
        if (n.generated || !has_area(n)) continue;
        if (n.code >= kCodeEnd || (facts.of(shown_code(n.code)) & kRightToLeft)) return false;
        // where each starts along the baseline: its left end, or its right end on a line upside down
        const double start = s.along_x > 0 ? n.left - s.left : s.right - n.right;
        return std::abs(start) < kOverdrawn * (s.right - s.left) && overlap(s.bottom, s.top, n.bottom, n.top) >= kSameLine;
    }
    return false;
}

// The edges of a `width` by `height` page that box `b` reaches past, one
// bit each: left, top, right, bottom.
unsigned edges_crossed(const Box& b, double width, double height) noexcept {
    return (b.x1 < 0.0 ? 1u : 0u) | (b.y1 < 0.0 ? 2u : 0u) | (b.x2 > width ? 4u : 0u) | (b.y2 > height ? 8u : 0u);
}

// Whether box `a`, cut at `edges` (edges_crossed), stands beside box `b`
// across one of them: on one baseline with it for the left or right edge,
// in one column with it (vertical writing) for the top or bottom one.
bool beside_across(const Box& a, const Box& b, unsigned edges) noexcept {
    return ((edges & 5u) && overlap(a.y1, a.y2, b.y1, b.y2) >= kSameLine) ||
           ((edges & 10u) && overlap(a.x1, a.x2, b.x1, b.x2) >= kSameLine);
}

// Gives back their whole boxes to the characters cut to the page beside a
// character (the one before or after in the file) kept beyond the same
// edge on the same line: a word that runs off the page would otherwise
// have a gap as wide as the part cut away between the letter cut and the
// next one, read as a word space. The line reaches past the edge there
// all the same.
void uncut_beside_beyond(std::vector<Char>& chars, std::span<const Box> whole, std::span<const unsigned> cut,
                         std::span<const unsigned> beyond) noexcept {
    for (std::size_t k = 0; k < chars.size(); ++k) {
        if (!cut[k]) continue;
        const bool after = k > 0 && beside_across(whole[k], whole[k - 1], cut[k] & beyond[k - 1]);
        const bool before = k + 1 < chars.size() && beside_across(whole[k], whole[k + 1], cut[k] & beyond[k + 1]);
        if (!after && !before) continue;
        Char& c = chars[k];
        // the box as kept may have been widened over a glyph beside it since
        c.x1 = std::min(c.x1, whole[k].x1);
        c.y1 = std::min(c.y1, whole[k].y1);
        c.x2 = std::max(c.x2, whole[k].x2);
        c.y2 = std::max(c.y2, whole[k].y2);
    }
}

}  // namespace

bool is_slanted(float x, float y) noexcept {
    // Upright within 3 degrees of an edge: text set along an edge comes at
    // 0, 90, 180 or 270 degrees up to rounding, and the text layer of a
    // page scanned a little askew keeps its lines.
    const double square = std::tan(3 * std::numbers::pi / 180);
    const double across = std::abs(static_cast<double>(x));
    const double down = std::abs(static_cast<double>(y));
    if (!std::isfinite(across) || !std::isfinite(down)) return false;
    return down > square * across && across > square * down;
}

std::uint8_t Facts::of(char32_t code) const noexcept {
    if (code < bmp.size()) return bmp[code];
    const auto found = astral.find(code);
    if (found == astral.end()) return kDropped;
    return found->second;
}

double View::width() const noexcept { return sideways() ? top - bottom : right - left; }

double View::height() const noexcept { return sideways() ? right - left : top - bottom; }

Box View::box(double l, double b, double r, double t) const noexcept {
    // Distances from the crop box's top-left corner, y downward, before turning.
    const double u1 = l - left;
    const double u2 = r - left;
    const double v1 = top - t;
    const double v2 = top - b;
    const double w = right - left;
    const double h = top - bottom;
    if (rotation == 90) return {h - v2, u1, h - v1, u2};  // the top edge becomes the right edge
    if (rotation == 180) return {w - u2, h - v2, w - u1, h - v1};
    if (rotation == 270) return {v1, w - u2, v2, w - u1};
    return {u1, v1, u2, v2};
}

std::optional<Box> View::clip(const Box& b) const noexcept {
    // std::max(a, b) and std::min(a, b) keep `a` unless `b` is strictly
    // beyond it, as Python's max and min of two numbers do.
    const Box out{std::max(b.x1, 0.0), std::max(b.y1, 0.0), std::min(b.x2, width()), std::min(b.y2, height())};
    if (out.x2 <= out.x1 || out.y2 <= out.y1) return std::nullopt;
    return out;
}

std::optional<Box> View::keep(const Box& b) const noexcept {
    const double x = (b.x1 + b.x2) / 2;
    const double y = (b.y1 + b.y2) / 2;
    if (x >= 0.0 && x <= width() && y >= 0.0 && y <= height()) return clip(b);
    if (b.x2 <= b.x1 || b.y2 <= b.y1) return std::nullopt;  // no area, as on the page
    if (b.x1 < -kFar || b.y1 < -kFar || b.x2 > width() + kFar || b.y2 > height() + kFar) return std::nullopt;
    return b;  // NaN included: the caller drops boxes that are not finite
}

char32_t shown_code(std::uint32_t code) noexcept {
    return static_cast<char32_t>(code == kSoftHyphen ? U'-' : code);
}

bool is_astral(char32_t code) noexcept { return code >= 0x10000 && code < kCodeEnd; }

bool is_bold_font(std::string_view base_name, int flags) noexcept {
    constexpr int kForceBold = 1 << 18;
    if (flags >= 0 && (flags & kForceBold)) return true;  // -1: PDFium cannot tell
    // a subset's six capital letters and '+'
    if (base_name.size() > 7 && base_name[6] == '+' &&
        std::all_of(base_name.begin(), base_name.begin() + 6, [](char ch) { return ch >= 'A' && ch <= 'Z'; }))
        base_name.remove_prefix(7);
    std::string lower(base_name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; });
    for (const std::string_view word : {"bold", "black", "heavy"})
        if (lower.find(word) != std::string::npos) return true;
    // TeX's short names: two letters of the family's maker, "ss" for a sans
    // serif, then the series ("b" bold, "bx" bold extended, "sx" sans bold
    // extended, "bsy" bold symbols, "bx" with a shape after it), then the size.
    std::string_view rest(lower);
    if (rest.size() < 4 || !std::isalpha(static_cast<unsigned char>(rest[0])) ||
        !std::isalpha(static_cast<unsigned char>(rest[1])))
        return false;
    rest.remove_prefix(2);
    if (rest.starts_with("ss") && !rest.starts_with("sx")) rest.remove_prefix(2);
    std::size_t series = 0;
    if (rest.starts_with("bsy"))
        series = 3;
    else if (rest.starts_with("bx") || rest.starts_with("sx"))
        series = 2;
    else if (rest.starts_with("b"))
        series = 1;
    if (series == 0) return false;
    rest.remove_prefix(series);
    if (series == 2) while (!rest.empty() && rest.front() >= 'a' && rest.front() <= 'z') rest.remove_prefix(1);
    return !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

std::vector<RawChar> code_points(std::span<const RawChar> raw) {
    std::vector<RawChar> out;
    out.reserve(raw.size());
    for (std::size_t k = 0; k < raw.size(); ++k) {
        const RawChar& high = raw[k];
        if (k + 1 < raw.size() && !high.generated && is_high_surrogate(high.code) && !raw[k + 1].generated &&
            is_low_surrogate(raw[k + 1].code)) {
            const RawChar& low = raw[k + 1];
            RawChar joined = has_area(high) || !has_area(low) ? high : low;
            joined.has_box = high.has_box || low.has_box;
            joined.code = 0x10000 + ((high.code - 0xD800) << 10) + (low.code - 0xDC00);
            out.push_back(joined);
            ++k;
            continue;
        }
        out.push_back(high);
    }
    return out;
}

std::vector<Char> page_chars(std::span<const RawChar> raw, const Facts& facts, const View& view) {
    std::vector<Char> chars;
    chars.reserve(raw.size());
    // Of each character kept: its box before any cut, the edges it was cut
    // at (its middle on the page), and those it is kept beyond (its middle off).
    std::vector<Box> whole;
    std::vector<unsigned> cut;
    std::vector<unsigned> beyond;
    const double width = view.width();
    const double height = view.height();
    bool broken = false;  // a space PDFium made up since the last character kept
    const RawChar* before = nullptr;  // the last character with a box of some size
    std::size_t next = 0;             // the first character with a box of some size from here on
    for (std::size_t k = 0; k < raw.size(); ++k) {
        RawChar r = raw[k];
        if (!r.generated && has_area(r)) before = &raw[k];
        if (r.generated) {
            // line breaks and word gaps are found from the geometry; the
            // word break is kept for where the geometry cannot tell
            broken = broken || r.code == U' ';
            continue;
        }
        char32_t code = shown_code(r.code);
        if (code >= kCodeEnd) continue;
        std::uint8_t kind = facts.of(code);
        if ((kind & kSpace) && !is_drawn_control(code)) {
            if (has_area(r) && overdrawn(raw, k, facts)) continue;
            code = U' ';
            kind = kSpace;
        } else if (kind & (kDropped | kSpace)) {
            if (!chars.empty() && has_area(r)) widen_over(chars.back(), view.box(r.left, r.bottom, r.right, r.top));
            continue;
        }
        if (!r.has_box) continue;
        if (is_flat(r) && (kind & kSpace)) {
            // A space without width marks no place on the line (a producer may
            // set it anywhere among the glyphs of a right-to-left word); it
            // is a word break of the file, as one PDFium makes up is.
            broken = true;
            continue;
        }
        if (is_flat(r)) {
            if (before == nullptr) {
                next = std::max(next, k + 1);
                while (next < raw.size() && (raw[next].generated || !has_area(raw[next]))) ++next;
                if (next == raw.size()) continue;  // nothing on the page gives it a size
            }
            r = borrowed(r, before != nullptr ? *before : raw[next]);
        }
        const Box shown = view.box(r.left, r.bottom, r.right, r.top);
        const std::optional<Box> box = view.keep(shown);
        if (!box) continue;  // a box of no area, or one on no page
        // A box that is not finite has no place among the others.
        if (!std::isfinite(box->x1) || !std::isfinite(box->y1) || !std::isfinite(box->x2) || !std::isfinite(box->y2))
            continue;
        chars.push_back(
            {box->x1, box->y1, box->x2, box->y2, code, kind, static_cast<std::uint32_t>(chars.size()), broken,
             is_slanted(r.along_x, r.along_y), r.bold});
        broken = false;
        const unsigned crossed = edges_crossed(shown, width, height);
        const bool kept_whole = edges_crossed(*box, width, height) != 0;
        whole.push_back(shown);
        cut.push_back(kept_whole ? 0u : crossed);
        beyond.push_back(kept_whole ? crossed : 0u);
    }
    uncut_beside_beyond(chars, whole, cut, beyond);
    return chars;
}

}  // namespace quorlex::pdf_text
