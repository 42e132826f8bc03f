// Message formatting for log records: a template with "{}" and "{:.N}"
// placeholders filled from a small list of type-erased arguments.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quorlex::fmt {

// One argument of a message. Construction is cheap: the value is copied,
// nothing is formatted until the record is written out.
class Arg {
public:
    enum class Kind : std::uint8_t { U64, I64, F32, Str, Bool };

    Arg(std::uint64_t v) noexcept : kind_(Kind::U64), u64_(v) {}
    Arg(std::uint32_t v) noexcept : kind_(Kind::U64), u64_(v) {}
    Arg(std::int64_t v) noexcept : kind_(Kind::I64), i64_(v) {}
    Arg(std::int32_t v) noexcept : kind_(Kind::I64), i64_(v) {}
    Arg(float v) noexcept : kind_(Kind::F32), f32_(v) {}
    Arg(bool v) noexcept : kind_(Kind::Bool), b_(v) {}
    Arg(std::string_view v) noexcept : kind_(Kind::Str), str_(v) {}
    Arg(const char* v) noexcept : kind_(Kind::Str), str_(v) {}
    // Doubles would silently lose the 32-bit meaning of the geometry.
    Arg(double) = delete;

    // Appends the value. `precision` < 0 means the plain "{}" placeholder.
    void append_to(std::string& out, int precision) const;

private:
    Kind kind_;
    union {
        std::uint64_t u64_;
        std::int64_t i64_;
        float f32_;
        bool b_;
        std::string_view str_;
    };
};

// A float in the shortest decimal form that reads back as the same 32-bit
// value, in plain positional notation: 612, 0.5, -0, NaN, inf, -inf.
void append_shortest(std::string& out, float v);

// A float in fixed notation with `precision` decimals (NaN, inf, -inf as
// above); precision 0 writes the nearest whole number.
void append_fixed(std::string& out, float v, int precision);

void append_unsigned(std::string& out, std::uint64_t v);

// Fills the template's placeholders, in order, from `args`. A placeholder
// without an argument is written as it stands; surplus arguments are ignored.
// "{:.N}" takes N up to 149 (the most decimals a float has); a larger N is
// no placeholder and is written as it stands.
void format_to(std::string& out, std::string_view tmpl, std::span<const Arg> args);

template <class... A>
std::string format(std::string_view tmpl, const A&... a) {
    std::string out;
    if constexpr (sizeof...(A) == 0) {
        format_to(out, tmpl, {});
    } else {
        const Arg args[] = {Arg(a)...};
        format_to(out, tmpl, args);
    }
    return out;
}

}  // namespace quorlex::fmt
