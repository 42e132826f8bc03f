// The PDF reader's line builder on small hand-made pages: characters cut
// into runs and joined into lines, gutters, justified lines, vertical
// columns, right-to-left text, the displayed page, and the empty page.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "pdf_text/chars.hpp"
#include "pdf_text/page_text.hpp"

namespace {

using quorlex::pdf_text::Box;
using quorlex::pdf_text::Char;
using quorlex::pdf_text::Direction;
using quorlex::pdf_text::Facts;
using quorlex::pdf_text::PageText;
using quorlex::pdf_text::RawChar;
using quorlex::pdf_text::View;
namespace fact = quorlex::pdf_text;

// Facts of the few code points the pages use.
std::uint8_t facts_of(char32_t c) {
    if (c == U' ') return fact::kSpace;
    if (c >= U'0' && c <= U'9') return fact::kNumber;
    if (c >= 0x05D0 && c <= 0x05EA) return fact::kRightToLeft;  // Hebrew letters
    if (c == U'.') return 0;                                      // punctuation: neutral
    if (c < 0x20) return fact::kDropped;
    return fact::kLeftToRight;
}

// A page drawn as characters: each added piece of text goes on from `x`
// along a baseline whose box spans `y` to `y + 10`, `advance` per character.
class Page {
public:
    // `text` left to right from x, each character `advance` wide.
    Page& line(double x, double y, const std::u32string& text, double advance = 6) {
        for (char32_t c : text) {
            add(x, y, x + advance, y + 10, c);
            x += advance;
        }
        return *this;
    }
    // `text` drawn from its right end leftward, as a right-to-left file draws it.
    Page& backward(double right, double y, const std::u32string& text, double advance = 6) {
        for (char32_t c : text) {
            add(right - advance, y, right, y + 10, c);
            right -= advance;
        }
        return *this;
    }
    // `text` stacked down from y, each character 10 wide and `step` apart.
    Page& column(double x, double y, const std::u32string& text, double step = 11) {
        for (char32_t c : text) {
            add(x, y, x + 10, y + 10, c);
            y += step;
        }
        return *this;
    }
    Page& add(double x1, double y1, double x2, double y2, char32_t c) {
        chars_.push_back({x1, y1, x2, y2, c, facts_of(c), static_cast<std::uint32_t>(chars_.size()), broken_});
        broken_ = false;
        return *this;
    }
    // A character drawn at a slant (a watermark's letter), box as given.
    Page& slanted(double x1, double y1, double x2, double y2, char32_t c) {
        add(x1, y1, x2, y2, c);
        chars_.back().slanted = true;
        return *this;
    }
    PageText read() const { return quorlex::pdf_text::page_text(chars_); }

