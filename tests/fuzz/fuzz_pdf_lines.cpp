// libFuzzer harness of the PDF reader's line builder. The bytes become a
// page's characters as PDFium might report them (any code, made-up
// characters, boxes missing, any coordinates, NaN and infinities included)
// and the view of the page (crop box and rotation). What must hold: the
// visible characters are numbered in order, every character that is not a
// space stands in exactly one run, every run in exactly one line of
// merge_lines and of the justified join, every such character is shown
// once, and each line has text and a box within the page.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fuzz_input.hpp"
#include "pdf_text/chars.hpp"
#include "pdf_text/justified.hpp"
#include "pdf_text/lines.hpp"
#include "pdf_text/page_text.hpp"
#include "pdf_text/runs.hpp"

namespace {

namespace pt = quorlex::pdf_text;
using quorlex::fuzzing::pick_float;
using quorlex::fuzzing::require;

// Codes that reach every branch: letters, digits, right-to-left letters,
// spaces, controls, the end-of-line hyphen, a private-use character, the
// halves of a surrogate pair (0xD835 0xDC00 is U+1D400), beyond the table,
// beyond Unicode.
constexpr std::uint32_t kCodes[] = {'a', 'W', '5', '-', ' ', '\t', 0x00A0, 0x05D0, 0x0627, 0x0661, 0x02, 0x07,
                                    0xD800, 0xD835, 0xDC00, 0xE000, 0x3042, 0x1D400, 0x10900, 0x10FFFF, 0x110000,
                                    0xFFFFFFFF};

std::uint8_t facts_of(std::uint32_t c) {
    switch (c) {
        case ' ':
        case 0x00A0:
            return pt::kSpace;
        case '\t':
            return pt::kSpace | pt::kDropped;
        case '5':
            return pt::kNumber;
        case 0x0661:
            return pt::kNumber;
        case '-':
            return 0;
        case 0x05D0:
        case 0x0627:
        case 0x10900:
            return pt::kRightToLeft;
        case 0x07:
        case 0xD800:
        case 0xD835:
        case 0xDC00:
        case 0x10FFFF:
            return pt::kDropped;
        default:
            return pt::kLeftToRight;
    }
}

// A coordinate: mostly near the last one, so that characters follow one
// another on lines and down columns, else anything.
float pick_coordinate(FuzzedDataProvider& in, float near) {
    if (in.ConsumeBool()) return near + static_cast<float>(in.ConsumeIntegralInRange<int>(-40, 40)) / 4.0f;
    return pick_float(in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    static const std::vector<std::uint8_t> table = [] {
        std::vector<std::uint8_t> t(0x10000);
        for (std::uint32_t c = 0; c < 0x10000; ++c) t[c] = facts_of(c);
        return t;
    }();
    const pt::Facts facts{table, {{0x1D400, facts_of(0x1D400)}, {0x10900, facts_of(0x10900)}}};
    constexpr int kRotations[] = {0, 90, 180, 270};
    pt::View view{0, 0, 612, 792, kRotations[in.ConsumeIntegralInRange<int>(0, 3)]};
    if (in.ConsumeBool()) {
        view.left = static_cast<double>(pick_float(in));
        view.bottom = static_cast<double>(pick_float(in));
        view.right = view.left + in.ConsumeIntegralInRange<int>(1, 2000);
        view.top = view.bottom + in.ConsumeIntegralInRange<int>(1, 2000);
    }
    std::vector<pt::RawChar> raw;
    float x = 100;
    float y = 100;
    while (in.remaining_bytes() > 0) {
        pt::RawChar c{};
        c.code = kCodes[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kCodes) - 1)];
        c.generated = in.ConsumeIntegralInRange<int>(0, 7) == 0;
        c.has_box = in.ConsumeIntegralInRange<int>(0, 7) != 0;
        c.left = pick_coordinate(in, x);
        c.bottom = pick_coordinate(in, y);
        c.right = c.left + static_cast<float>(in.ConsumeIntegralInRange<int>(-2, 24)) / 2.0f;
        c.top = c.bottom + static_cast<float>(in.ConsumeIntegralInRange<int>(-2, 24)) / 2.0f;
        if (in.ConsumeBool()) c.top = pick_float(in);
        if (std::isfinite(c.right)) x = c.right;
        if (std::isfinite(c.bottom)) y = c.bottom;
        raw.push_back(c);
    }

    const std::vector<pt::Char> chars = pt::page_chars(pt::code_points(raw), facts, view);
    std::size_t visible = 0;
    for (std::size_t k = 0; k < chars.size(); ++k) {
        require(chars[k].seq == k, "the visible characters are numbered in order");
        require(chars[k].x1 < chars[k].x2 && chars[k].y1 < chars[k].y2, "a visible character has an area");
        if (!chars[k].is_space()) ++visible;
    }

    const std::vector<pt::Run> runs = pt::page_runs(chars);
    std::vector<int> in_runs(chars.size(), 0);
    for (const pt::Run& r : runs) {
        require(!r.chars.empty(), "a run has characters");
        for (const std::uint32_t k : r.chars) ++in_runs[k];
    }
    for (std::size_t k = 0; k < chars.size(); ++k)
        require(in_runs[k] == (chars[k].is_space() ? 0 : 1), "every character but a space is in one run");

    // How many lines each run stands in.
    const auto count_lines = [&](const std::vector<pt::Line>& lines) {
        std::vector<int> in_lines(runs.size(), 0);
        for (const pt::Line& line : lines) {
            require(!line.empty(), "a line has runs");
            for (const std::uint32_t r : line) ++in_lines[r];
        }
        return in_lines;
    };
    const std::vector<pt::Line> merged = pt::merge_lines(runs);
    const auto once = [](const std::vector<int>& in_lines) {
        return std::all_of(in_lines.begin(), in_lines.end(), [](int n) { return n == 1; });
    };
    require(once(count_lines(merged)), "merge_lines puts every run in one line");
    require(once(count_lines(pt::join_justified(chars, runs, merged))), "join_justified puts every run in one line");

    const pt::PageText page = pt::page_text(chars);
    require(page.direction.has_value() == !chars.empty(), "a page with characters has a direction");
    std::size_t shown = 0;
    pt::Box reach{0, 0, view.width(), view.height()};
    for (const pt::Char& c : chars)
        reach = {std::min(reach.x1, c.x1), std::min(reach.y1, c.y1), std::max(reach.x2, c.x2), std::max(reach.y2, c.y2)};
    for (const pt::TextLine& line : page.lines) {
        require(!line.text.empty() && line.text.front() != U' ' && line.text.back() != U' ',
                "a line has text without spaces at its ends");
        shown += static_cast<std::size_t>(std::count_if(line.text.begin(), line.text.end(),
                                                         [](char32_t c) { return c != U' '; }));
        // on the page, or past its edges only as far as characters off the page reach
        const pt::Box& b = line.box;
        require(reach.x1 <= b.x1 && b.x1 < b.x2 && b.x2 <= reach.x2 && reach.y1 <= b.y1 && b.y1 < b.y2 &&
                    b.y2 <= reach.y2,
                "a line's box lies on the page or on characters off it");
    }
    require(shown == visible, "every character but a space is shown once");
    return 0;
}
