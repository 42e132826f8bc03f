// Runs joined into lines.
#include "pdf_text/lines.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "pdf_text/settings.hpp"

namespace quorlex::pdf_text {

namespace {

// Lines still growing are filed in bands of this many points by the height of their middle.
constexpr double kBand = 4.0;
// A line that ends further left of the next run than this many times its
// height is finished (generous: a later run may be taller, and so reach further).
constexpr double kDone = 4 * kGutter;

// Which slanted runs a line holds: none, some that joined it, or one that
// started it (a line of its own, which no run joins: the lines of a
// paragraph set at a slant overlap on the page, and would join).
enum class Slant : std::uint8_t { kNone, kJoined, kStarted };

// A line still growing: its box so far, the line it is, and its slanted runs.
struct Growing {
    Box box;
    std::size_t line;
    Slant slant;
};

// A slanted run and a line join only when the taller of the two is at most
// this many times as high as the other: a word turned a little in a wavy
// line is a few lines high, a watermark's letter many.
constexpr double kSlantedSize = 3.0;

// Whether boxes of heights `a` and `b` are alike enough for a slanted run to join.
bool alike_heights(double a, double b) noexcept { return std::max(a, b) <= kSlantedSize * std::min(a, b); }

// Bands are clamped this far from the page: a run of absurd height (a glyph
// box the file blows up) reaches no further, and the band stays a number.
constexpr double kFarBand = 0x1p52;

// The band of a height on the page. The band is a power of two, so the
// division is exact and the floor is that of Python's floor division.
std::int64_t band_of(double y) noexcept {
    const double band = std::floor(y / kBand);
    if (!(band > -kFarBand)) return static_cast<std::int64_t>(-kFarBand);
    return static_cast<std::int64_t>(std::min(band, kFarBand));
}

}  // namespace

bool stands_alone(std::span<const Run> runs, const Line& line) noexcept {
    const Axis axis = runs[line.front()].axis;
    return axis == Axis::kVertical || (axis == Axis::kSlanted && line.size() == 1);
}

Box line_box(std::span<const Run> runs, const Line& line) noexcept {
    Box b = runs[line.front()].box;
    for (std::size_t k = 1; k < line.size(); ++k) {
        const Box& r = runs[line[k]].box;
        b = {std::min(b.x1, r.x1), std::min(b.y1, r.y1), std::max(b.x2, r.x2), std::max(b.y2, r.y2)};
    }
    return b;
}

std::vector<Line> merge_lines(std::span<const Run> runs) {
    std::vector<Line> lines;
    // Runs from left to right; each joins the line it overlaps most among
    // those that end just before it. Lines still growing are filed by the
    // height of their middle, so that a run looks only at lines near its
    // own height on the page.
    std::vector<std::uint32_t> across;
    for (std::uint32_t k = 0; k < runs.size(); ++k)
        if (runs[k].axis != Axis::kVertical) across.push_back(k);
    std::stable_sort(across.begin(), across.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return runs[a].box.x1 < runs[b].box.x1; });
    // The bands that lines are filed in, those of the runs' middles, in order, and the lines
    // still growing in each: the bands in reach of a run are a stretch of this list.
    std::vector<std::int64_t> bands;
    bands.reserve(across.size());
    for (const std::uint32_t k : across) bands.push_back(band_of((runs[k].box.y1 + runs[k].box.y2) / 2));
    std::sort(bands.begin(), bands.end());
    bands.erase(std::unique(bands.begin(), bands.end()), bands.end());
    std::vector<std::vector<Growing>> growing(bands.size());
    const auto band_index = [&](std::int64_t band) {
        return static_cast<std::size_t>(std::lower_bound(bands.begin(), bands.end(), band) - bands.begin());
    };
    for (const std::uint32_t k : across) {
        const Box& r = runs[k].box;
        const double middle = (r.y1 + r.y2) / 2;
        const double reach = 2 * (r.y2 - r.y1);
        const bool slanted = runs[k].axis == Axis::kSlanted;
        Growing* best = nullptr;
        double best_overlap = 0.0;
        // The bands in reach, lowest first.
        const std::size_t first = band_index(band_of(middle - reach));
        const std::int64_t last_band = band_of(middle + reach);
        for (std::size_t b = first; b < bands.size() && bands[b] <= last_band; ++b) {
            std::vector<Growing>& filed = growing[b];
            if (filed.empty()) continue;
            // Lines that end too far left for this run reach no later run either (they start further right).
            std::erase_if(filed, [&](const Growing& g) { return !(r.x1 - g.box.x2 <= kDone * (g.box.y2 - g.box.y1)); });
            for (Growing& g : filed) {
                const double height = std::max(g.box.y2 - g.box.y1, r.y2 - r.y1);
                const double gap = r.x1 - g.box.x2;
                if (!(-kOverlap * height <= gap && gap <= kGutter * height)) continue;
                if (g.slant == Slant::kStarted) continue;
                if ((slanted || g.slant == Slant::kJoined) && !alike_heights(g.box.y2 - g.box.y1, r.y2 - r.y1))
                    continue;
                const double o = overlap(g.box.y1, g.box.y2, r.y1, r.y2);
                if (o >= kSameLine && (best == nullptr || o > best_overlap)) {
                    best = &g;
                    best_overlap = o;
                }
            }
        }
        if (best == nullptr) {
            const Slant slant = slanted ? Slant::kStarted : Slant::kNone;
            growing[band_index(band_of(middle))].push_back({r, lines.size(), slant});
            lines.push_back({k});
        } else {
            lines[best->line].push_back(k);
            if (slanted) best->slant = Slant::kJoined;
            Box& b = best->box;
            b = {std::min(b.x1, r.x1), std::min(b.y1, r.y1), std::max(b.x2, r.x2), std::max(b.y2, r.y2)};
        }
    }
    for (std::uint32_t k = 0; k < runs.size(); ++k)
        if (runs[k].axis == Axis::kVertical) lines.push_back({k});
    return lines;
}

}  // namespace quorlex::pdf_text
