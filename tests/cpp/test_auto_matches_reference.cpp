// The automatic ordering gives exactly the order of its first, plain
// version on randomised pages: columns under spanning headings, pages side
// by side, scattered overlapping boxes and small integer grids full of ties
// and cycles of the column relation, also moved across the origin.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "engines/auto/order.hpp"
#include "reference_auto.hpp"

namespace {

using quorlex::auto_::Box;
using quorlex::auto_::Settings;

class AutoPages {
public:
    explicit AutoPages(std::uint64_t seed) : rng_(seed) {}

    // Boxes in one of six shapes of page, `n` of them at most.
    std::vector<Box> next(std::size_t n) {
        std::vector<Box> out;
        switch (pick(0, 6)) {
            case 0:  // corners anywhere on a small grid, in either order
                for (std::size_t i = 0; i < n; ++i)
                    out.push_back({grid(), grid(), grid(), grid()});
                break;
            case 1:  // scattered boxes of many sizes, overlapping often
                for (std::size_t i = 0; i < n; ++i) {
                    const double x = uniform(0, 600), y = uniform(0, 800);
                    out.push_back({x, y, x + uniform(1, 300), y + uniform(1, 120)});
                }
                break;
            case 2:  // columns of lines lined up across the gutter
                columns_of_lines(out, n);
                break;
            case 3:  // paragraphs of lines of text, now and then on the limits of a chain
                paragraphs_of_lines(out, n);
                break;
            case 4:  // lines in pieces, stretches of them split in two half-height lines
                split_lines(out, n);
                break;
            default: {  // pages of columns under spanning headings, side by side
                double left = 0;
                while (out.size() < n) page_of_columns(out, left, n);
                break;
            }
        }
        for (Box& b : out) {  // the native module hands over 32-bit floats
            b = {static_cast<float>(b.x1), static_cast<float>(b.y1), static_cast<float>(b.x2),
                 static_cast<float>(b.y2)};
        }
        if (!out.empty() && pick(0, 3) == 0) out[index(out.size())] = out[index(out.size())];
        if (!out.empty() && pick(0, 7) == 0) out[index(out.size())].y2 = std::numeric_limits<double>::quiet_NaN();
        return out;
    }

    Settings settings() {
        Settings s;
        if (pick(0, 2) == 0) s.column_overlap = uniform(0, 0.9);
        if (pick(0, 4) == 0) s.note_ratio = uniform(1, 4);  // more side notes
        if (pick(0, 9) == 0) s.row_share = uniform(0, 1);
        if (pick(0, 4) == 0) s.line_share = uniform(0, 1);
        if (pick(0, 3) == 0) s.block_share = uniform(0, 1);
        if (pick(0, 4) == 0) s.cell_height = uniform(0, 0.3);
        if (pick(0, 4) == 0) s.margin_width = uniform(0, 0.5);
        if (pick(0, 4) == 0) s.margin_gap = uniform(0, 0.2);
        if (pick(0, 4) == 0) s.line_aspect = uniform(2, 10);
        if (pick(0, 4) == 0) s.line_inside = uniform(0, 0.9);
        if (pick(0, 4) == 0) s.line_height_diff = uniform(0, 0.6);
        if (pick(0, 4) == 0) s.note_share = uniform(0, 1.5);
        if (pick(0, 4) == 0) s.gutter_line_taller = uniform(0, 0.5);  // more lines taken back from a gutter
        if (pick(0, 4) == 0) s.skew_straight = uniform(0, 1);  // more or fewer edges straight enough for a skew
        if (pick(0, 4) == 0) s.strip_line_aspect = uniform(0, 10);
        if (pick(0, 4) == 0) s.strip_line_height = uniform(0, 0.5);  // more or fewer margins beside lines
        if (pick(0, 4) == 0) s.column_height = uniform(0, 1);  // more or fewer tables parted at a gutter
        if (pick(0, 4) == 0) s.split_height = uniform(0.3, 1.2);
        if (pick(0, 4) == 0) s.half_height_diff = uniform(0, 0.5);
        if (pick(0, 6) == 0) s.row_edge_tolerance = uniform(0, 0.6);
        return s;
    }

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

private:
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
    double grid() { return pick(0, 40); }
    std::size_t index(std::size_t n) { return static_cast<std::size_t>(pick(0, static_cast<int>(n) - 1)); }

