// Number-to-text rules shared by every console and report line, and the one rule for
// reading an integer back from text.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tort {

// How numbers look in text: the decimal separator of the user's locale.
struct NumberStyle {
    std::string decimal = ".";

    // The user's separator: on Linux the one of the locale named by the environment
    // (LC_ALL, LC_NUMERIC, LANG), '.' when it names no usable locale; on Windows the
    // regional setting.
    static NumberStyle FromEnvironment();
};

// Plain decimal, minus sign when negative, no group separators.
std::string IntegerText(std::int64_t value);

// General format with at most 15 significant digits: fixed notation for decimal
// exponents -4 .. 14, otherwise mantissa, 'E', sign and at least two exponent digits;
// trailing zeros dropped. "NaN", "Infinity", "-Infinity" for the special values.
std::string DoubleText(double value, const NumberStyle& style);

// The shortest decimal text that reads back as the same double ('.' whatever the locale;
// "nan", "inf", "-inf" for the special values): for files other programs read.
std::string ExactText(double value);

// A decimal 32-bit integer with optional white space around it and an optional sign;
// nothing else (no decimal point, exponent or group separator).
std::optional<std::int32_t> ParseInt32(std::string_view field);

// A size of memory as a user writes it: a number of bytes ("2048"), or a number with a
// unit K, M, G or T (either case; base 1024), which may have a decimal fraction written
// with a point ("1.5T"; a fraction of a byte dropped). nullopt for anything else: signs,
// spaces, other units, a fraction without a unit, zero, a size beyond 2^63 - 1 bytes.
std::optional<std::int64_t> ParseMemorySize(std::string_view text);

// A size of memory for a person: "223.4 GiB", "12.0 MiB", "1.5 TiB".
std::string MemoryText(std::int64_t bytes);

// A decimal real number with optional white space around it, '.' as its separator
// whatever the locale ("1.5", " 3 ", "2e-3"); nothing else.
std::optional<double> ParseReal(std::string_view field);

// The levels of a range "LO..HI": two decimal 32-bit integers, 0 <= LO <= HI; nothing
// for any other text.
std::optional<std::pair<std::int64_t, std::int64_t>> ParseLevelRange(std::string_view text);

// Replaces {0}, {1} ... in pattern by the given texts.
std::string FormatArgs(std::string_view pattern, const std::vector<std::string>& args);

inline std::string ToText(const NumberStyle&, std::string_view s) {
    return std::string(s);
}
inline std::string ToText(const NumberStyle&, const std::string& s) {
    return s;
}
inline std::string ToText(const NumberStyle&, const char* s) {
    return s;
}
template <std::integral I>
std::string ToText(const NumberStyle&, I v) {
    return IntegerText(static_cast<std::int64_t>(v));
}
inline std::string ToText(const NumberStyle& style, double v) {
    return DoubleText(v, style);
}

// A console or report line with its placeholders filled in.
template <class... A>
std::string Format(const NumberStyle& style, std::string_view pattern, const A&... args) {
    return FormatArgs(pattern, std::vector<std::string>{ToText(style, args)...});
}

// For lines whose placeholders hold no real number (names, counts).
template <class... A>
std::string Format(std::string_view pattern, const A&... args) {
    static_assert((!std::is_floating_point_v<A> && ...), "real numbers need a NumberStyle");
    return Format(NumberStyle{}, pattern, args...);
}

}  // namespace tort
