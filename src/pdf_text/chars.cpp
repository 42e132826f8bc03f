// Characters from PDFium's report to the displayed page.
#include "pdf_text/chars.hpp"

#include <algorithm>
#include <cmath>

namespace quorlex::pdf_text {

namespace {

// Code points end here; PDFium may report anything in 32 bits.
constexpr std::uint32_t kCodeEnd = 0x110000;
// What PDFium reports for a hyphen at the end of a line.
constexpr std::uint32_t kSoftHyphen = 0x02;
// The largest page a PDF file can describe is 14,400 points on a side: a
// character further off the page than that stands on no page.
constexpr double kFar = 14400.0;

}  // namespace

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

std::vector<Char> page_chars(std::span<const RawChar> raw, const Facts& facts, const View& view) {
    std::vector<Char> chars;
    chars.reserve(raw.size());
    bool broken = false;  // a space PDFium made up since the last character kept
    for (const RawChar& r : raw) {
        if (r.generated) {
            // line breaks and word gaps are found from the geometry; the
            // word break is kept for where the geometry cannot tell
            broken = broken || r.code == U' ';
            continue;
        }
        char32_t code = shown_code(r.code);
        if (code >= kCodeEnd) continue;
        std::uint8_t kind = facts.of(code);
        if (kind & kSpace) {
            code = U' ';
            kind = kSpace;
        } else if (kind & kDropped) {
            continue;
        }
        if (!r.has_box) continue;
        const std::optional<Box> box = view.keep(view.box(r.left, r.bottom, r.right, r.top));
        if (!box) continue;  // a box of no area
        // A box that is not finite has no place among the others.
        if (!std::isfinite(box->x1) || !std::isfinite(box->y1) || !std::isfinite(box->x2) || !std::isfinite(box->y2))
            continue;
        chars.push_back(
            {box->x1, box->y1, box->x2, box->y2, code, kind, static_cast<std::uint32_t>(chars.size()), broken});
        broken = false;
    }
    return chars;
}

}  // namespace quorlex::pdf_text
