#include "platform/decimal_separator.hpp"

#ifdef _WIN32
#include <windows.h>

#include "platform/utf8_path.hpp"
#else
#include <exception>
#include <locale>
#endif

namespace tort::platform {

#ifndef _WIN32

std::string UserDecimalSeparator() {
    try {
        const std::locale user("");
        const char sep = std::use_facet<std::numpunct<char>>(user).decimal_point();
        if (sep != '\0') return std::string(1, sep);
    } catch (const std::exception&) {
        // The environment names a locale this machine does not have: keep '.'.
    }
    return ".";
}

#else

std::string UserDecimalSeparator() {
    wchar_t sep[8] = {};  // the setting holds at most three characters
    const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, sep, 8);
    if (n <= 1) return ".";
    return Narrow(std::wstring_view(sep, static_cast<std::size_t>(n - 1)));
}

#endif

}  // namespace tort::platform
