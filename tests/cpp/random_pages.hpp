// Randomised pages for comparing the engines with their reference
// versions: columns, grids, staircases and scattered boxes, with swapped
// corners, NaN, infinities, coordinate ties, repeated ids, huge coordinates
// and every label.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "engines/records.hpp"

namespace quorlex::testing {

struct RandomPage {
    std::vector<Element> elements;
    PageBounds page;
    XYCutConfig config;
};

class PageGenerator {
public:
    explicit PageGenerator(std::uint64_t seed) : rng_(seed) {}

    RandomPage next() {
        RandomPage p;
        // Picks one of six families, 0 to 5, with both ends included; box() treats 4 and 5 alike
        // through its default case, so scattered boxes come up twice as often as each other
        // family.
        const int family = pick(0, 5);
        // One page in five gets 0 to 4 elements, which covers the empty page; the rest get 2 to
        // 120.
        const std::size_t n = static_cast<std::size_t>(pick(0, 4) == 0 ? pick(0, 4) : pick(2, 120));
        // One page in ten multiplies every coordinate, the page included, by 1e7 to test huge
        // values.
        const float scale = pick(0, 9) == 0 ? 1e7f : 1.0f;
        for (std::size_t i = 0; i < n; ++i) p.elements.push_back(box(family, i, n, scale));
        spoil(p.elements);
        p.page = PageBounds{0.0f, 0.0f, 612.0f * scale, 792.0f * scale};
        // Only kinds 0 to 3 replace the scaled default page, so each replacement comes up on about
        // one page in twenty.
        const int page_kind = pick(0, 19);
        if (page_kind == 0) p.page = PageBounds{0.0f, 0.0f, 0.0f, 0.0f};
        if (page_kind == 1) p.page = PageBounds{-50.0f, -50.0f, 1e9f, 1e9f};
        if (page_kind == 2) p.page = PageBounds{0.0f, 0.0f, kInf, 792.0f};
        if (page_kind == 3) p.page = PageBounds{100.0f, 100.0f, 300.0f, 300.0f};  // boxes outside the page
        // Three pages in four keep a default-constructed config; the rest get three random values,
        // and some also get a zero or NaN field.
        if (pick(0, 3) == 0) {
            p.config = XYCutConfig{uniform(0.0f, 40.0f), uniform(0.05f, 3.0f), uniform(0.5f, 30.0f)};
            if (pick(0, 9) == 0) p.config.histogram_resolution_scale = 0.0f;
            if (pick(0, 9) == 0) p.config.same_row_tolerance = kNaN;
        }
        return p;
    }

private:
    static constexpr float kInf = std::numeric_limits<float>::infinity();
    static constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

    // Both bounds are included, so pick(0, 1) is a fair coin.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
    // Coordinates on a coarse grid half of the time, so that edges and
    // centres tie.
    float coord(float lo, float hi) {
        const float v = uniform(lo, hi);
        // Snapping to multiples of 8 makes ties likely, e.g. 13.0 becomes 16 and 11.0 becomes 8.
        return pick(0, 1) == 0 ? std::round(v / 8.0f) * 8.0f : v;
    }

    SemanticLabel label() {
        // Values 0 to 11 give Regular, about 60 percent of boxes; values 12 to 19 are reduced
        // modulo the label count.
        const int r = pick(0, 19);
        if (r < 12) return SemanticLabel::Regular;
        return static_cast<SemanticLabel>(r % kSemanticLabelCount);
    }

    Element box(int family, std::size_t i, std::size_t n, float scale) {
        // One box in ten takes an id from 0 to 5, so ids repeat; the others get i + 100, unique
        // within the page.
        const auto id = static_cast<std::uint64_t>(pick(0, 9) == 0 ? pick(0, 5) : static_cast<int>(i) + 100);
        float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        const float fi = static_cast<float>(i);
        switch (family) {
            case 0: {  // columns of paragraphs
                // The column count cycles with i; e.g. with two columns and c = 1, x1 = 36 + 270 +
                // 6 = 312 and x2 = 570.
                const int columns = 1 + static_cast<int>(i % 3);
                const float w = 540.0f / static_cast<float>(columns);
                const float c = static_cast<float>(pick(0, columns - 1));
                x1 = 36.0f + c * w + 6.0f;
                x2 = x1 + w - 12.0f;
                y1 = coord(36.0f, 740.0f);
                y2 = y1 + coord(8.0f, 60.0f);
                if (pick(0, 9) == 0) x2 = 576.0f;  // a band across the columns
                break;
            }
            case 1: {  // a grid of cells
                // The side is ceil(sqrt(n)); e.g. with n = 10 the side is 4, and i = 5 lands at
                // column 1, row 1, so x1 = y1 = 50.
                const float side = std::ceil(std::sqrt(static_cast<float>(n)));
                const float col = std::fmod(fi, side);
                const float row = std::floor(fi / side);
                x1 = 20.0f + col * 30.0f;
                y1 = 20.0f + row * 30.0f;
                x2 = x1 + coord(10.0f, 28.0f);
                y2 = y1 + 20.0f;
                break;
            }
            case 2: {  // a staircase
                // Boxes step down diagonally 12 units apart; with many elements they run far past
                // the page edge.
                x1 = fi * 12.0f;
                y1 = fi * 12.0f;
                x2 = x1 + 8.0f;
                y2 = y1 + 8.0f;
                break;
            }
            case 3: {  // words on lines
                x1 = coord(30.0f, 580.0f);
                // Tops snap to multiples of 14, so many words share one line.
                y1 = std::floor(coord(30.0f, 760.0f) / 14.0f) * 14.0f;
                x2 = x1 + coord(4.0f, 40.0f);
                y2 = y1 + 10.0f;
                break;
            }
            default: {  // anything, overlaps included
                x1 = coord(-20.0f, 620.0f);
                y1 = coord(-20.0f, 800.0f);
                x2 = x1 + coord(0.0f, 300.0f);
                y2 = y1 + coord(0.0f, 200.0f);
                break;
            }
        }
        // Swapping happens before scaling, so reversed corners keep their order at any scale.
        if (pick(0, 9) == 0) std::swap(x1, x2);
        if (pick(0, 19) == 0) std::swap(y1, y2);
        return Element{id, x1 * scale, y1 * scale, x2 * scale, y2 * scale, label()};
    }

    // Puts NaN, infinities, -0 and repeated boxes into a few elements.
    void spoil(std::vector<Element>& elements) {
        // Two pages in three, and every empty page, are left untouched.
        if (elements.empty() || pick(0, 2) != 0) return;
        const int count = pick(1, 3);
        for (int k = 0; k < count; ++k) {
            // The same element, or even the same field, can be spoiled more than once.
            Element& e = elements[static_cast<std::size_t>(pick(0, static_cast<int>(elements.size()) - 1))];
            float* fields[] = {&e.x1, &e.y1, &e.x2, &e.y2};
            float& f = *fields[pick(0, 3)];
            const float values[] = {kNaN, kInf, -kInf, -0.0f, 3.4e38f, -3.4e38f};
            f = values[pick(0, 5)];
        }
        // The copy is made after spoiling, so it can repeat a spoiled box, id included.
        if (pick(0, 1) == 0) elements.push_back(elements.front());
    }

    // A fixed seed replays the same sequence of pages, because every draw happens in a fixed
    // order.
    std::mt19937_64 rng_;
};

}  // namespace quorlex::testing