    // Lines whose length, spacing and overlap sit on the limits that tell
    // lines of text from the cells of a table.
    void columns_of_lines(std::vector<Box>& out, std::size_t n) {
        const double h = std::array{4.0, 8.0, 20.0, 40.0}[index(4)];
        // heights that chain with h (three quarters of it, at the limit) and
        // that do not
        const double heights[] = {h, h, h, h, h, 0.75 * h, 0.74 * h, 0.0};
        const double gaps[] = {-h / 2, -0.3 * h, -h / 4, -h / 4 + 1, 0, h / 2, h / 2 + 1, h};
        std::vector<double> tops{10};
        for (std::size_t k = 1; k < std::max<std::size_t>(1, n / 2); ++k) tops.push_back(tops.back() + h + gaps[index(8)]);
        const int cols = pick(1, 4);
        for (int c = 0; c < cols; ++c) {
            const double left = 10 + c * 9 * h, offset = pick(0, 2);
            for (double top : tops) {
                if (out.size() >= n) return;
                const double width = 8 * h + pick(-1, 1);
                const double shift = std::array{0.0, 0.0, 1.0, -1.0, h, 1.6 * h, 2 * h, -2 * h}[index(8)];
                const double height = heights[index(8)];  // 0: a rule, or a line without height
                out.push_back({left + shift, top + offset, left + shift + width, top + offset + height});
            }
        }
    }

    // Columns of paragraphs cut into lines, with headings between them;
    // now and then a line whose height, spacing or overlap sits on the
    // limits of chaining it to its neighbours, or a line given twice.
    void paragraphs_of_lines(std::vector<Box>& out, std::size_t n) {
        const double h = std::array{6.0, 10.0, 12.0}[index(3)], width = 10 * h + pick(0, 20);
        const int cols = pick(1, 4);
        for (int c = 0; c < cols; ++c) {
            const double left = 20 + c * (width + uniform(4, 20));
            double top = 20;
            while (top < 780 && out.size() < n) {
                if (pick(0, 5) == 0) {  // a heading, a box of two lines, or a picture
                    const double tall = std::array{2.2 * h, 2 * h + 2, 6 * h}[index(3)];
                    out.push_back({left, top, left + width * uniform(0.3, 1), top + tall});
                    top += tall + h / 2;
                }
                const int lines = pick(1, 12);
                for (int k = 0; k < lines && out.size() < n; ++k) {
                    const bool odd = pick(0, 7) == 0;
                    const double lh = odd ? std::array{0.75 * h, 0.74 * h, 1.4 * h, 0.0}[index(4)] : h;
                    const double shift = odd ? std::array{0.2 * width, 0.21 * width, -0.2 * width}[index(3)] : 0;
                    const double last = k + 1 == lines && pick(0, 1) == 0 ? uniform(0.1, 1) : 1;
                    out.push_back({left + shift, top, left + shift + width * last, top + lh});
                    if (pick(0, 29) == 0) out.push_back(out.back());
                    const double gap = pick(0, 9) == 0 ? std::array{h / 2, -h / 4, 0.0, h / 2 + 0.5}[index(4)] : h / 5;
                    top += lh + gap;
                }
                top += h * std::array{0.6, 1.0, 2.0}[index(3)];
            }
        }
    }

    // Rows of lines in pieces (the columns of a vertical book, turned): full
    // pieces and stretches split in two half-height lines, their heights,
    // edges and the gaps between pieces now and then on the limits of a
    // split line.
    void split_lines(std::vector<Box>& out, std::size_t n) {
        const double h = std::array{20.0, 40.0}[index(2)];
        const double gaps[] = {0, 0, 1, h / 4, h / 2, 0.6 * h, -h / 4};
        for (double top = 10; top < 780 && out.size() < n; top += h + std::array{0.0, h / 10, h / 2}[index(3)]) {
            double x = 10;
            while (x < 560 && out.size() < n) {
                const double length = uniform(h, 8 * h);
                if (pick(0, 2) == 0) {
                    const double half = std::array{0.5 * h, 0.45 * h, 0.75 * h + 1, 0.3 * h}[index(4)];
                    const double edge = std::array{0.0, 1.0, h / 4, h / 4 + 1}[index(4)];
                    const double shorter = pick(0, 2) == 0 ? uniform(0.2, 1) : 1;
                    out.push_back({x, top - edge, x + length, top - edge + half});
                    out.push_back({x, top + h - half, x + length * shorter, top + h + (pick(0, 1) ? edge : 0)});
                } else {
                    out.push_back({x, top, x + length, top + h + pick(-1, 1)});
                }
                x += length + gaps[index(7)];
            }
        }
    }

