// libFuzzer harness of the message formatter: any template (well-formed and
// broken placeholders, any precision) with any list of arguments, and the
// float writers checked by reading their text back.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "diagnostics/format.hpp"
#include "fuzz_input.hpp"

namespace {

namespace fmt = quorlex::fmt;
using quorlex::fuzzing::pick_float;
using quorlex::fuzzing::require;

// A template made of literal text and placeholders, well-formed or not.
std::string pick_template(FuzzedDataProvider& in) {
    std::string tmpl;
    const int pieces = in.ConsumeIntegralInRange<int>(0, 12);
    for (int i = 0; i < pieces; ++i) {
        switch (in.ConsumeIntegralInRange<int>(0, 6)) {
            case 0: tmpl += "{}"; break;
            case 1: tmpl += "{:." + std::to_string(in.ConsumeIntegralInRange<int>(0, 9)) + "}"; break;
            case 2: tmpl += "{:." + std::to_string(in.ConsumeIntegral<int>()) + "}"; break;
            case 3: tmpl += in.PickValueInArray({"{", "}", "{:", "{:.", "{:.}", "{x}", "{{}}", "{:.3", "%s", "%"}); break;
            default: tmpl += in.ConsumeRandomLengthString(16); break;
        }
    }
    return tmpl;
}

// Reads a written float back; it must name the same value, in plain
// positional notation.
void check_shortest(float v) {
    std::string text;
    fmt::append_shortest(text, v);
    if (std::isnan(v)) {
        require(text == "NaN", "NaN is written as NaN");
        return;
    }
    if (std::isinf(v)) {
        require(text == (v < 0 ? "-inf" : "inf"), "infinities are written as inf and -inf");
        return;
    }
    require(text.find_first_of("eE") == std::string::npos, "no exponent in the shortest form");
    char* end = nullptr;
    const float back = std::strtof(text.c_str(), &end);
    require(end == text.c_str() + text.size(), "the shortest form reads back whole");
    require(back == v && std::signbit(back) == std::signbit(v), "the shortest form reads back as the same float");
}

// Fixed notation with `precision` decimals is within half a unit of the last
// digit of the exact value.
void check_fixed(float v, int precision) {
    std::string text;
    fmt::append_fixed(text, v, precision);
    if (!std::isfinite(v)) {
        require(text == (std::isnan(v) ? "NaN" : v < 0 ? "-inf" : "inf"), "non-finite values in fixed notation");
        return;
    }
    char* end = nullptr;
    const double back = std::strtod(text.c_str(), &end);
    require(!text.empty() && end == text.c_str() + text.size(), "fixed notation reads back whole");
    const std::size_t point = text.find('.');
    const std::size_t decimals = point == std::string::npos ? 0 : text.size() - point - 1;
    require(decimals == static_cast<std::size_t>(precision), "fixed notation has the asked decimals");
    // Reading the text back as a double adds up to one double rounding.
    const double half_unit = 0.5 * std::pow(10.0, -precision);
    const double tolerance = half_unit * (1.0 + 1e-9) + std::fabs(back) * 0x1p-52;
    if (!(std::fabs(back - static_cast<double>(v)) <= tolerance)) {
        std::fprintf(stderr, "%.17g with %d decimals written as %s\n", static_cast<double>(v), precision, text.c_str());
        require(false, "fixed notation rounds to nearest");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string tmpl = pick_template(in);

    std::deque<std::string> texts;  // keeps string arguments alive
    std::vector<fmt::Arg> args;
    const int count = in.ConsumeIntegralInRange<int>(0, 8);
    for (int i = 0; i < count; ++i) {
        switch (in.ConsumeIntegralInRange<int>(0, 4)) {
            case 0: args.emplace_back(in.ConsumeIntegral<std::uint64_t>()); break;
            case 1: args.emplace_back(in.ConsumeIntegral<std::int64_t>()); break;
            case 2: {
                const float v = pick_float(in);
                args.emplace_back(v);
                check_shortest(v);
                check_fixed(v, in.ConsumeIntegralInRange<int>(0, 200));
                break;
            }
            case 3: args.emplace_back(in.ConsumeBool()); break;
            default: args.emplace_back(std::string_view(texts.emplace_back(in.ConsumeRandomLengthString(32)))); break;
        }
    }

    std::string out;
    fmt::format_to(out, tmpl, args);
    if (args.empty()) require(out == tmpl, "a template without arguments is written as it stands");
    if (tmpl.find('{') == std::string::npos) require(out == tmpl, "text without placeholders is written as it stands");
    return 0;
}
