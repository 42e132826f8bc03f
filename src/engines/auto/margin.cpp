#include "engines/auto/margin.hpp"

#include <algorithm>
#include <cmath>

#include "engines/auto/geometry.hpp"

namespace quorlex::auto_::detail {

Index margin_strip(const Boxes& b, const Index& by_left, std::span<const std::size_t> lines, double page_height,
                   const Settings& s, Memory mem) {
    const std::size_t m = b.size();
    Index strip(mem);
    if (m < 3) return strip;
    const double left = b[by_left[0]].x1;
    double right = -kInf;
    for (const Box& x : b) right = std::max(right, x.x2);
    const double span = right - left;
    // the widest run of boxes from the left edge, no wider than its share
    // of the span, that a gap down the whole page parts from the rest
    std::size_t cut = 0;
    double reach = -kInf;  // the right edge of the run so far
    for (std::size_t k = 0; k + 1 < m; ++k) {
        reach = std::max(reach, b[by_left[k]].x2);
        if (reach - left > s.margin_width * span) break;
        if (b[by_left[k + 1]].x1 - reach > s.margin_gap * span) cut = k + 1;
    }
    if (cut == 0) return strip;
    // a strip beside lines: most of the other blocks are lines (at least
    // `strip_line_aspect` times as wide as tall, or no taller than
    // `strip_line_height` of the page) or blocks of lines, not regions (a
    // page number left of the text of a page of regions is read where it
    // stands)
    std::size_t of_lines = 0;
    for (std::size_t k = cut; k < m; ++k) {
        const std::size_t i = by_left[k];
        const bool line = (height(b[i]) > 0 && width(b[i]) >= s.strip_line_aspect * height(b[i])) ||
                          height(b[i]) <= s.strip_line_height * page_height;
        of_lines += line || (i < lines.size() && lines[i] > 1) ? 1 : 0;
    }
    if (!(2 * of_lines > m - cut)) return strip;
    strip.assign(by_left.begin(), by_left.begin() + static_cast<std::ptrdiff_t>(cut));
    std::stable_sort(strip.begin(), strip.end(), [&](std::size_t p, std::size_t q) { return b[p].y1 < b[q].y1; });
    return strip;
}

std::size_t main_block(std::span<const std::size_t> lines) {
    std::size_t main = 0;
    for (std::size_t k = 1; k < lines.size(); ++k)
        if (lines[k] > lines[main]) main = k;
    return main;
}

Index margin_notes(const Boxes& b, std::span<const std::size_t> lines, std::span<const double> ends, const Settings& s,
                   Memory mem) {
    Index notes(mem);
    if (lines.size() != b.size() || ends.size() != 2 * b.size() || b.size() < 2) return notes;
    const std::size_t main = main_block(lines);
    const Flags text = main_text(b, lines, ends, main, s, mem);
    // the main text's lines against all, and the height it runs down
    std::size_t total = 0, of_text = 0;
    double top = kInf, bottom = -kInf;
    for (std::size_t k = 0; k < b.size(); ++k) {
        total += lines[k];
        if (!text[k]) continue;
        of_text += lines[k];
        top = std::min(top, b[k].y1);
        bottom = std::max(bottom, b[k].y2);
    }
    if (2 * of_text <= total) return notes;
    const Box& M = b[main];
    // the side of the main block on which block k stands beside the main
    // text, or -1
    auto side_of = [&](std::size_t k) {
        if (text[k] || !(shared(b[k].y1, b[k].y2, top, bottom) > 0)) return -1;
        const double c = xc(b[k]);
        return c < M.x1 ? 0 : c > M.x2 ? 1 : -1;
    };
    // per side: whether a block beside the main text is too wide for a note
    bool wide[2] = {false, false};
    for (std::size_t k = 0; k < b.size(); ++k) {
        const int side = side_of(k);
        if (side >= 0 && width(b[k]) > s.note_share * width(M)) wide[side] = true;
    }
    for (std::size_t k = 0; k < b.size(); ++k) {
        const int side = side_of(k);
        if (side >= 0 && !wide[side]) notes.push_back(k);
    }
    return notes;
}

Flags main_text(const Boxes& b, std::span<const std::size_t> lines, std::span<const double> ends, std::size_t main,
                const Settings& s, Memory mem) {
    Flags text(b.size(), 0, mem);
    text[main] = 1;
    const Box& M = b[main];
    // the blocks that may carry it on: centred over it, wider than a note,
    // or one line set where the text's lines begin (a paragraph's short
    // last line, a word or two on a line of its own)
    Index wide(mem);
    // a line of the text's own hand or type, starting where its lines start
    const auto at_start = [&](std::size_t k) {
        const double h = ends[2 * k], hm = ends[2 * main];
        return std::fabs(h - hm) <= s.line_height_diff * std::max(h, hm) &&
               std::fabs(b[k].x1 - M.x1) <= s.last_line_start * h;
    };
    for (std::size_t k = 0; k < b.size(); ++k) {
        const double c = xc(b[k]);
        if (k != main && (width(b[k]) > s.note_share * width(M) || (lines[k] == 1 && at_start(k))) && c >= M.x1 &&
            c <= M.x2)
            wide.push_back(k);
    }
    // the share of its line pitch by which a block must reach into the text
    // it carries on (more than the slant of a skewed page gives outlines)
    auto pitch = [&](std::size_t k) {
        return s.text_overlap * height(b[k]) / static_cast<double>(std::max<std::size_t>(lines[k], 1));
    };
    // down from the main block: each block starting well inside the text
    // above it (handwritten lines overlap; a paragraph set apart ends it)
    // and reaching well below it (a line printed twice over carries nothing),
    // or, through a line standing alone, starting at line spacing under it
    // where the text's lines start (a text that runs on: an indent sets a
    // paragraph apart)
    std::stable_sort(wide.begin(), wide.end(), [&](std::size_t p, std::size_t q) { return b[p].y1 < b[q].y1; });
    double bottom = M.y2;
    bool alone = false;  // whether the text ends in a line standing alone
    for (std::size_t k : wide) {
        if (b[k].y1 < M.y1) continue;
        const double under = b[k].y1 - bottom;
        if (!(under <= s.line_gap * ends[2 * k])) break;
        const bool runs_on = at_start(k) && (lines[k] == 1 || alone);
        if (under >= 0 ? !runs_on : !(-under > pitch(k) && b[k].y2 - bottom > pitch(k))) continue;
        // a next line, not one laid over the last (no deeper inside it than
        // a line may start inside the line above)
        if (!(-under <= s.line_inside * ends[2 * k])) continue;
        text[k] = 1;
        if (b[k].y2 >= bottom) alone = lines[k] == 1;
        bottom = std::max(bottom, b[k].y2);
    }
    // and up from it, each block ending well inside the text below it
    std::stable_sort(wide.begin(), wide.end(), [&](std::size_t p, std::size_t q) { return b[p].y2 > b[q].y2; });
    double top = M.y1;
    alone = false;
    for (std::size_t k : wide) {
        if (!(b[k].y1 < M.y1)) continue;
        const double over = top - b[k].y2;  // the text starting under it as its next line
        if (!(over <= s.line_gap * ends[2 * k + 1])) break;
        const bool runs_on = at_start(k) && (lines[k] == 1 || alone);
        if (over >= 0 ? !runs_on : !(-over > pitch(k) && top - b[k].y1 > pitch(k))) continue;
        if (!(-over <= s.line_inside * ends[2 * k + 1])) continue;
        text[k] = 1;
        if (b[k].y1 <= top) alone = lines[k] == 1;
        top = std::min(top, b[k].y1);
    }
    return text;
}

}  // namespace quorlex::auto_::detail