    void page_of_columns(std::vector<Box>& out, double& left, std::size_t n) {
        const int cols = pick(1, 5);
        const double gutter = uniform(2, 30), width = uniform(60, 200), jitter = uniform(0, 8);
        double top = uniform(10, 60);
        while (top < 700 && out.size() < n) {
            if (pick(0, 2) == 0) {  // a heading or figure across some columns
                const int c0 = pick(0, cols - 1), c1 = pick(c0, cols - 1);
                const double h = uniform(10, 80);
                out.push_back({left + c0 * (width + gutter), top, left + c1 * (width + gutter) + width, top + h});
                top += h + uniform(2, 20);
            }
            const double bottom = std::min(800.0, top + uniform(50, 400));
            for (int c = 0; c < cols && out.size() < n; ++c) {
                double y = top;
                while (y < bottom && out.size() < n) {
                    const double h = uniform(8, 90);
                    const double x = left + c * (width + gutter) + uniform(-jitter, jitter);
                    out.push_back({x, y, x + width + uniform(-jitter, jitter), y + h});
                    y += h + uniform(1, 12);
                }
            }
            top = bottom + uniform(2, 40);
        }
        left += cols * (width + gutter) + uniform(20, 120);
    }

    std::mt19937_64 rng_;
};

TEST(AutoOrderMatchesReference, RandomPages) {
    AutoPages pages(20261212);
    for (int t = 0; t < 1500; ++t) {
        const std::size_t n = static_cast<std::size_t>(pages.pick(0, 9) == 0 ? pages.pick(0, 4) : pages.pick(5, 150));
        const std::vector<Box> boxes = pages.next(n);
        const Settings s = pages.settings();
        ASSERT_EQ(quorlex::auto_::order_page(boxes, 0, 800, s),
                  quorlex::testing::reference_auto::order_boxes(boxes, 0, 800, s))
            << "page " << t << " of " << boxes.size() << " boxes";
    }
}

TEST(AutoOrderMatchesReference, LargePages) {
    // crosses the 64-box words of the relation rows many times
    AutoPages pages(77);
    for (int t = 0; t < 6; ++t) {
        const std::vector<Box> boxes = pages.next(static_cast<std::size_t>(pages.pick(300, 900)));
        ASSERT_EQ(quorlex::auto_::order_page(boxes, 0, 800),
                  quorlex::testing::reference_auto::order_boxes(boxes, 0, 800))
            << "page " << t << " of " << boxes.size() << " boxes";
    }
}

TEST(AutoOrderMatchesReference, PagesOnceHandedToTheDensityEngine) {
    // more than 1,500 boxes, or long columns of stacked boxes (far more than
    // 30 pairs sharing x-ranges per box): read by the same rules
    AutoPages pages(1501);
    for (int t = 0; t < 4; ++t) {
        const std::vector<Box> boxes = pages.next(static_cast<std::size_t>(pages.pick(1600, 2400)));
        ASSERT_EQ(quorlex::auto_::order_page(boxes, 0, 800),
                  quorlex::testing::reference_auto::order_boxes(boxes, 0, 800))
            << "page " << t << " of " << boxes.size() << " boxes";
    }
    // a wide title over two columns of 300 boxes each, a figure across both
    // half way down, and a narrow column of boxes beside them
    std::vector<Box> boxes{{0, 0, 700, 20}, {0, 1800, 500, 1830}};
    for (int k = 0; k < 600; ++k) {
        const double y = 30 + 6.0 * (k % 300) + (k % 300 >= 150 ? 40 : 0);
        boxes.push_back(k < 300 ? Box{0, y, 240, y + 5} : Box{260, y, 500, y + 5});
    }
    for (int k = 0; k < 200; ++k) boxes.push_back({560, 30 + 9.0 * k, 600.0 + k % 7, 37 + 9.0 * k});
    boxes.push_back({0, 930, 500, 965});
    for (std::size_t k = 0; k < boxes.size(); ++k) std::swap(boxes[k], boxes[(k * 7919) % boxes.size()]);
    EXPECT_EQ(quorlex::auto_::order_page(boxes, 0, 1900), quorlex::testing::reference_auto::order_boxes(boxes, 0, 1900));
}

TEST(AutoOrderMatchesReference, DenseScatteredPages) {
    // boxes scattered over a page, each overlapping hundreds of others (a
    // detector's output left unfiltered): wide ones read column by column,
    // most of them parted from most others by a box between, in relation
    // rows of many words; short ones all chained into one row, hundreds of
    // them stacked in it
    struct Shape {
        double min_width, max_width, min_height, max_height;
    };
    std::mt19937_64 rng(2026);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    for (const Shape& shape : {Shape{500, 1500, 20, 100}, Shape{200, 1000, 5, 60}, Shape{20, 300, 5, 60}}) {
        for (const std::size_t n : {std::size_t{300}, std::size_t{900}}) {
            std::vector<Box> boxes;
            for (std::size_t k = 0; k < n; ++k) {
                const double x = uniform(0, 2000), y = uniform(0, 2000);
                boxes.push_back({static_cast<float>(x), static_cast<float>(y),
                                 static_cast<float>(x + uniform(shape.min_width, shape.max_width)),
                                 static_cast<float>(y + uniform(shape.min_height, shape.max_height))});
            }
            ASSERT_EQ(quorlex::auto_::order_page(boxes, 0, 2100),
                      quorlex::testing::reference_auto::order_boxes(boxes, 0, 2100))
                << n << " boxes " << shape.min_width << " to " << shape.max_width << " wide";
        }
    }
}

TEST(AutoOrderMatchesReference, LinesAllAtOneLeftEdge) {
    // settings that take boxes of no width for lines of text: lines that
    // span no stretch of the page's width still chain, and one of some
    // width among them
    Settings s;
    s.line_aspect = 0;
    for (const double wide : {0.0, 300.0}) {
        std::vector<Box> boxes;
        for (int k = 0; k < 12; ++k) {
            const double top = 100 + 14.0 * (k % 6) + 200 * (k / 6);
            boxes.push_back({50, top, 50, top + 10});
        }
        boxes.push_back({50, 600, 50 + wide, 610});
        std::swap(boxes[1], boxes[8]);
        EXPECT_EQ(quorlex::auto_::order_page(boxes, 0, 800, s),
                  quorlex::testing::reference_auto::order_boxes(boxes, 0, 800, s))
            << "a line " << wide << " wide";
    }
}

TEST(AutoOrderMatchesReference, TextsRunningOnThroughAShortLine) {
    // a text of lines that do not overlap broken by a short line, the
    // longer part above or below it, with notes beside it: the short line
    // where the lines start or set in, of the text's height or taller, at
    // line spacing or further down, the part after it set in or not
    int pages = 0;
    for (const int up : {3, 10})
        for (const int down : {3, 10})
            for (const double set_in : {0.0, 15.0, 30.0})
                for (const double tall : {36.0, 60.0})
                    for (const double gap : {4.0, 14.0, 30.0})
                        for (const double after : {0.0, 40.0}) {
                            std::vector<Box> boxes;
                            double y = 100;
                            for (int k = 0; k < up; ++k, y += 40) boxes.push_back({200, y, 800, y + 36});
                            boxes.push_back({200 + set_in, y, 400 + set_in, y + tall});
                            y += tall + gap;
                            for (int k = 0; k < down; ++k, y += 40) boxes.push_back({200 + after, y, 800, y + 36});
                            boxes.push_back({40, 140, 170, 176});
                            boxes.push_back({40, y - 80, 170, y - 44});
                            boxes.push_back({830, 180, 960, 216});
                            std::swap(boxes[1], boxes[boxes.size() - 2]);
                            ASSERT_EQ(quorlex::auto_::order_page(boxes, 0, 1400),
                                      quorlex::testing::reference_auto::order_boxes(boxes, 0, 1400))
                                << up << " lines, a short line set in by " << set_in << " and " << tall
                                << " tall, " << gap << " above " << down << " lines set in by " << after;
                            ++pages;
                        }
    EXPECT_EQ(pages, 144);
}

TEST(AutoOrderMatchesReference, PagesAcrossTheOrigin) {
    // negative coordinates, and zeros of both signs, which sort as equals:
    // pages large enough that their boxes are sorted by the bits of the keys
    AutoPages pages(4242);
    for (int t = 0; t < 300; ++t) {
        std::vector<Box> boxes = pages.next(static_cast<std::size_t>(pages.pick(64, 200)));
        const double dx = -pages.pick(0, 40) * 10.0, dy = -pages.pick(0, 40) * 10.0;
        for (Box& b : boxes) {
            b = {b.x1 + dx, b.y1 + dy, b.x2 + dx, b.y2 + dy};
            for (double* v : {&b.x1, &b.y1, &b.x2, &b.y2})
                if (*v == 0 && pages.pick(0, 1) == 0) *v = -0.0;
        }
        ASSERT_EQ(quorlex::auto_::order_page(boxes, dy, 800 + dy),
                  quorlex::testing::reference_auto::order_boxes(boxes, dy, 800 + dy))
            << "page " << t << " of " << boxes.size() << " boxes";
    }
    // one box reported twice, at x = +0 and at x = -0, beside a column of
    // 70 boxes: the two tie everywhere and are read in input order
    std::vector<Box> boxes = {{0.0, 10, 5, 20}, {-0.0, 10, 5, 20}};
    for (int k = 0; k < 70; ++k) boxes.push_back({100, 10.0 * k, 200, 10.0 * k + 8});
    const std::vector<std::size_t> order = quorlex::auto_::order_page(boxes, 0, 800);
    EXPECT_EQ(order, quorlex::testing::reference_auto::order_boxes(boxes, 0, 800));
    EXPECT_LT(std::find(order.begin(), order.end(), 0) - order.begin(),
              std::find(order.begin(), order.end(), 1) - order.begin());
}

}  // namespace