    // A space that PDFium makes up before the next character (a word break).
    Page& word_break() {
        broken_ = true;
        return *this;
    }

private:
    std::vector<Char> chars_;
    bool broken_ = false;
};

std::vector<std::u32string> texts(const PageText& page) {
    std::vector<std::u32string> out;
    for (const auto& line : page.lines) out.push_back(line.text);
    return out;
}

using Texts = std::vector<std::u32string>;

TEST(PdfLines, TheEmptyPageHasNoLinesAndNoDirection) {
    const PageText page = Page().read();
    EXPECT_TRUE(page.lines.empty());
    EXPECT_FALSE(page.direction.has_value());
    // spaces alone are characters, but make no line
    const PageText spaces = Page().line(0, 0, U"   ").read();
    EXPECT_TRUE(spaces.lines.empty());
    EXPECT_EQ(spaces.direction, Direction::kLeftToRight);
}

TEST(PdfLines, ALineHasTheBoxOfItsCharactersAndSpacesFromTheFileOrFromGaps) {
    // "ab cd": a space of the file; "ef" 1 point after (no word gap: 0.15 of 10
    // is 1.5), "gh" 2 points after (a word gap)
    const PageText page = Page().line(10, 20, U"ab cd").line(41, 20, U"ef").line(55, 20, U"gh").read();
    ASSERT_EQ(texts(page), (Texts{U"ab cdef gh"}));
    const Box& b = page.lines[0].box;
    EXPECT_EQ((std::vector<double>{b.x1, b.y1, b.x2, b.y2}), (std::vector<double>{10, 20, 67, 30}));
}

struct GapCase {
    const char* name;
    int lines;       // lines drawn, 12 apart, each "left" then "right" a gap apart
    double gap;      // in points; the lines are 10 high
    bool split;      // whether each line comes out as two
};

class PdfGaps : public ::testing::TestWithParam<GapCase> {};

TEST_P(PdfGaps, AGutterEndsALineAndAJustifiedSpaceDoesNot) {
    const GapCase& c = GetParam();
    Page page;
    for (int k = 0; k < c.lines; ++k) page.line(10, 12.0 * k, U"left").line(34 + c.gap, 12.0 * k, U"right");
    Texts expected;
    for (int k = 0; k < c.lines; ++k) {
        if (c.split) {
            expected.insert(expected.end(), {U"left", U"right"});
        } else {
            expected.push_back(U"left right");
        }
    }
    EXPECT_EQ(texts(page.read()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PdfGaps,
    // Every character of these pages is 6 wide, as in a monospaced font: a gutter is set half
    // a glyph off the grid of the glyphs, where a column of another text would stand; a
    // piece on the grid is a line of the font aligned by spaces, which stays one.
    ::testing::Values(GapCase{"word_space", 3, 3.0, false},          // within a run
                      GapCase{"stretched_space", 3, 6.5, false},     // narrower than a gutter (7)
                      GapCase{"gutter_down_three_lines", 3, 15.0, true},
                      GapCase{"gutter_down_five_lines", 5, 33.0, true},
                      GapCase{"on_the_glyph_grid_down_five_lines", 5, 30.0, false},
                      GapCase{"two_row_table", 2, 12.0, false},      // a blank through two lines only
                      GapCase{"lone_line", 1, 30.0, false},
                      GapCase{"wider_than_justified", 1, 41.0, true}),  // over 4 heights
    [](const ::testing::TestParamInfo<GapCase>& info) { return std::string(info.param.name); });

TEST(PdfLines, JustifiedSpacesThatFallElsewhereOnEachLineAreJoined) {
    // wide spaces at different places on each line of a narrow column
    Page page;
    page.line(10, 0, U"aaaa").line(46, 0, U"bbbbbbbbbbbb");
    page.line(10, 12, U"cccccccccc").line(82, 12, U"dddddd");
    page.line(10, 24, U"eeeeeee").line(64, 24, U"fffffffff");
    EXPECT_EQ(texts(page.read()), (Texts{U"aaaa bbbbbbbbbbbb", U"cccccccccc dddddd", U"eeeeeee fffffffff"}));
}

TEST(PdfLines, WideSpacesAlikeAlongALineJoinEvenWhereTheyLineUpDownTheColumn) {
    // three justified lines whose spaces, all 9 wide (wider than a gutter's 7),
    // line up in a river: each space is as wide as the line's other spaces
    Page river;
    for (int k = 0; k < 3; ++k) river.line(10, 12.0 * k, U"aaa").line(37, 12.0 * k, U"bbb").line(64, 12.0 * k, U"cc");
    EXPECT_EQ(texts(river.read()), (Texts{U"aaa bbb cc", U"aaa bbb cc", U"aaa bbb cc"}));
    // one of the spaces a little wider than the others (by over 3% of the height)
    // is no longer like them: the river of three lines is a gutter again
    Page unlike;
    for (int k = 0; k < 3; ++k) unlike.line(10, 12.0 * k, U"aaa").line(37, 12.0 * k, U"bbb").line(64.5, 12.0 * k, U"cc");
    EXPECT_EQ(texts(unlike.read()).size(), 9U);
}

TEST(PdfLines, AGapStandingOutFromTheWordSpacesPartsTableCells) {
    // two rows of two cells, each cell two words 6 apart; the cells 20 apart
    // (over 2.5 times the word space), a blank through two lines only
    Page table;
    for (int k = 0; k < 2; ++k) table.line(10, 12.0 * k, U"ab").line(28, 12.0 * k, U"cd").line(60, 12.0 * k, U"ef").line(78, 12.0 * k, U"gh");
    EXPECT_EQ(texts(table.read()), (Texts{U"ab cd", U"ef gh", U"ab cd", U"ef gh"}));
    // 14 apart (within 2.5 times) it may be a justified space: one line each
    Page near;
    for (int k = 0; k < 2; ++k) near.line(10, 12.0 * k, U"ab").line(28, 12.0 * k, U"cd").line(54, 12.0 * k, U"ef").line(72, 12.0 * k, U"gh");
    EXPECT_EQ(texts(near.read()), (Texts{U"ab cd ef gh", U"ab cd ef gh"}));
}

TEST(PdfLines, APieceJoinsOnlyThePieceToItsLeftThatEndsNearest) {
    // "bb" overlaps "aaaaa" (on one baseline, yet a line of its own); both end
    // within a justified space of "ccc", and each would join it. "ccc" is read once.
    EXPECT_EQ(texts(Page().line(10, 0, U"aaaaa").line(16, 3, U"bb").line(60, 1, U"ccc").read()),
              (Texts{U"aaaaa ccc", U"bb"}));
    EXPECT_EQ(texts(Page().line(10, 3, U"aaaaa").line(16, 0, U"bb").line(60, 1, U"ccc").read()),
              (Texts{U"aaaaa ccc", U"bb"}));
    // of two that end alike, the upper one
    EXPECT_EQ(texts(Page().line(10, 0, U"aaaaa").line(28, 3, U"bb").line(60, 1, U"ccc").read()),
              (Texts{U"aaaaa ccc", U"bb"}));
    EXPECT_EQ(texts(Page().line(10, 3, U"aaaaa").line(28, 0, U"bb").line(60, 1, U"ccc").read()),
              (Texts{U"aaaaa", U"bb ccc"}));
}

TEST(PdfLines, ADotLeaderJoinsThePieceItLeadsTo) {
    // contents: titles with dot leaders, page numbers flush right 50 past them (over four
    // heights), the gaps lining up down the page as a table's would
    Page contents;
    for (int k = 0; k < 3; ++k) contents.line(10, 12.0 * k, U"ab . . . .").line(120, 12.0 * k, U"12");
    EXPECT_EQ(texts(contents.read()), (Texts{U"ab . . . . 12", U"ab . . . . 12", U"ab . . . . 12"}));
    // right to left, the leader starts the title's piece and leads to the number on its left
    Page hebrew;
    for (int k = 0; k < 3; ++k) hebrew.backward(200, 12.0 * k, U"אבגד הוזח . . . .").line(60, 12.0 * k, U"12");
    const PageText read = hebrew.read();
    EXPECT_EQ(read.direction, Direction::kRightToLeft);
    EXPECT_EQ(texts(read), (Texts(3, U"אבגד הוזח . . . . 12")));
    // three dots are an ellipsis: beside a column of numbers, two columns still
    Page ellipsis;
    for (int k = 0; k < 3; ++k) ellipsis.line(10, 12.0 * k, U"ab ...").line(120, 12.0 * k, U"12");
    EXPECT_EQ(texts(ellipsis.read()).size(), 6U);
    // a leader running to the edge of an index's column leads to no entry of the next one
    Page index;
    for (int k = 0; k < 3; ++k) index.line(10, 12.0 * k, U"ab . . . .").line(90, 12.0 * k, U"cd 12");
    EXPECT_EQ(texts(index.read()).size(), 6U);
}

TEST(PdfLines, PiecesDrawnApartMakeOneLineInTheOrderOfTheFile) {
    // the right half drawn first, then the second column, then the left half
    const PageText page = Page().line(40, 0, U"half").line(200, 0, U"other").line(10, 1, U"left").read();
    EXPECT_EQ(texts(page), (Texts{U"left half", U"other"}));
}

TEST(PdfLines, TheLettersOfALigatureShareItsBoxAndStayInTheirLine) {
    // "fi" drawn as one glyph: the text layer gives f and i, each with the
    // glyph's box, the i starting 6 points left of where the f ends
    Page page;
    page.line(10, 20, U"the ").add(34, 20, 40, 30, U'f').add(34, 20, 40, 30, U'i').line(40, 20, U"rst");
    EXPECT_EQ(texts(page.read()), (Texts{U"the first"}));
    // read right to left, its letters keep the order PDFium gives them (as lam-alef does)
    Page rtl;
    rtl.backward(100, 20, U"\u05D0\u05D1").add(82, 20, 88, 30, U'\u05D2').add(82, 20, 88, 30, U'\u05D3');
    EXPECT_EQ(texts(rtl.read()), (Texts{U"\u05D0\u05D1\u05D2\u05D3"}));
}

TEST(PdfLines, RightToLeftTextIsReadInLogicalOrderWithItsWordSpaces) {
    // in a left-to-right line, a Hebrew stretch with a number in it (drawn in visual order)
    EXPECT_EQ(texts(Page().line(0, 0, U"ab \u05D3\u05D2 12 \u05D1\u05D0 cd").read()),
              (Texts{U"ab \u05D0\u05D1 12 \u05D2\u05D3 cd"}));
    // between two right-to-left letters a gap counts as a part of the line's height: a
    // small box holding only a glyph's ink, 1 point from its neighbour, stays in its word
    // (1 > 0.15 of its 3 points, < 0.15 of the line's 10); touching letters with a word
    // break between them are two words; 2 points apart is a space
    Page apart;
    apart.backward(100, 20, U"\u05D0").add(91, 24, 93, 27, U'\u05D1').word_break().backward(91, 20, U"\u05D2");
    apart.backward(83, 20, U"\u05D3");
    EXPECT_EQ(texts(apart.read()), (Texts{U"\u05D0\u05D1 \u05D2 \u05D3"}));
    // a presentation form gives its letters: lam-alef (U+FEFB) is lam then alef
    EXPECT_EQ(texts(Page().line(0, 0, U"x\uFEFB").read()), (Texts{U"x\u0644\u0627"}));
}

TEST(PdfLines, AWordBreakOfPdfiumIsASpace) {
    // Hebrew drawn from its right end, then a Latin word set right against
    // it on its left: PDFium's made-up word break between them in the file
    // is the only sign of the space
    Page broken;
    broken.backward(100, 20, U"\u05D0\u05D1").word_break().line(82, 20, U"Q");
    EXPECT_EQ(texts(broken.read()), (Texts{U"\u05D0\u05D1 Q"}));
    Page whole;
    whole.backward(100, 20, U"\u05D0\u05D1").line(82, 20, U"Q");
    EXPECT_EQ(texts(whole.read()), (Texts{U"\u05D0\u05D1Q"}));
    // between two letters next to each other in the file: a space whatever the
    // gap (an f whose box reaches over the space after it)
    Page latin;
    latin.line(10, 20, U"of").word_break().line(22, 20, U"the");
    EXPECT_EQ(texts(latin.read()), (Texts{U"of the"}));
    // between letters far apart in the file (a word finished later), the geometry decides
    Page later;
    later.line(10, 20, U"ab").line(40, 20, U"x").word_break().line(22, 20, U"cd");
    EXPECT_EQ(texts(later.read()), (Texts{U"abcd x"}));
}

TEST(PdfLines, CharactersOnDifferentBaselinesAreDifferentLines) {
    // overlapping by 4 of 10: not one baseline; by 6 of 10: one
    EXPECT_EQ(texts(Page().line(10, 0, U"ab").line(22, 6, U"cd").read()), (Texts{U"ab", U"cd"}));
    EXPECT_EQ(texts(Page().line(10, 0, U"ab").line(22, 4, U"cd").read()), (Texts{U"abcd"}));
}

TEST(PdfLines, AVerticalColumnIsALineReadTopToBottom) {
    const PageText page = Page().column(300, 10, U"abc").column(300, 60, U"de", 11).column(280, 10, U"fg").read();
    // a gap of 17 - 10 = 7 points down the column is within the gutter (0.7 of the width)
    EXPECT_EQ(texts(page), (Texts{U"abc", U"de", U"fg"}));
    EXPECT_EQ(page.direction, Direction::kTopToBottom);
    const Box& b = page.lines[0].box;
    EXPECT_EQ((std::vector<double>{b.x1, b.y1, b.x2, b.y2}), (std::vector<double>{300, 10, 310, 42}));
    // characters further apart down a column get a space
    EXPECT_EQ(texts(Page().column(0, 0, U"ab", 13).read()), (Texts{U"a b"}));
}

TEST(PdfLines, ARightToLeftLineIsReadFromItsRightEndWithNumbersInTheirOrder) {
    // "אב 12 גד" drawn from the right: the reader reads אב, then 12, then גד
    const PageText page = Page().backward(100, 0, U"אב 21 גד").read();
    ASSERT_EQ(texts(page), (Texts{U"אב 12 גד"}));
    EXPECT_EQ(page.direction, Direction::kRightToLeft);
    // the same characters drawn left to right read the same
    EXPECT_EQ(texts(Page().line(52, 0, U"דג 12 בא").read()), (Texts{U"אב 12 גד"}));
    // a line mostly left to right keeps display order
    EXPECT_EQ(texts(Page().line(0, 0, U"abc א").read()), (Texts{U"abc א"}));
}

TEST(PdfLines, TheDisplayedPageTurnsAndClipsBoxes) {
    const View upright{0, 0, 200, 100, 0};
    const View turned{0, 0, 200, 100, 90};
    // a box 10 from the left, 20 to 30 up from the bottom of a 200 x 100 page
    const auto corners = [](const Box& b) { return std::vector<double>{b.x1, b.y1, b.x2, b.y2}; };
    EXPECT_EQ(corners(upright.box(10, 20, 15, 30)), (std::vector<double>{10, 70, 15, 80}));
    EXPECT_EQ(corners(turned.box(10, 20, 15, 30)), (std::vector<double>{20, 10, 30, 15}));
    EXPECT_EQ(turned.width(), 100);
    EXPECT_EQ(corners(*upright.clip({-5, 90, 5, 110})), (std::vector<double>{0, 90, 5, 100}));
    EXPECT_FALSE(upright.clip({-5, 10, 0, 20}).has_value());
    // a character is cut to the page when its middle is on it, and kept whole beyond it otherwise
    EXPECT_EQ(corners(*upright.keep({-5, 90, 7, 110})), (std::vector<double>{0, 90, 7, 100}));
    EXPECT_EQ(corners(*upright.keep({-5, 10, 0, 20})), (std::vector<double>{-5, 10, 0, 20}));
    EXPECT_EQ(corners(*turned.keep({10, 120, 20, 130})), (std::vector<double>{10, 120, 20, 130}));
    EXPECT_FALSE(upright.keep({-5, 10, -8, 20}).has_value());
    EXPECT_FALSE(upright.keep({10, 20000, 20, 20010}).has_value());  // further off than any page is large
}

TEST(PdfLines, PageCharsDropWhatShowsNothingAndNumberTheRest) {
    const std::vector<std::uint8_t> table = [] {
        std::vector<std::uint8_t> t(0x10000);
        for (char32_t c = 0; c < 0x10000; ++c) t[c] = facts_of(c);
        t[0x09] = fact::kSpace | fact::kDropped;  // a tab: white space and a control
        return t;
    }();
    Facts facts{table, {{0x1D400, fact::kLeftToRight}}};
    const View view{0, 0, 100, 100, 0};
    const std::vector<RawChar> raw = {
        {'a', false, true, 0, 90, 5, 80},       // kept: seq 0
        {' ', true, true, 5, 90, 6, 80},        // made up by PDFium
        {0x09, false, true, 6, 90, 8, 80},      // white space: a space, seq 1
        {0x02, false, true, 8, 90, 12, 80},     // an end-of-line hyphen: "-", seq 2
        {0x07, false, true, 12, 90, 14, 80},    // a control
        {'b', false, false, 0, 0, 0, 0},        // no box
        {'c', false, true, 200, 90, 210, 80},   // off the page, kept there: seq 3
        {0x1D400, false, true, 14, 90, 20, 80}, // asked for: seq 4
        {0x1D401, false, true, 20, 90, 26, 80}, // not asked for: counts as unassigned
        {0x110000, false, true, 26, 90, 30, 80},
    };
    const std::vector<Char> chars = quorlex::pdf_text::page_chars(raw, facts, view);
    std::u32string codes;
    for (std::size_t k = 0; k < chars.size(); ++k) {
        codes.push_back(chars[k].code);
        EXPECT_EQ(chars[k].seq, k);
    }
    EXPECT_EQ(codes, U"a -c\U0001D400");
    EXPECT_EQ(chars[3].x1, 200);
    EXPECT_EQ(chars[1].facts, fact::kSpace);
    EXPECT_EQ(chars[0].y1, 10);
}

// Facts for the characters page_chars tests use.
const std::vector<std::uint8_t>& table() {
    static const std::vector<std::uint8_t> t = [] {
        std::vector<std::uint8_t> out(0x10000);
        for (char32_t c = 0; c < 0x10000; ++c) out[c] = facts_of(c);
        out[0xD835] = out[0xDC34] = fact::kDropped;  // surrogates
        return out;
    }();
    return t;
}

TEST(PdfLines, ACharacterCutToThePageBesideOneBeyondTheSameEdgeKeepsItsWholeBox) {
    Facts facts{table(), {}};
    const View view{0, 0, 100, 100, 0};
    // page space, y upward: a word across the right edge at x = 100, one across the top on its own,
    // and one whose last letter only reaches past the right edge
    const std::vector<RawChar> raw = {
        {'m', false, true, 90, 60, 96, 50},    // on the page
        {'m', false, true, 96, 60, 102, 50},   // its middle on the page: whole again, beside the next
        {'m', false, true, 102, 60, 108, 50},  // beyond the edge
        {'p', false, true, 10, 110, 16, 98},   // beyond the top
        {'A', false, true, 16, 101, 22, 95},   // cut at the top: beside 'p' in the file, not on its line
        {'m', false, true, 92, 30, 98, 20},
        {'m', false, true, 98, 30, 101, 20},   // only reaches past: cut
    };
    const std::vector<Char> chars = quorlex::pdf_text::page_chars(raw, facts, view);
    ASSERT_EQ(chars.size(), 7u);
    EXPECT_EQ((std::vector<double>{chars[1].x1, chars[1].x2}), (std::vector<double>{96, 102}));
    EXPECT_EQ(chars[2].x2, 108);
    EXPECT_EQ(chars[3].y1, -10);
    EXPECT_EQ(chars[4].y1, 0);
    EXPECT_EQ(chars[6].x2, 100);
}

TEST(PdfLines, ASpaceTheNextLetterStartsOverIsNoWordBreak) {
    Facts facts{table(), {}};
    const View view{0, 0, 200, 100, 0};
    // page space, y upward; each space 4 wide, the letter after it starting ...
    const std::vector<RawChar> raw = {
        {'v', false, true, 10, 60, 15, 50}, {' ', false, true, 15, 60, 19, 50},
        {'e', false, true, 15.5f, 60, 20, 50},  // ... over its start: drawn over, left out
        {'n', false, true, 30, 60, 35, 50}, {' ', false, true, 35, 60, 39, 50},
        {'(', false, true, 37, 60, 39, 50},  // ... inside it, ending where it ends: the space shows
        {'a', false, true, 50, 60, 55, 50}, {' ', false, true, 55, 60, 59, 50},
        {0x05D0, false, true, 55, 60, 59, 50},  // ... over its start, right to left: left as it is
    };
    const std::vector<Char> chars = quorlex::pdf_text::page_chars(raw, facts, view);
    std::u32string codes;
    for (const Char& c : chars) codes.push_back(c.code);
    EXPECT_EQ(codes, U"ven (a \u05D0");
}

TEST(PdfLines, SurrogatePairsAreOneCharacterWithTheBoxOfEitherHalf) {
    // U+1D434 comes as D835 DC34; a half alone stays as it is
    const std::vector<RawChar> raw = {
        {0xD835, false, true, 0, 90, 5, 80},  {0xDC34, false, true, 0, 90, 0, 90}, {'a', false, true, 5, 90, 9, 80},
        {0xD835, false, false, 0, 0, 0, 0},   {0xDC34, false, true, 9, 90, 14, 80}, {0xDC34, false, true, 0, 0, 1, 1},
        {0xD835, false, true, 20, 90, 25, 80}, {' ', true, false, 0, 0, 0, 0},      {0xDC34, false, true, 0, 0, 1, 1},
    };
    const std::vector<RawChar> joined = quorlex::pdf_text::code_points(raw);
    std::u32string codes;
    for (const RawChar& c : joined) codes.push_back(static_cast<char32_t>(c.code));
    EXPECT_EQ(codes, (std::u32string{0x1D434, U'a', 0x1D434, 0xDC34, 0xD835, U' ', 0xDC34}));
    EXPECT_EQ((std::vector<float>{joined[0].left, joined[0].right}), (std::vector<float>{0, 5}));
    EXPECT_EQ((std::vector<float>{joined[2].left, joined[2].right}), (std::vector<float>{9, 14}));
    EXPECT_TRUE(joined[2].has_box);
    // on the page: the joined ones are shown, the halves alone are not
    Facts facts{table(), {{0x1D434, fact::kLeftToRight}}};
    const std::vector<Char> chars = quorlex::pdf_text::page_chars(joined, facts, View{0, 0, 100, 100, 0});
    std::u32string shown;
    for (const Char& c : chars) shown.push_back(c.code);
    EXPECT_EQ(shown, (std::u32string{0x1D434, U'a', 0x1D434}));
}

TEST(PdfLines, AGlyphWithoutWidthOrHeightTakesItsSizeFromItsNeighbour) {
    Facts facts{table(), {}};
    const View view{0, 0, 100, 100, 0};
    const auto boxes = [&](const std::vector<RawChar>& raw) {
        std::vector<std::vector<double>> out;
        for (const Char& c : quorlex::pdf_text::page_chars(raw, facts, view)) out.push_back({c.x1, c.y1, c.x2, c.y2});
        return out;
    };
    // RawChar boxes are left, top, right, bottom (page space, y upward); the page is 100 high.
    // Within the letter before it: its box; past it: as long, from its own place.
    EXPECT_EQ(boxes({{'a', false, true, 10, 30, 16, 20}, {'b', false, true, 16, 20, 16, 20},
                     {'c', false, true, 40, 50, 40, 50}}),
              (std::vector<std::vector<double>>{{10, 70, 16, 80}, {10, 70, 16, 80}, {40, 40, 46, 50}}));
    // The first: from the one after it. A box with width but no height says no more than a point.
    EXPECT_EQ(boxes({{'b', false, true, 20, 20, 20, 20}, {'a', false, true, 20, 30, 26, 20},
                     {'c', false, true, 27, 25, 31, 25}}),
              (std::vector<std::vector<double>>{{20, 70, 26, 80}, {20, 70, 26, 80}, {27, 70, 33, 80}}));
    // Nothing on the page gives a size: left out. A space without width is a word break.
    EXPECT_TRUE(boxes({{'b', false, true, 20, 20, 20, 20}}).empty());
    const std::vector<Char> spaced = quorlex::pdf_text::page_chars(
        std::vector<RawChar>{{'a', false, true, 10, 30, 16, 20}, {' ', false, true, 16, 20, 16, 20},
                             {'b', false, true, 18, 30, 24, 20}},
        facts, view);
    ASSERT_EQ(spaced.size(), 2u);
    EXPECT_TRUE(spaced[1].broken);
}

}  // namespace

TEST(PdfLines, InkBoxesOfOneRightToLeftWordStayInItsLine) {
    // Boxes holding only each glyph's ink: a right-to-left letter hanging
    // below the baseline (overlapping its neighbour by 2 of 10) drawn right
    // before the letters it meets continues their word; after a word break,
    // or where the boxes do not meet (a next line starting under the end of
    // the last), it does not
    Page hanging;
    hanging.add(10, 8, 16, 18, U'\u05D9').line(16, 0, U"\u05D0\u05D1");
    EXPECT_EQ(texts(hanging.read()), (Texts{U"\u05D1\u05D0\u05D9"}));
    Page broken;
    broken.add(10, 8, 16, 18, U'\u05D9').word_break().line(16, 0, U"\u05D0\u05D1");
    EXPECT_EQ(texts(broken.read()), (Texts{U"\u05D9", U"\u05D1\u05D0"}));
    EXPECT_EQ(texts(Page().line(10, 0, U"\u05D0\u05D1").add(14, 8, 20, 18, U'\u05D2').read()),
              (Texts{U"\u05D1\u05D0", U"\u05D2"}));
    // a word drawn from its right end, then after a word break the next one
    // from its left end (a producer that draws glyph run by glyph run): the
    // second word starts a run of its own, so no letter of it is left
    // inside the first run's span, on a line of its own
    Page turned;
    turned.backward(100, 0, U"\u05D0\u05D1").word_break().line(80, 0, U"\u05D3\u05D2", 4);
    EXPECT_EQ(texts(turned.read()), (Texts{U"\u05D0\u05D1 \u05D2\u05D3"}));
}

TEST(PdfLines, ARightToLeftWordWithTallBoxesInALeftToRightLineStaysWhole) {
    // Boxes 60 high (a font's whole ascent and descent) overlap by up to 30
    // without leaving a run: a Hebrew word drawn from its right end, each
    // letter ending where the next begins, would pass for one going right,
    // overlaps and all, until a wide letter; the word, between two
    // left-to-right words, stays whole in the one line
    Page page;
    for (const double x : {10.0, 22.0}) page.add(x, 0, x + 12, 60, U'a');
    page.word_break();
    page.add(88, 0, 100, 60, U'\u05D0').add(76, 0, 88, 60, U'\u05D1').add(64, 0, 76, 60, U'\u05D2');
    page.add(40, 0, 66, 60, U'\u05D3');  // a wide last letter, 36 left of where the one before ends
    page.word_break();  // the next word, near enough to follow that last letter along its run
    for (const double x : {104.0, 116.0}) page.add(x, 0, x + 12, 60, U'b');
    EXPECT_EQ(texts(page.read()), (Texts{U"aa \u05D0\u05D1\u05D2\u05D3 bb"}));
    // the same word right after a left-to-right word, with no word break
    // between them in the file: where the writing direction turns, a word
    // drawn the other way starts a run of its own as after a word break
    Page turned;
    for (const double x : {10.0, 22.0}) turned.add(x, 0, x + 12, 60, U'a');
    turned.add(64, 0, 76, 60, U'\u05D0').add(52, 0, 64, 60, U'\u05D1').add(33, 0, 52, 60, U'\u05D2');
    turned.word_break();
    for (const double x : {110.0, 122.0}) turned.add(x, 0, x + 12, 60, U'b');
    EXPECT_EQ(texts(turned.read()), (Texts{U"aa\u05D0\u05D1\u05D2 bb"}));
}

TEST(PdfLines, ALeftToRightPhraseDrawnApartInARightToLeftLineKeepsItsWordBreak) {
    // "24" drawn before "ab" (the phrase "ab 24" run by run from its right
    // end), 1 point apart (no word gap): the file's word break between them
    // is the space; the same two runs in a left-to-right line, far apart in
    // the file, are one word as the geometry says
    Page rtl;
    rtl.backward(100, 0, U"\u05D0\u05D1\u05D2").word_break().line(66, 0, U"24").word_break().line(53, 0, U"ab");
    rtl.word_break().backward(51, 0, U"\u05D3\u05D4\u05D5");
    EXPECT_EQ(texts(rtl.read()), (Texts{U"\u05D0\u05D1\u05D2 ab 24 \u05D3\u05D4\u05D5"}));
    Page ltr;
    ltr.line(66, 0, U"24").word_break().line(53, 0, U"ab");
    EXPECT_EQ(texts(ltr.read()), (Texts{U"ab24"}));
}

TEST(PdfLines, AGlyphDrawnForAControlWidensTheLetterBesideIt) {
    // LibreOffice writes the kashida stretching a justified word as U+000C:
    // left out, its glyph widens the letter before it, so no gap opens in
    // the word; a tab stays a space
    std::vector<std::uint8_t> table(0x10000);
    for (char32_t c = 0; c < 0x10000; ++c) table[c] = facts_of(c);
    table[0x09] = table[0x0C] = fact::kSpace | fact::kDropped;
    const Facts facts{table, {}};
    const View view{0, 0, 100, 100, 0};
    const std::vector<RawChar> kashida = {
        {'a', false, true, 10, 90, 15, 80}, {0x0C, false, true, 15, 90, 19, 80}, {'b', false, true, 19, 90, 24, 80}};
    const std::vector<Char> chars = quorlex::pdf_text::page_chars(kashida, facts, view);
    ASSERT_EQ(chars.size(), 2U);
    EXPECT_EQ(chars[0].x2, 19);
    EXPECT_EQ(texts(quorlex::pdf_text::page_text(chars)), (Texts{U"ab"}));
    const std::vector<RawChar> tab = {
        {'a', false, true, 10, 90, 15, 80}, {0x09, false, true, 15, 90, 19, 80}, {'b', false, true, 19, 90, 24, 80}};
    EXPECT_EQ(texts(quorlex::pdf_text::page_text(quorlex::pdf_text::page_chars(tab, facts, view))), (Texts{U"a b"}));
}

TEST(PdfLines, ABaselineMoreThanThreeDegreesFromAnEdgeIsSlanted) {
    // (a, b) of the glyph's matrix: along an edge of the page either way, a
    // little askew, a watermark's -45 degrees, and no matrix PDFium can tell
    EXPECT_FALSE(quorlex::pdf_text::is_slanted(1, 0));
    EXPECT_FALSE(quorlex::pdf_text::is_slanted(0, -12));
    EXPECT_FALSE(quorlex::pdf_text::is_slanted(-1, 0.05F));  // 2.9 degrees off 180
    EXPECT_TRUE(quorlex::pdf_text::is_slanted(1, 0.06F));    // 3.4 degrees
    EXPECT_TRUE(quorlex::pdf_text::is_slanted(63.4F, -63.4F));
    EXPECT_FALSE(quorlex::pdf_text::is_slanted(std::nanf(""), 1));
    // page_chars takes the slant from the raw character's baseline
    const std::vector<std::uint8_t> table = [] {
        std::vector<std::uint8_t> t(0x10000);
        for (char32_t c = 0; c < 0x10000; ++c) t[c] = facts_of(c);
        return t;
    }();
    RawChar turned{'D', false, true, 10, 90, 60, 40};
    turned.along_x = 0.7F;
    turned.along_y = -0.7F;
    const std::vector<RawChar> raw = {{'a', false, true, 0, 90, 5, 80}, turned};
    const std::vector<Char> chars = quorlex::pdf_text::page_chars(raw, Facts{table, {}}, View{0, 0, 100, 100, 0});
    ASSERT_EQ(chars.size(), 2U);
    EXPECT_FALSE(chars[0].slanted);
    EXPECT_TRUE(chars[1].slanted);
}

TEST(PdfLines, AWatermarkAcrossTheLinesIsALineOfItsOwnInTheFilesOrder) {
    // "DRAFT" drawn first, down and to the right across two lines of text,
    // each letter's box 60 points high: it once joined the lines it crossed
    Page page;
    page.slanted(10, 0, 70, 60, U'D').slanted(40, 30, 100, 90, U'R').slanted(70, 60, 130, 120, U'A');
    page.slanted(100, 90, 160, 150, U'F').slanted(130, 120, 190, 180, U'T');
    page.line(20, 50, U"first line of words").line(20, 100, U"second line of words");
    const PageText read = page.read();
    EXPECT_EQ(texts(read), (Texts{U"DRAFT", U"first line of words", U"second line of words"}));
    const Box& b = read.lines[0].box;
    EXPECT_EQ((std::vector<double>{b.x1, b.y1, b.x2, b.y2}), (std::vector<double>{10, 0, 190, 180}));
    EXPECT_EQ(read.direction, Direction::kLeftToRight);
    // the watermark's line says it is slanted, the upright lines do not
    EXPECT_EQ((std::vector<bool>{read.lines[0].slanted, read.lines[1].slanted, read.lines[2].slanted}),
              (std::vector<bool>{true, false, false}));
    // a slanted word a little taller than its line joins it, where a gap allows; the line stays upright
    Page wave;
    wave.line(10, 0, U"ab").slanted(25, -2, 41, 13, U'c').slanted(35, -4, 47, 11, U'd').line(48, 0, U"ef");
    const PageText waved = wave.read();
    EXPECT_EQ(texts(waved), (Texts{U"ab cdef"}));
    EXPECT_FALSE(waved.lines[0].slanted);
}
