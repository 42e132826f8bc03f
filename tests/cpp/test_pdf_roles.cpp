// The PDF reader's search for running heads and feet, page numbers and
// footnotes on small hand-made pages of lines (the Python reference holds
// it to the same roles on many more pages): which boxes get which role, and
// which lines' texts the search asks about.
#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <vector>

#include "pdf_text/roles.hpp"

namespace {

using quorlex::pdf_text::Box;
using quorlex::pdf_text::page_roles;
using quorlex::pdf_text::Role;
using quorlex::pdf_text::RoleBox;
using quorlex::pdf_text::RoleZones;

constexpr double kHeight = 792.0;
constexpr RoleZones kZones{0.12, 0.04};

// A page of boxes, and the lines whose text is a page number or starts with a footnote mark.
struct Page {
    std::vector<RoleBox> boxes;
    std::set<std::size_t> numbers;
    std::set<std::size_t> marks;

    // A line from `y1` to `y2`, `length` characters long, across x1..x2.
    std::size_t line(double y1, double y2, double x1 = 72, double x2 = 540, std::size_t length = 40) {
        boxes.push_back({Box{x1, y1, x2, y2}, true, length});
        return boxes.size() - 1;
    }
    // Thirty body lines of 10 points, 14 apart, from y = 100.
    Page& body() {
        for (int k = 0; k < 30; ++k) line(100 + 14 * k, 110 + 14 * k);
        return *this;
    }
    std::vector<Role> roles(bool rtl = false) {
        asked.clear();
        const auto number = [&](std::size_t k) { asked.insert(k); return numbers.contains(k); };
        const auto marked = [&](std::size_t k) { asked.insert(k); return marks.contains(k); };
        return page_roles(boxes, kHeight, rtl, kZones, number, marked);
    }
    std::set<std::size_t> asked;
};

TEST(PdfRoles, EmptyPagesAndPagesOfOneLineHaveNoRoles) {
    Page empty;
    EXPECT_TRUE(empty.roles().empty());
    Page one;
    one.line(40, 50);
    EXPECT_EQ(one.roles(), std::vector<Role>{Role::kNone});
    EXPECT_TRUE(one.asked.empty());
}

TEST(PdfRoles, RunningHeadPageNumberAndFootnotes) {
    Page page;
    page.body();
    const std::size_t head = page.line(40, 50, 72, 200);
    const std::size_t number = page.line(40, 50, 500, 512, 2);
    page.numbers.insert(number);
    const std::size_t note = page.line(680, 688, 72, 300);
    const std::size_t more = page.line(690, 698, 72, 300);
    page.marks.insert(note);
    const std::vector<Role> roles = page.roles();
    EXPECT_EQ(roles[head], Role::kHeader);
    EXPECT_EQ(roles[number], Role::kPageNumber);
    EXPECT_EQ(roles[note], Role::kFootnote);
    EXPECT_EQ(roles[more], Role::kFootnote);
    for (std::size_t k = 0; k < 30; ++k) EXPECT_EQ(roles[k], Role::kNone) << k;
    // only lines at the foot of the page are asked whether they start with a mark
    for (const std::size_t k : page.asked) EXPECT_TRUE(k == head || k == number || k >= note) << k;
}

TEST(PdfRoles, NoRolesWhereTheRulesSayNone) {
    // a title set large at the top; a foot of two rows (a paragraph's last lines); small
    // print at the foot without a mark
    Page page;
    page.body();
    const std::size_t title = page.line(40, 60);
    const std::size_t last = page.line(740, 750);
    const std::size_t after = page.line(754, 764);
    Page small;
    small.body();
    const std::size_t print = small.line(680, 688, 72, 300);
    EXPECT_EQ(page.roles()[title], Role::kNone);
    EXPECT_EQ(page.roles()[last], Role::kNone);
    EXPECT_EQ(page.roles()[after], Role::kNone);
    EXPECT_EQ(small.roles()[print], Role::kNone);
}

TEST(PdfRoles, PicturesBoundTheStripsButGetNoRole) {
    // a running head and a page number with only a picture between them
    Page page;
    const std::size_t head = page.line(40, 50);
    page.boxes.push_back({Box{72, 100, 540, 700}, false, 0});
    const std::size_t number = page.line(750, 760, 300, 312, 2);
    page.numbers.insert(number);
    EXPECT_EQ(page.roles(), (std::vector<Role>{Role::kHeader, Role::kNone, Role::kPageNumber}));
    EXPECT_EQ(head, 0U);
}

}  // namespace
