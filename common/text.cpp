/*
 * Converts numbers to text and back for console lines, reports and settings. The Format templates
 * turn each argument into a string, real numbers through DoubleText, and FormatArgs then puts the
 * strings into the pattern. The user's decimal separator reaches DoubleText alone; ExactText and
 * the parsers work with a point whatever the style. The parsers check the whole text and return
 * nullopt instead of a partial value.
 */
#include "common/text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/decimal_separator.hpp"

namespace tort {

NumberStyle NumberStyle::FromEnvironment() {
    NumberStyle style;
    style.decimal = platform::UserDecimalSeparator();
    return style;
}

std::string IntegerText(std::int64_t value) {
    return std::to_string(value);
}

std::string ExactText(double value) {
    char buffer[64];
    // to_chars writes no terminating zero, so the length must come from result.ptr. The shortest
    // form of a double needs at most 24 characters, well within the buffer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

namespace {

// Removes trailing zeros of a digit string and a separator left without digits.
void TrimFraction(std::string& digits) {
    // "1.500" becomes "1.5". For "2.000" the last nonzero character is the point itself, so the
    // end steps back once more and leaves "2". Text without a point returns early, or "100" would
    // lose its zeros.
    const auto dot = digits.find('.');
    if (dot == std::string::npos) return;
    auto end = digits.find_last_not_of('0');
    if (end == dot) --end;
    digits.erase(end + 1);
}

}  // namespace

std::string DoubleText(double value, const NumberStyle& style) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    // Negative zero also compares equal to 0.0, so it is written without a sign.
    if (value == 0.0) return "0";

    // Round to 15 significant digits first: the exponent that decides the notation is
    // the one of the rounded value (9.999999999999999e14 is written 1E+15).
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", value);
    std::string sci(buf);
    const auto epos = sci.find('e');
    const int exponent = std::atoi(sci.c_str() + epos + 1);

    std::string out;
    if (exponent >= -4 && exponent < 15) {
        // 14 - exponent decimals keep 15 significant digits: 123.456 has exponent 2, is printed
        // with 12 decimals and is then trimmed back to "123.456". At exponent 14 no decimals are
        // left and no point is written.
        std::snprintf(buf, sizeof buf, "%.*f", 14 - exponent, value);
        out = buf;
        TrimFraction(out);
    } else {
        std::string mantissa = sci.substr(0, epos);
        TrimFraction(mantissa);
        char ebuf[16];
        // The sign is written separately, hence the absolute value: 1.5e-7 gives "1.5E-07", and an
        // exponent of 300 keeps its three digits.
        std::snprintf(ebuf, sizeof ebuf, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out = mantissa + ebuf;
    }
    // Comes last because TrimFraction looks for a point. The separator is a string and may be
    // longer than one byte.
    if (style.decimal != ".") {
        const auto dot = out.find('.');
        if (dot != std::string::npos) out.replace(dot, 1, style.decimal);
    }
    return out;
}

namespace {
bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
}  // namespace

// Splits at the first "..", and ParseInt32 then judges each half, so blanks around the numbers are
// accepted. "5..5" is a valid range of one level; "7..3", "..5" and "1...5" are refused.
std::optional<std::pair<std::int64_t, std::int64_t>> ParseLevelRange(std::string_view text) {
    const std::size_t dots = text.find("..");
    if (dots == std::string_view::npos) return std::nullopt;
    const std::optional<std::int32_t> lo = ParseInt32(text.substr(0, dots));
    const std::optional<std::int32_t> hi = ParseInt32(text.substr(dots + 2));
    if (!lo || !hi || *lo < 0 || *hi < *lo) return std::nullopt;
    return std::pair<std::int64_t, std::int64_t>{*lo, *hi};
}

std::optional<double> ParseReal(std::string_view field) {
    std::size_t b = 0, e = field.size();
    while (b < e && IsBlank(field[b]))
        ++b;
    while (e > b && IsBlank(field[e - 1]))
        --e;
    // from_chars does not accept a leading plus sign, so it is skipped here.
    if (b < e && field[b] == '+') ++b;
    double value = 0.0;
    const auto [end, error] = std::from_chars(field.data() + b, field.data() + e, value);
    // The end check refuses trailing characters as in "1.5x"; a value outside the range of double,
    // such as "1e999", arrives as an error.
    if (b == e || error != std::errc() || end != field.data() + e) return std::nullopt;
    return value;
}

std::optional<std::int32_t> ParseInt32(std::string_view field) {
    std::size_t b = 0, e = field.size();
    while (b < e && IsBlank(field[b]))
        ++b;
    while (e > b && IsBlank(field[e - 1]))
        --e;
    if (b == e) return std::nullopt;
    bool negative = false;
    if (field[b] == '+' || field[b] == '-') {
        negative = field[b] == '-';
        ++b;
    }
    if (b == e) return std::nullopt;
    std::int64_t value = 0;
    for (std::size_t i = b; i < e; ++i) {
        const char c = field[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // The bound is one above the largest int32 because 2147483648 is still valid after a minus
        // sign. Stopping here also keeps the 64-bit value from overflowing, however many digits
        // follow; the range check after the loop then refuses the positive case.
        if (value > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1)
            return std::nullopt;
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// Makes one pass over the pattern and never rescans inserted text, so an argument that itself
// contains "{1}" is printed as it is. Braces that hold no digits, or an index with no argument,
// are copied unchanged.
std::string FormatArgs(std::string_view pattern, const std::vector<std::string>& args) {
    std::string out;
    out.reserve(pattern.size() + 16 * args.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{') {
            const auto close = pattern.find('}', i);
            if (close != std::string_view::npos && close > i + 1) {
                std::size_t n = 0;
                bool digits = true;
                for (std::size_t j = i + 1; j < close; ++j) {
                    if (pattern[j] < '0' || pattern[j] > '9') {
                        digits = false;
                        break;
                    }
                    n = n * 10 + static_cast<std::size_t>(pattern[j] - '0');
                }
                if (digits && n < args.size()) {
                    out += args[n];
                    // The loop's own increment then steps past the closing brace.
                    i = close;
                    continue;
                }
            }
        }
        out += pattern[i];
    }
    return out;
}

// The whole part and the fraction are scaled separately and then added. "1.5K" gives 1 << 10 =
// 1024 plus floor(5 * 1024 / 10) = 512, so 1536 bytes.
std::optional<std::int64_t> ParseMemorySize(std::string_view text) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    int shift = 0;  // the unit as a power of two
    if (!text.empty()) {
        switch (text.back()) {
            case 'K':
            case 'k':
                shift = 10;
                break;
            case 'M':
            case 'm':
                shift = 20;
                break;
            case 'G':
            case 'g':
                shift = 30;
                break;
            case 'T':
            case 't':
                shift = 40;
                break;
            default:
                break;
        }
        if (shift != 0) text.remove_suffix(1);
    }
    const auto point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    const auto digits = [](std::string_view s) {
        return !s.empty() &&
               std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // Digits are required on both sides of a point, so "K", ".5G" and "1.M" are refused, as is
    // "1.5" for want of a unit.
    if (!digits(whole) || (point != std::string_view::npos && (shift == 0 || !digits(fraction))))
        return std::nullopt;
    std::int64_t bytes = 0;
    for (const char c : whole)
        if (__builtin_mul_overflow(bytes, 10, &bytes) ||
            __builtin_add_overflow(bytes, c - '0', &bytes))
            return std::nullopt;
    // Compared before shifting, since the shift itself could overflow: with T the largest whole
    // part is 8388607.
    if (bytes > (kMax >> shift)) return std::nullopt;
    bytes <<= shift;
    // The fraction's bytes, floor(f * 2^shift / 10^n), by long division one bit at a time;
    // digits beyond 18 add less than a byte.
    const std::string_view kept = fraction.substr(0, std::min<std::size_t>(fraction.size(), 18));
    std::int64_t numerator = 0, denominator = 1;
    for (const char c : kept) {
        numerator = numerator * 10 + (c - '0');
        denominator *= 10;
    }
    std::int64_t part = 0;
    for (int bit = 0; bit < shift; ++bit) {
        numerator *= 2;  // below 2 * 10^18
        part *= 2;
        // The numerator is below the denominator before each doubling, so one subtraction is
        // enough and each step yields one bit of the result.
        if (numerator >= denominator) {
            numerator -= denominator;
            part += 1;
        }
    }
    // Zero covers more than "0": "0.0001K" is a tenth of a byte, drops to nothing and is refused
    // too.
    if (__builtin_add_overflow(bytes, part, &bytes) || bytes == 0) return std::nullopt;
    return bytes;
}

// Sizes below 1 MiB are printed as an exact byte count: 1048575 gives "1048575 bytes", while
// 1572864 gives "1.5 MiB".
std::string MemoryText(std::int64_t bytes) {
    char text[32];
    const double b = static_cast<double>(bytes);
    if (b >= 0x1p40)
        std::snprintf(text, sizeof text, "%.1f TiB", b / 0x1p40);
    else if (b >= 0x1p30)
        std::snprintf(text, sizeof text, "%.1f GiB", b / 0x1p30);
    else if (b >= 0x1p20)
        std::snprintf(text, sizeof text, "%.1f MiB", b / 0x1p20);
    else
        std::snprintf(text, sizeof text, "%lld bytes", static_cast<long long>(bytes));
    return text;
}

}  // namespace tort
