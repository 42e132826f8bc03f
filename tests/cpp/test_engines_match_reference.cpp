// The optimised engines against their straightforward versions: the same
// ids in the same order and the same log records, on randomised pages.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "capture_sink.hpp"
#include "engines/reference/xy_cut.hpp"
#include "engines/density/sorter.hpp"
#include "random_pages.hpp"
#include "reference_xy_cut.hpp"
#include "reference_density.hpp"

namespace {

using quorlex::Element;
using quorlex::testing::CapturedRecord;
using quorlex::testing::CaptureSink;
using quorlex::testing::PageGenerator;
using quorlex::testing::RandomPage;
using quorlex::density::SortElement;

// Every field of every record, one line each, for a readable diff.
std::vector<std::string> describe(const std::vector<CapturedRecord>& records) {
    std::vector<std::string> out;
    for (const auto& r : records) {
        out.push_back(r.target + " " + std::to_string(static_cast<int>(r.level)) + " " + r.module_path + " " + r.file +
                      ":" + std::to_string(r.line) + " " + r.message);
    }
    return out;
}

template <class Run>
std::pair<std::vector<std::uint64_t>, std::vector<std::string>> capture(Run run) {
    CaptureSink sink;
    std::vector<std::uint64_t> ids = run();
    return {std::move(ids), describe(sink.records)};
}

std::vector<std::uint64_t> ids_of(const std::vector<SortElement>& elements) {
    std::vector<std::uint64_t> out;
    for (const auto& e : elements) out.push_back(e.id);
    return out;
}

std::vector<SortElement> sort_records(const std::vector<Element>& elements) {
    std::vector<SortElement> out;
    for (const auto& e : elements) out.push_back(SortElement{e.id, e.x1, e.y1, e.x2, e.y2});
    return out;
}

constexpr int kPages = 3000;

TEST(EnginesMatchReference, ReferenceEngineOnRandomPages) {
    PageGenerator pages(12);
    for (int i = 0; i < kPages; ++i) {
        const RandomPage p = pages.next();
        const bool default_config = i % 2 == 0;
        const std::optional<quorlex::XYCutConfig> config =
            default_config ? std::nullopt : std::optional<quorlex::XYCutConfig>(p.config);
        const auto got = capture([&] { return quorlex::reference::order_page(p.elements, p.page, config); });
        const auto want = capture(
            [&] { return quorlex::testing::reference_xy_cut::order_page(p.elements, p.page, config); });
        ASSERT_EQ(got.first, want.first) << "page " << i;
        ASSERT_EQ(got.second, want.second) << "page " << i;
    }
}

// Pages that re-insert many masked boxes among finite, non-negative
// coordinates: columns of paragraphs with titles, figures, wide boxes across
// the columns and stray boxes, edges on a coarse grid and repeated boxes (so
// that costs tie between candidates at different places in the list),
// repeated ids, zero-sized, upside-down and page-tall boxes, runs of
// masked boxes one below the other, pages whose masked boxes are small,
// crowded and below the paragraphs, and now and then a page of a few thousand boxes or with one coordinate out of range.
RandomPage masked_heavy_page(std::mt19937_64& rng) {
    const auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const auto grid = [&](int lo, int hi, int step) { return static_cast<float>(pick(lo / step, hi / step) * step); };
    RandomPage p;
    p.page = quorlex::PageBounds{0.0f, 0.0f, 612.0f, 792.0f};
    p.config = quorlex::XYCutConfig{};
    const int size_kind = pick(0, 9);
    const int n = size_kind == 0 ? pick(1100, 2600) : size_kind < 4 ? pick(150, 700) : pick(2, 80);
    const float height = size_kind == 0 ? 20000.0f : 792.0f;
    p.page.y2 = height;
    const int columns = pick(1, 4);
    const float column_width = 540.0f / static_cast<float>(columns);
    const int step = pick(0, 1) == 0 ? 8 : 1;
    const bool at_foot = pick(0, 3) == 0;  // titles and figures below every paragraph
    const bool tall = pick(0, 1) == 0;     // boxes as tall as the page
    const auto label = [&] {
        const int r = pick(0, 19);
        if (r < 9) return quorlex::SemanticLabel::Regular;
        if (r < 13) return quorlex::SemanticLabel::HorizontalTitle;
        if (r < 16) return quorlex::SemanticLabel::Vision;
        if (r < 18) return quorlex::SemanticLabel::VerticalTitle;
        return quorlex::SemanticLabel::CrossLayout;
    };
    for (int i = 0; i < n; ++i) {
        Element e{static_cast<std::uint64_t>(pick(0, 19) == 0 ? pick(0, 9) : 100 + i), 0, 0, 0, 0, label()};
        const int shape = pick(0, 19);
        const float column = static_cast<float>(pick(0, columns - 1));
        e.x1 = 36.0f + column * column_width + grid(0, 24, step);
        e.x2 = e.x1 + column_width - grid(0, 24, step);
        const bool low = at_foot && e.label != quorlex::SemanticLabel::Regular;
        e.y1 = low ? height - grid(40, 240, step) : grid(0, static_cast<int>(height) - 300, step);
        e.y2 = e.y1 + grid(step, 60, step);
        if (low) {  // small and crowded
            e.x1 = grid(40, 70, 1), e.x2 = e.x1 + grid(1, 6, 1);
            e.y1 = height - grid(40, 50, 1), e.y2 = e.y1 + grid(1, 6, 1);
        }
        if (shape < 3) e.x2 = 36.0f + 540.0f - grid(0, 16, step);          // across the columns
        if (shape == 3) e.x2 = e.x1;                                        // zero width
        if (shape == 4) std::swap(e.y1, e.y2);                              // upside down
        if (shape == 5 && tall) e.y2 = e.y1 + grid(100, static_cast<int>(height), step);  // tall
        if (shape == 6) e.x1 = e.x2 = e.y2 = e.y1;                          // a point
        if (shape == 7 && i > 0) {                                          // a copy
            const Element& twin = p.elements[static_cast<std::size_t>(pick(0, i - 1))];
            e.x1 = twin.x1, e.y1 = twin.y1, e.x2 = twin.x2, e.y2 = twin.y2;
        }
        if (shape >= 8 && shape < 11 && i > 0) {  // just below the previous box, with its label
            const Element& above = p.elements.back();
            e.label = above.label;
            e.x1 = above.x1 + grid(0, 8, step), e.x2 = above.x2;
            e.y1 = std::max(above.y1, above.y2) + grid(0, 16, step), e.y2 = e.y1 + grid(step, 30, step);
        }
        p.elements.push_back(e);
    }
    if (pick(0, 14) == 0) {
        Element& e = p.elements[static_cast<std::size_t>(pick(0, n - 1))];
        (pick(0, 1) == 0 ? e.x1 : e.y2) = pick(0, 1) == 0 ? -1.0f : 2e12f;
    }
    return p;
}

TEST(EnginesMatchReference, ReferenceEngineOnPagesWithManyMaskedBoxes) {
    std::mt19937_64 rng(56);
    for (int i = 0; i < 600; ++i) {
        const RandomPage p = masked_heavy_page(rng);
        const std::optional<quorlex::XYCutConfig> config =
            i % 3 == 0 ? std::optional<quorlex::XYCutConfig>(quorlex::XYCutConfig{0.0f, 1.0f, 2.0f}) : std::nullopt;
        const auto got = capture([&] { return quorlex::reference::order_page(p.elements, p.page, config); });
        const auto want = capture(
            [&] { return quorlex::testing::reference_xy_cut::order_page(p.elements, p.page, config); });
        ASSERT_EQ(got.first, want.first) << "page " << i;
        ASSERT_EQ(got.second, want.second) << "page " << i;
    }
}

TEST(EnginesMatchReference, SorterOnRandomPages) {
    PageGenerator pages(34);
    for (int i = 0; i < kPages; ++i) {
        const std::vector<SortElement> elements = sort_records(pages.next().elements);
        const auto got = capture([&] { return ids_of(quorlex::density::sort_elements(elements)); });
        const auto want =
            capture([&] { return ids_of(quorlex::testing::reference_density::sort_elements(elements)); });
        ASSERT_EQ(got.first, want.first) << "page " << i;
        ASSERT_EQ(got.second, want.second) << "page " << i;
    }
}

}  // namespace
