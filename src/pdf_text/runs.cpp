// Characters cut into runs.
#include "pdf_text/runs.hpp"

#include <algorithm>
#include <cmath>

#include "pdf_text/settings.hpp"

namespace quorlex::pdf_text {

namespace {

// Room made for the characters of a new run: a run of words holds dozens,
// and growing it one doubling at a time from one costs an allocation each.
constexpr std::size_t kRunCapacity = 16;

// How `c` continues `run`.
enum class Follow : std::uint8_t { kNo, kRight, kLeft, kDown, kSlant };

// Whether `c`, drawn at a slant, goes on from `last`, the last character of
// a slanted run (the one before it in the file): its box within a gutter of
// the last one's across and down the page. The boxes of letters set at a
// slant overlap; the next line of slanted text starts a line's length
// away. The angle may change on the way: a line whose words each turn a
// little further (a wave, a line set along an arc) stays one.
bool goes_on_slanted(const Char& last, const Char& c) noexcept {
    const double size = std::max({last.x2 - last.x1, last.y2 - last.y1, c.x2 - c.x1, c.y2 - c.y1});
    const double across = std::max(c.x1 - last.x2, last.x1 - c.x2);
    const double down = std::max(c.y1 - last.y2, last.y1 - c.y2);
    return across <= kGutter * size && down <= kGutter * size;
}

// Whether `c` may stand on the baseline of `last`: they overlap across it
// by half the smaller one, or both are right-to-left letters, `c` comes
// right after `last` in the file with no word break, their boxes meet
// along it (the one begins within a word gap of where the other ends) and
// they overlap across it at all.
// Where a box holds only the glyph's ink, the letters of one Arabic word
// may overlap little across the baseline: a final yeh or noon hangs below
// the baseline its neighbours sit on.
bool on_baseline(const Char& last, const Char& c) noexcept {
    const double o = overlap(last.y1, last.y2, c.y1, c.y2);
    if (o >= kSameLine) return true;
    if (o <= 0.0 || c.seq != last.seq + 1 || c.broken || !(last.facts & c.facts & kRightToLeft)) return false;
    const double height = std::max(last.y2 - last.y1, c.y2 - c.y1);
    return std::abs(c.x1 - last.x2) <= kWordGap * height || std::abs(last.x1 - c.x2) <= kWordGap * height;
}

Follow follows(const Run& run, const Char& last, const Char& c) noexcept {
    if ((run.axis == Axis::kSlanted) != c.slanted) return Follow::kNo;
    if (run.axis == Axis::kSlanted) return goes_on_slanted(last, c) ? Follow::kSlant : Follow::kNo;
    // the letters of one ligature glyph come one by one, each with the
    // glyph's box: they go on the way the run goes
    if (c.x1 == last.x1 && c.y1 == last.y1 && c.x2 == last.x2 && c.y2 == last.y2)
        return run.axis == Axis::kVertical ? Follow::kDown : run.backward ? Follow::kLeft : Follow::kRight;
    if ((run.axis == Axis::kNone || run.axis == Axis::kHorizontal) && on_baseline(last, c)) {
        const double height = std::max(run.box.y2 - run.box.y1, c.y2 - c.y1);
        const double ahead = c.x1 - last.x2;
        // Two right-to-left letters that start a run, the second drawn left
        // of the first, go leftward, however much their boxes may overlap:
        // boxes as tall as a font's whole ascent and descent allow an
        // overlap wider than a letter, which would take the word the wrong way
        const bool leftward = run.axis == Axis::kNone && (last.facts & c.facts & kRightToLeft) &&
                              c.x1 + c.x2 < last.x1 + last.x2;
        if (!run.backward && !leftward && -kOverlap * height <= ahead && ahead <= kGutter * height)
            return Follow::kRight;
        const double behind = last.x1 - c.x2;
        if ((run.backward || run.axis == Axis::kNone) && -kOverlap * height <= behind && behind <= kGutter * height)
            return Follow::kLeft;
    }
    if ((run.axis == Axis::kNone || run.axis == Axis::kVertical) && overlap(last.x1, last.x2, c.x1, c.x2) >= kSameLine) {
        const double width = std::max(run.box.x2 - run.box.x1, c.x2 - c.x1);
        const double below = c.y1 - last.y2;
        if (-kOverlap * width <= below && below <= kGutter * width) return Follow::kDown;
    }
    return Follow::kNo;
}

// Whether `c`, which continues a run (`how`) across a word break, or
// where the writing direction turns (`last`, the run's last character, is
// left-to-right and `c` right-to-left, or the other way), starts a word
// that the file draws the other way: the character right after it in the
// file (`after`, if any) follows it in the other direction along the
// baseline. Producers that lay out right-to-left text glyph run by glyph
// run may draw one word from its left end and the next from its right
// end, with or without a space between; the word then goes on from `c` in
// a run of its own, so that its run does not lie within the span of the
// run before (where no line would take it).
bool turns_back(Follow how, const Char& last, const Char& c, const Char* after) noexcept {
    const std::uint8_t ltr = kLeftToRight | kNumber;
    const bool turned =
        ((last.facts & ltr) && (c.facts & kRightToLeft)) || ((last.facts & kRightToLeft) && (c.facts & ltr));
    if (!(c.broken || turned) || (how != Follow::kRight && how != Follow::kLeft) || after == nullptr ||
        after->is_space() || after->broken)
        return false;
    Run word;
    word.chars.push_back(0);
    word.box = {c.x1, c.y1, c.x2, c.y2};
    const Follow then = follows(word, c, *after);
    return (then == Follow::kRight || then == Follow::kLeft) && then != how;
}

}  // namespace

std::vector<Run> page_runs(std::span<const Char> chars) {
    std::vector<Run> runs;
    for (std::uint32_t k = 0; k < chars.size(); ++k) {
        const Char& c = chars[k];
        if (c.is_space()) {
            if (!runs.empty()) runs.back().spaces.push_back(k);
            continue;
        }
        Follow how = runs.empty() ? Follow::kNo : follows(runs.back(), chars[runs.back().chars.back()], c);
        if (how != Follow::kNo &&
            turns_back(how, chars[runs.back().chars.back()], c, k + 1 < chars.size() ? &chars[k + 1] : nullptr))
            how = Follow::kNo;
        if (how == Follow::kNo) {
            Run& run = runs.emplace_back();
            run.chars.reserve(kRunCapacity);
            run.chars.push_back(k);
            run.box = {c.x1, c.y1, c.x2, c.y2};
            if (c.slanted) run.axis = Axis::kSlanted;
            continue;
        }
        Run& run = runs.back();
        if (run.axis == Axis::kNone) {
            run.axis = how == Follow::kDown ? Axis::kVertical : Axis::kHorizontal;
            run.backward = how == Follow::kLeft;
        }
        run.chars.push_back(k);
        Box& b = run.box;
        b = {std::min(b.x1, c.x1), std::min(b.y1, c.y1), std::max(b.x2, c.x2), std::max(b.y2, c.y2)};
    }
    return runs;
}

}  // namespace quorlex::pdf_text
