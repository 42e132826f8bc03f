// The automatic ordering with the roles of the boxes: headings before the
// text they head, page headers before the body under them, separators
// after all others; and no roles (or only paragraphs) read as geometry
// alone.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <vector>

#include "engines/auto/order.hpp"

namespace {

using quorlex::auto_::Box;
using quorlex::auto_::order_page;
using quorlex::auto_::Role;

std::vector<std::size_t> read(const std::vector<Box>& boxes, const std::vector<Role>& roles, double height) {
    return order_page(boxes, roles, 0, height);
}

// A newspaper page: masthead, two page headers, an article under a heading
// across four columns, two articles under headings below it, and on the
// right a picture, its caption and two short articles; a footer. The page
// headers are read together, each heading right before its text.
TEST(AutoRoles, NewspaperReadHeadingByHeading) {
    const std::vector<Box> boxes = {
        {40, 30, 1196, 110},   {40, 116, 600, 132},   {900, 116, 1196, 132}, {40, 150, 808, 210},
        {40, 220, 226, 700},   {234, 220, 420, 700},  {428, 220, 614, 700},  {622, 220, 808, 700},
        {816, 150, 1196, 420}, {816, 426, 1196, 470}, {816, 480, 1002, 500}, {816, 506, 1002, 990},
        {1010, 480, 1196, 500}, {1010, 506, 1196, 990}, {40, 720, 420, 760}, {40, 768, 226, 990},
        {234, 768, 420, 990},  {428, 720, 808, 760},  {428, 768, 614, 990},  {622, 768, 808, 990},
        {40, 1010, 1196, 1060}, {598, 1070, 638, 1084}};
    const std::vector<Role> roles = {
        Role::title,     Role::page_header, Role::page_header, Role::heading,   Role::paragraph, Role::paragraph,
        Role::paragraph, Role::paragraph,   Role::picture,     Role::caption,   Role::heading,   Role::paragraph,
        Role::heading,   Role::paragraph,   Role::heading,     Role::paragraph, Role::paragraph, Role::heading,
        Role::paragraph, Role::paragraph,   Role::paragraph,   Role::page_footer};
    const std::vector<std::size_t> want = {0, 1, 2, 3, 4, 5, 6, 7, 14, 15, 16, 17, 18, 19, 8, 9, 10, 11, 12, 13, 20, 21};
    EXPECT_EQ(read(boxes, roles, 1100), want);
    // from geometry alone the section heading under the article is read
    // before the article's right-hand columns
    EXPECT_NE(order_page(boxes, 0, 1100), want);
}

// A separator between two columns and one under the title: read after
// every other box, in the order geometry gives them.
TEST(AutoRoles, SeparatorsAfterAllOthers) {
    const std::vector<Box> boxes = {
        {72, 40, 540, 80}, {72, 85, 540, 87}, {72, 100, 296, 700}, {304, 100, 306, 700}, {316, 100, 540, 700}};
    const std::vector<Role> roles = {Role::title, Role::separator, Role::paragraph, Role::separator, Role::paragraph};
    EXPECT_EQ(read(boxes, roles, 800), (std::vector<std::size_t>{0, 2, 4, 1, 3}));
}

// Pages whose boxes are all paragraphs, or whose roles are missing or of
// another length, read exactly as from geometry alone.
TEST(AutoRoles, ParagraphsOnlyReadAsGeometry) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> x(0, 600), y(0, 800), w(5, 300), h(5, 120);
    for (int page = 0; page < 200; ++page) {
        std::vector<Box> boxes;
        for (int i = 0; i < page % 40; ++i) {
            const double x1 = x(rng), y1 = y(rng);
            boxes.push_back({x1, y1, x1 + w(rng), y1 + h(rng)});
        }
        const std::vector<std::size_t> plain = order_page(boxes, 0, 800);
        EXPECT_EQ(read(boxes, std::vector<Role>(boxes.size(), Role::paragraph), 800), plain) << page;
        EXPECT_EQ(read(boxes, std::vector<Role>(boxes.size() + 1, Role::heading), 800), plain) << page;
    }
}

}  // namespace
