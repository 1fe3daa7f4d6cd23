// A second, independent reading of the decimal 32-bit integers that the text readers
// accept (blanks around, optional sign), to compare their results with.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tort::fuzz {

inline std::optional<std::int32_t> ReferenceInt(std::string_view field) {
    constexpr std::string_view blanks = " \t\n\v\f\r";
    const std::size_t b = field.find_first_not_of(blanks);
    if (b == std::string_view::npos) return std::nullopt;
    field = field.substr(b, field.find_last_not_of(blanks) - b + 1);
    // from_chars takes a minus sign but no plus sign.
    if (field.starts_with('+')) {
        field.remove_prefix(1);
        if (field.empty() || field[0] < '0' || field[0] > '9') return std::nullopt;
    }
    std::int32_t v = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
    if (ec != std::errc() || end != field.data() + field.size()) return std::nullopt;
    return v;
}

}  // namespace tort::fuzz
