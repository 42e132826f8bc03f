/*
 * Checks how quorlex::fmt::format renders floats, integers, booleans and strings into "{}" and
 * "{:.N}" placeholders, and that it leaves unfillable text as written. Floats are checked in
 * shortest form and in fixed notation, including signed zero, NaN and the infinities, and
 * append_fixed is checked directly at widths past a float's last decimal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "diagnostics/format.hpp"

namespace {

using quorlex::fmt::format;

// One float with its expected text for "{}", "{:.0}", "{:.1}" and "{:.3}".
struct FloatCase {
    float value;
    const char* shortest;
    const char* fixed0;
    const char* fixed1;
    const char* fixed3;
};

constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(Format, FloatsInEveryPlaceholderForm) {
    const FloatCase cases[] = {
        {612.0f, "612", "612", "612.0", "612.000"},
        {0.5f, "0.5", "0", "0.5", "0.500"},  // exact half: nearest even
        {-0.0f, "-0", "-0", "-0.0", "-0.000"},
        {306.2f, "306.2", "306", "306.2", "306.200"},
        {0.9f, "0.9", "1", "0.9", "0.900"},
        {102.5f, "102.5", "102", "102.5", "102.500"},
        {0.907029f, "0.907029", "1", "0.9", "0.907"},
        {2147484160.0f, "2147484200", "2147484160", "2147484160.0", "2147484160.000"},
        {1e-7f, "0.0000001", "0", "0.0", "0.000"},
        {std::nanf(""), "NaN", "NaN", "NaN", "NaN"},
        {kInf, "inf", "inf", "inf", "inf"},
        {-kInf, "-inf", "-inf", "-inf", "-inf"},
    };
    for (const auto& c : cases) {
        // Each failure is tagged with the case's shortest text.
        SCOPED_TRACE(c.shortest);
        EXPECT_EQ(format("{}", c.value), c.shortest);
        EXPECT_EQ(format("{:.0}", c.value), c.fixed0);
        EXPECT_EQ(format("{:.1}", c.value), c.fixed1);
        EXPECT_EQ(format("{:.3}", c.value), c.fixed3);
    }
}

TEST(Format, IntegersFlagsAndTextInOrder) {
    EXPECT_EQ(format("[sort] {} elements (beta={}, density_threshold={})", std::uint64_t{5}, 2.0f, 0.9f),
              "[sort] 5 elements (beta=2, density_threshold=0.9)");
    EXPECT_EQ(format("flag={} id={}", true, std::uint64_t{18446744073709551615ull}),
              "flag=true id=18446744073709551615");
    EXPECT_EQ(format("{} ({})", std::uint64_t{3}, std::string_view("Vision")), "3 (Vision)");
    EXPECT_EQ(format("{}", std::int32_t{-7}), "-7");
}

TEST(Format, TextWithoutPlaceholdersAndSurplusOrMissingArguments) {
    EXPECT_EQ(format("100% done"), "100% done");
    // A placeholder with no argument left stays as literal text.
    EXPECT_EQ(format("a {} b {}", std::uint64_t{1}), "a 1 b {}");
    // "{x}" is not a placeholder form, so it is kept even though an argument is supplied.
    EXPECT_EQ(format("{x}", std::uint64_t{1}), "{x}");
}

// Fixed notation has every decimal a float can have (149) and pads beyond;
// a template may ask for at most those 149.
TEST(Format, FixedNotationAtAndPastTheLastDecimalOfAFloat) {
    const float largest = std::numeric_limits<float>::max();
    const float smallest = std::numeric_limits<float>::denorm_min();
    std::string text;
    quorlex::fmt::append_fixed(text, largest, 200);
    EXPECT_EQ(text, "340282346638528859811704183484516925440." + std::string(200, '0'));
    text.clear();
    quorlex::fmt::append_fixed(text, smallest, 151);
    EXPECT_EQ(text.size(), 2u + 151u);
    EXPECT_EQ(text.substr(text.size() - 10), "5820312500");  // 2^-149 ends in ...58203125 at decimal 149
    // 39 integer digits, the point and 149 decimals.
    EXPECT_EQ(format("{:.149}", largest).size(), 39u + 1u + 149u);
    // Any precision above 149 leaves the placeholder unfilled, up to the largest int.
    EXPECT_EQ(format("{:.150}|{:.2147483647}", largest, largest), "{:.150}|{:.2147483647}");
}

}  // namespace
