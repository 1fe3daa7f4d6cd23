/*
 * Converts names between the program's UTF-8 and the system's own form. Off Windows the bytes pass
 * through unchanged; on Windows Widen and Narrow convert, each asking the system for the length
 * first and then filling a string of that size. WidePath builds on Widen to give long names their
 * extended form, and NativePath wraps its result, while PathFromUtf8 adds no prefix.
 */
#include "platform/utf8_path.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tort::platform {

#ifndef _WIN32

std::filesystem::path PathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::string(utf8));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
    return path.string();
}

std::filesystem::path NativePath(std::string_view utf8) {
    return PathFromUtf8(utf8);
}

#else

std::wstring Widen(std::string_view utf8) {
    // The system call fails on a length of 0, so empty text returns early.
    if (utf8.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string Narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

std::filesystem::path PathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(Widen(utf8));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
    return Narrow(path.native());
}

std::wstring WidePath(std::string_view utf8) {
    std::wstring wide = Widen(utf8);
    // CreateDirectoryW's limit (MAX_PATH less room for an 8.3 name) is the lowest.
    constexpr std::size_t kShort = MAX_PATH - 12;
    if (wide.size() < kShort || wide.starts_with(L"\\\\?\\")) return wide;
    // Without a buffer the call returns the size including the final null; once it succeeds, the
    // length without it, so used >= n means the path did not fit.
    const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return wide;
    std::wstring full(n, L'\0');
    const DWORD used = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    if (used == 0 || used >= n) return wide;
    full.resize(used);
    // The absolute path can be shorter than the name given, once its ".." parts are resolved.
    if (full.size() < kShort) return full;
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share
    return L"\\\\?\\" + full;
}

std::filesystem::path NativePath(std::string_view utf8) {
    return std::filesystem::path(WidePath(utf8));
}

#endif

}  // namespace tort::platform
