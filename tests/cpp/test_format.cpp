#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "diagnostics/format.hpp"

namespace {

using quorlex::fmt::format;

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
    EXPECT_EQ(format("a {} b {}", std::uint64_t{1}), "a 1 b {}");
    EXPECT_EQ(format("{x}", std::uint64_t{1}), "{x}");
}

}  // namespace
