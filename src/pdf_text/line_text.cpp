// Line text: display order, spaces, and right-to-left reading.
#include "pdf_text/line_text.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "pdf_text/presentation_forms.hpp"
#include "pdf_text/settings.hpp"

namespace quorlex::pdf_text {

namespace {

// One character of a line's text: its code point and facts, and whether it
// is a further letter of the glyph before it (a ligature: PDFium gives each
// of its letters the glyph's box, in the order they are read).
struct Token {
    char32_t code;
    std::uint8_t facts;
    bool joined = false;
};

constexpr Token kSpaceToken{U' ', kSpace, false};

// The middle of a character along the line.
double along(const Char& c, bool vertical) noexcept { return vertical ? (c.y1 + c.y2) / 2 : (c.x1 + c.x2) / 2; }

// Whether one of two characters is right-to-left and the other
// left-to-right (a letter or a number).
bool turns(const Char& a, const Char& b) noexcept {
    const bool a_rtl = a.facts & kRightToLeft;
    const bool b_rtl = b.facts & kRightToLeft;
    const bool a_ltr = a.facts & (kLeftToRight | kNumber);
    const bool b_ltr = b.facts & (kLeftToRight | kNumber);
    return (a_rtl && b_ltr) || (a_ltr && b_rtl);
}

// Whether PDFium made up a word break somewhere between two characters
// in the file (`chars` are the page's characters, each at its `seq`).
bool broken_between(std::span<const Char> chars, const Char& a, const Char& b) noexcept {
    const std::uint32_t from = std::min(a.seq, b.seq);
    const std::uint32_t to = std::max(a.seq, b.seq);
    for (std::uint32_t k = from + 1; k <= to; ++k)
        if (chars[k].broken) return true;
    return false;
}

// Whether PDFium made up a word break between two characters that come one
// right after the other in the file.
bool broken_next_to(std::span<const Char> chars, const Char& a, const Char& b) noexcept {
    const std::uint32_t later = std::max(a.seq, b.seq);
    return later == std::min(a.seq, b.seq) + 1 && chars[later].broken;
}

// Whether a space stands between `a` and `b`, next to each other on the
// line, where the file gives none; `gap` is the gap between their boxes,
// `size` the larger of their heights, `line` the line's height and
// `rtl_line` whether the line reads from its right end.
bool spaced_apart(std::span<const Char> chars, const Char& a, const Char& b, double gap, double size,
                  double line, bool rtl_line) noexcept {
    // Two right-to-left letters, or one and a neutral (a full stop after a
    // right-to-left word, whose loose box may touch the next word): the
    // boxes of letters joined in one word may stand apart (a box may hold
    // only the glyph's ink, far smaller than the line), so a gap counts
    // only as a part of the line's height; else the file's breaks decide.
    const std::uint8_t strong = kLeftToRight | kNumber;
    if (((a.facts | b.facts) & kRightToLeft) && !(a.facts & strong) && !(b.facts & strong)) {
        if (gap > kWordGap * line) return true;
        if (std::max(a.seq, b.seq) == std::min(a.seq, b.seq) + 1) return broken_next_to(chars, a, b);
        return broken_between(chars, a, b);
    }
    if (gap > kWordGap * size || broken_next_to(chars, a, b)) return true;
    // In a right-to-left line, a producer may draw a left-to-right phrase
    // run by run from its right end ("2024", then "PDFium"): two of its
    // characters side by side that are not next to each other in the file
    // take a word break the file has between them, as where the direction
    // turns.
    const bool crossed = rtl_line && (a.facts & strong) && (b.facts & strong) &&
                         std::max(a.seq, b.seq) != std::min(a.seq, b.seq) + 1;
    return (turns(a, b) || crossed) && broken_between(chars, a, b);
}

// `order` (indices of characters in display order) as text, spaces
// included: a space of the file counts where it stands; where it gives
// none, a word break that PDFium makes up between two characters next to
// each other in the file is one (it measures the gap from where the first
// glyph's advance ends, which the boxes do not show: an f or an italic
// letter reaches over the space after it), and so is a gap wider than a
// word gap (between two right-to-left letters: spaced_apart; `line` is the
// line's height). Where the writing direction
// turns (a left-to-right run set beside right-to-left text), the gap says
// nothing, since bidirectional layout sets the runs side by side: a word
// break PDFium makes up between them in the file is a space, and so it is
// between two left-to-right characters of a right-to-left line (`rtl_line`)
// that the file draws apart. No space at either end.
std::vector<Token> spaced(std::span<const Char> chars, std::span<const std::uint32_t> order, bool vertical,
                          double line, bool rtl_line) {
    std::vector<Token> out;
    out.reserve(order.size() + order.size() / 4);
    const Char* previous = nullptr;
    for (const std::uint32_t k : order) {
        const Char& c = chars[k];
        if (c.is_space()) {
            if (!out.empty() && out.back().code != U' ') out.push_back(kSpaceToken);
            continue;
        }
        if (previous != nullptr && out.back().code != U' ') {
            const Char& p = *previous;
            const double size = vertical ? std::max(c.x2 - c.x1, p.x2 - p.x1) : std::max(c.y2 - c.y1, p.y2 - p.y1);
            const double gap = vertical ? c.y1 - p.y2 : c.x1 - p.x2;
            if (spaced_apart(chars, p, c, gap, size, line, rtl_line)) out.push_back(kSpaceToken);
        }
        const bool joined = previous != nullptr && out.back().code != U' ' && c.x1 == previous->x1 &&
                            c.y1 == previous->y1 && c.x2 == previous->x2 && c.y2 == previous->y2;
        out.push_back({c.code, c.facts, joined});
        previous = &c;
    }
    while (!out.empty() && out.back().code == U' ') out.pop_back();
    return out;
}

// The tokens as text, without the spaces at either end.
std::u32string stripped(std::span<const Token> tokens) {
    std::size_t begin = 0;
    std::size_t end = tokens.size();
    while (begin < end && tokens[begin].code == U' ') ++begin;
    while (end > begin && tokens[end - 1].code == U' ') --end;
    std::u32string text;
    text.reserve(end - begin);
    for (std::size_t k = begin; k < end; ++k) text.push_back(tokens[k].code);
    return text;
}

// How a token's bidirectional class reads.
enum class Strong : std::uint8_t { kNeutral, kLeft, kRight };

Strong strong_of(const Token& t) noexcept {
    if (t.facts & (kLeftToRight | kNumber)) return Strong::kLeft;
    if (t.facts & kRightToLeft) return Strong::kRight;
    return Strong::kNeutral;
}

// Appends tokens[begin, end) (in visual order) to `out` read from the right
// end: stretches of left-to-right characters (with the spaces and marks
// between two of them) and the letters of one ligature keep their order.
void from_right(const std::vector<Token>& tokens, std::size_t begin, std::size_t end, std::vector<Token>& out) {
    const std::size_t n = end - begin;
    std::vector<Strong> strong(n);
    for (std::size_t k = 0; k < n; ++k) strong[k] = strong_of(tokens[begin + k]);
    // A neutral (space, punctuation) goes with left-to-right text only
    // between two left-to-right characters: `after` is whether the next
    // strong token after each one is left to right.
    std::vector<bool> after(n);
    bool last = false;
    for (std::size_t k = n; k-- > 0;) {
        after[k] = last;
        if (strong[k] != Strong::kNeutral) last = strong[k] == Strong::kLeft;
    }
    std::vector<bool> ltr(n);
    bool before = false;
    for (std::size_t k = 0; k < n; ++k) {
        if (strong[k] == Strong::kNeutral) {
            ltr[k] = before && after[k];
        } else {
            ltr[k] = strong[k] == Strong::kLeft;
            before = ltr[k];
        }
    }
    std::size_t stop = n;  // one past the last token not yet placed
    while (stop > 0) {
        const std::size_t k = stop - 1;
        std::size_t start = k;
        if (ltr[k]) {
            while (start > 0 && ltr[start - 1]) --start;
        } else {
            while (start > 0 && tokens[begin + start].joined && !ltr[start - 1]) --start;
        }
        out.insert(out.end(), tokens.begin() + static_cast<std::ptrdiff_t>(begin + start),
                   tokens.begin() + static_cast<std::ptrdiff_t>(begin + stop));
        stop = start;
    }
}

// Visual order to reading order. A right-to-left line is read from its
// right end (from_right). In a left-to-right line, each stretch of
// right-to-left text (from a right-to-left letter to the last one before
// a left-to-right letter, with the numbers, spaces and marks among them)
// is read from its own right end, in its place.
std::vector<Token> reading_order(const std::vector<Token>& tokens, bool rtl) {
    std::vector<Token> out;
    out.reserve(tokens.size());
    if (rtl) {
        from_right(tokens, 0, tokens.size(), out);
        return out;
    }
    std::size_t k = 0;
    while (k < tokens.size()) {
        if (!(tokens[k].facts & kRightToLeft)) {
            out.push_back(tokens[k++]);
            continue;
        }
        std::size_t end = k + 1;  // one past the last right-to-left letter of the stretch
        for (std::size_t j = k + 1; j < tokens.size() && !(tokens[j].facts & kLeftToRight); ++j)
            if (tokens[j].facts & kRightToLeft) end = j + 1;
        from_right(tokens, k, end, out);
        k = end;
    }
    return out;
}

// `text` with each Arabic presentation form (a shaped letter, a ligature
// such as lam-alef) replaced by the letters it stands for, in reading order.
std::u32string base_letters(std::u32string text) {
    const auto is_form = [](char32_t c) { return (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF); };
    if (std::none_of(text.begin(), text.end(), is_form)) return text;
    std::u32string out;
    out.reserve(text.size() + 4);
    for (const char32_t c : text) {
        const auto* found = std::lower_bound(
            std::begin(detail::kPresentationForms), std::end(detail::kPresentationForms), c,
            [](const detail::PresentationForm& f, char32_t code) { return f.code < code; });
        if (is_form(c) && found != std::end(detail::kPresentationForms) && found->code == c) {
            out.append(found->letters);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// The text of a slanted run: its characters and the file's spaces among
// them in the file's order (the order of a watermark's letters, whatever
// way it runs across the page), a word break that PDFium makes up a space
// too. No space at either end.
std::u32string slanted_text(std::span<const Char> chars, const Run& run) {
    std::vector<std::uint32_t> order(run.chars.begin(), run.chars.end());
    const std::uint32_t last = order.back();
    for (const std::uint32_t k : run.spaces)
        if (k < last) order.push_back(k);
    std::sort(order.begin(), order.end());
    std::vector<Token> tokens;
    tokens.reserve(order.size());
    for (const std::uint32_t k : order) {
        const Char& c = chars[k];
        const bool space = c.is_space() || c.broken;
        if (space && !tokens.empty() && tokens.back().code != U' ') tokens.push_back(kSpaceToken);
        if (!c.is_space()) tokens.push_back({c.code, c.facts, false});
    }
    return base_letters(stripped(tokens));
}

}  // namespace

std::u32string line_text(std::span<const Char> chars, std::span<const Run> runs, const Line& line) {
    if (line.size() == 1 && runs[line.front()].axis == Axis::kSlanted) return slanted_text(chars, runs[line.front()]);
    const bool vertical = runs[line.front()].axis == Axis::kVertical;
    const Box box = line_box(runs, line);
    std::vector<std::uint32_t> order;
    std::size_t count = 0;
    for (const std::uint32_t r : line) count += runs[r].chars.size() + runs[r].spaces.size();
    order.reserve(count);
    std::size_t rtl = 0;
    std::size_t ltr = 0;
    for (const std::uint32_t r : line)
        for (const std::uint32_t k : runs[r].chars) {
            order.push_back(k);
            if (chars[k].facts & kRightToLeft) ++rtl;
            if (chars[k].facts & kLeftToRight) ++ltr;
        }
    const auto spaces_from = static_cast<std::ptrdiff_t>(order.size());
    // The file's spaces inside the line (not those before or after it).
    const double low = vertical ? box.y1 : box.x1;
    const double high = vertical ? box.y2 : box.x2;
    for (const std::uint32_t r : line)
        for (const std::uint32_t k : runs[r].spaces) {
            const double middle = along(chars[k], vertical);
            if (low < middle && middle < high) order.push_back(k);
        }
    // Display order. Most lines hold their characters, and their spaces,
    // in that order already (runs drawn from their left ends, one after
    // another): merging the two keeps equal places in the order a stable
    // sort of the whole keeps them, for less.
    const auto before = [&](std::uint32_t a, std::uint32_t b) {
        return along(chars[a], vertical) < along(chars[b], vertical);
    };
    const auto first_space = order.begin() + spaces_from;
    if (std::is_sorted(order.begin(), first_space, before) && std::is_sorted(first_space, order.end(), before)) {
        if (first_space != order.begin() && first_space != order.end() && before(*first_space, *(first_space - 1)))
            std::inplace_merge(order.begin(), first_space, order.end(), before);
    } else {
        std::stable_sort(order.begin(), order.end(), before);
    }
    const std::vector<Token> tokens =
        spaced(chars, order, vertical, vertical ? box.x2 - box.x1 : box.y2 - box.y1, !vertical && rtl > ltr);
    if (vertical || rtl == 0) return base_letters(stripped(tokens));
    return base_letters(stripped(reading_order(tokens, rtl > ltr)));
}

Direction page_direction(std::span<const Char> chars, std::span<const Run> runs) noexcept {
    std::size_t rtl = 0;
    std::size_t ltr = 0;
    for (const Char& c : chars) {
        if (c.facts & kRightToLeft) {
            ++rtl;
        } else if (c.facts & kLeftToRight) {
            ++ltr;
        }
    }
    std::size_t vertical = 0;
    std::size_t horizontal = 0;
    for (const Run& r : runs) {
        if (r.axis == Axis::kVertical) vertical += r.chars.size();
        if (r.axis == Axis::kHorizontal) horizontal += r.chars.size();
    }
    if (vertical > horizontal) return Direction::kTopToBottom;
    if (rtl > ltr) return Direction::kRightToLeft;
    return Direction::kLeftToRight;
}

}  // namespace quorlex::pdf_text
