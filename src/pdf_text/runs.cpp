// Characters cut into runs.
#include "pdf_text/runs.hpp"

#include <algorithm>

#include "pdf_text/settings.hpp"

namespace quorlex::pdf_text {

namespace {

// How `c` continues `run`.
enum class Follow : std::uint8_t { kNo, kRight, kLeft, kDown };

Follow follows(const Run& run, const Char& last, const Char& c) noexcept {
    // the letters of one ligature glyph come one by one, each with the
    // glyph's box: they go on the way the run goes
    if (c.x1 == last.x1 && c.y1 == last.y1 && c.x2 == last.x2 && c.y2 == last.y2)
        return run.axis == Axis::kVertical ? Follow::kDown : run.backward ? Follow::kLeft : Follow::kRight;
    if ((run.axis == Axis::kNone || run.axis == Axis::kHorizontal) && overlap(last.y1, last.y2, c.y1, c.y2) >= kSameLine) {
        const double height = std::max(run.box.y2 - run.box.y1, c.y2 - c.y1);
        const double ahead = c.x1 - last.x2;
        if (!run.backward && -kOverlap * height <= ahead && ahead <= kGutter * height) return Follow::kRight;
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

}  // namespace

double overlap(double a1, double a2, double b1, double b2) noexcept {
    const double shorter = std::min(a2 - a1, b2 - b1);
    if (shorter <= 0) return 0.0;
    return std::max(0.0, std::min(a2, b2) - std::max(a1, b1)) / shorter;
}

std::vector<Run> page_runs(std::span<const Char> chars) {
    std::vector<Run> runs;
    for (std::uint32_t k = 0; k < chars.size(); ++k) {
        const Char& c = chars[k];
        if (c.is_space()) {
            if (!runs.empty()) runs.back().spaces.push_back(k);
            continue;
        }
        const Follow how = runs.empty() ? Follow::kNo : follows(runs.back(), chars[runs.back().chars.back()], c);
        if (how == Follow::kNo) {
            Run& run = runs.emplace_back();
            run.chars.push_back(k);
            run.box = {c.x1, c.y1, c.x2, c.y2};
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
