// Characters to lines, step by step.
#include "pdf_text/page_text.hpp"

#include <algorithm>
#include <cstdint>

#include "pdf_text/justified.hpp"
#include "pdf_text/lines.hpp"
#include "pdf_text/runs.hpp"
#include "pdf_text/settings.hpp"

namespace quorlex::pdf_text {

namespace {

// Whether every letter of `line` (a character of a strong direction) is
// bold, and it holds at least kBoldLetters of them.
bool is_bold(std::span<const Char> chars, std::span<const Run> runs, const Line& line) noexcept {
    std::size_t letters = 0;
    for (const std::uint32_t r : line)
        for (const std::uint32_t k : runs[r].chars) {
            const Char& c = chars[k];
            if (!(c.facts & (kLeftToRight | kRightToLeft))) continue;
            if (!c.bold) return false;
            ++letters;
        }
    return letters >= kBoldLetters;
}

}  // namespace

PageText page_text(std::span<const Char> chars) {
    PageText out;
    if (chars.empty()) return out;
    const std::vector<Run> runs = page_runs(chars);
    std::vector<Line> lines = join_justified(chars, runs, merge_lines(runs));
    // Lines in the order of their first character in the file.
    const auto first = [&](const Line& line) {
        std::uint32_t seq = chars[runs[line.front()].chars.front()].seq;
        for (const std::uint32_t r : line) seq = std::min(seq, chars[runs[r].chars.front()].seq);
        return seq;
    };
    std::vector<std::pair<std::uint32_t, std::size_t>> keyed;
    keyed.reserve(lines.size());
    for (std::size_t k = 0; k < lines.size(); ++k) keyed.emplace_back(first(lines[k]), k);
    std::sort(keyed.begin(), keyed.end());  // equal places (not from page_chars) keep the lines' order
    out.lines.reserve(lines.size());
    for (const auto& [seq, k] : keyed) {
        std::u32string text = line_text(chars, runs, lines[k]);
        if (!text.empty())
            out.lines.push_back({line_box(runs, lines[k]), std::move(text), is_bold(chars, runs, lines[k]),
                                 stands_alone(runs, lines[k]) && runs[lines[k].front()].axis == Axis::kSlanted});
    }
    out.direction = page_direction(chars, runs);
    return out;
}

}  // namespace quorlex::pdf_text
