#include "diagnostics/format.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace quorlex::fmt {
namespace {

// Non-finite values are written the same way whatever the precision.
bool append_non_finite(std::string& out, float v) {
    if (std::isnan(v)) {
        out += "NaN";
        return true;
    }
    if (std::isinf(v)) {
        out += v < 0 ? "-inf" : "inf";
        return true;
    }
    return false;
}

// Every float is a whole number of 2^-149, so its exact decimal expansion
// ends within 149 digits after the point; further digits are zeros.
constexpr int kExactDecimals = 149;

template <class... Extra>
void append_chars(std::string& out, float v, Extra... extra) {
    // Sign, the 39 digits of the largest float before the point, the point
    // and every decimal a float can have.
    char buf[1 + 39 + 1 + kExactDecimals + 16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, extra...);
    if (ec == std::errc()) out.append(buf, end);
}

}  // namespace

void append_shortest(std::string& out, float v) {
    if (append_non_finite(out, v)) return;
    // Shortest significant digits first (scientific form), then laid out
    // positionally: 2147484160 has the digits 21474842 and prints as
    // 2147484200, not as its exact value.
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    if (ec != std::errc()) return;
    const std::string_view sci(buf, static_cast<std::size_t>(end - buf));
    const std::size_t e_pos = sci.find('e');
    std::string_view mantissa = sci.substr(0, e_pos);
    int exponent = 0;
    const char* exp_first = sci.data() + e_pos + 1;
    if (*exp_first == '+') ++exp_first;
    std::from_chars(exp_first, sci.data() + sci.size(), exponent);
    if (!mantissa.empty() && mantissa.front() == '-') {
        out += '-';
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (char c : mantissa) {
        if (c != '.') digits += c;
    }
    // The value is 0.d1d2d3... x 10^(exponent + 1).
    const int point = exponent + 1;
    const int n = static_cast<int>(digits.size());
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (point >= n) {
        out += digits;
        out.append(static_cast<std::size_t>(point - n), '0');
    } else {
        out.append(digits, 0, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits, static_cast<std::size_t>(point), std::string::npos);
    }
}

void append_fixed(std::string& out, float v, int precision) {
    if (append_non_finite(out, v)) return;
    // The digits are asked for only as far as they can be non-zero, so that
    // they fit the buffer (the standard library does not check its size
    // against a large precision); the rest is padding.
    append_chars(out, v, std::chars_format::fixed, std::min(precision, kExactDecimals));
    if (precision > kExactDecimals) out.append(static_cast<std::size_t>(precision - kExactDecimals), '0');
}

void append_unsigned(std::string& out, std::uint64_t v) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (ec == std::errc()) out.append(buf, end);
}

void Arg::append_to(std::string& out, int precision) const {
    switch (kind_) {
        case Kind::U64:
            append_unsigned(out, u64_);
            return;
        case Kind::I64: {
            char buf[24];
            auto [end, ec] = std::to_chars(buf, buf + sizeof buf, i64_);
            if (ec == std::errc()) out.append(buf, end);
            return;
        }
        case Kind::F32:
            if (precision < 0) {
                append_shortest(out, f32_);
            } else {
                append_fixed(out, f32_, precision);
            }
            return;
        case Kind::Str:
            out += str_;
            return;
        case Kind::Bool:
            out += b_ ? "true" : "false";
            return;
    }
}

void format_to(std::string& out, std::string_view tmpl, std::span<const Arg> args) {
    std::size_t next = 0;
    std::size_t i = 0;
    while (i < tmpl.size()) {
        const char c = tmpl[i];
        if (c == '{' && next < args.size()) {
            // "{}" or "{:.N}"
            const std::size_t close = tmpl.find('}', i);
            if (close != std::string_view::npos) {
                const std::string_view format_spec = tmpl.substr(i + 1, close - i - 1);
                int precision = -1;
                bool ok = format_spec.empty();
                if (format_spec.size() >= 3 && format_spec[0] == ':' && format_spec[1] == '.') {
                    int p = 0;
                    auto [ptr, ec] = std::from_chars(format_spec.data() + 2, format_spec.data() + format_spec.size(), p);
                    // A precision past every decimal a float has is no
                    // placeholder: a template cannot ask for unbounded text.
                    ok = ec == std::errc() && ptr == format_spec.data() + format_spec.size() &&
                         p <= kExactDecimals;
                    precision = p;
                }
                if (ok) {
                    args[next++].append_to(out, precision);
                    i = close + 1;
                    continue;
                }
            }
        }
        out += c;
        ++i;
    }
}

}  // namespace quorlex::fmt
