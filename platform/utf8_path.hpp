// Paths are UTF-8 text everywhere in the program. Linux takes them as they are; Windows
// names files in UTF-16 and reads narrow names in the ANSI code page, so every name
// crosses to the system through these functions.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tort::platform {

// The path of a UTF-8 name, for std::filesystem and the file streams.
std::filesystem::path PathFromUtf8(std::string_view utf8);

// The UTF-8 name of a path.
std::string Utf8FromPath(const std::filesystem::path& path);

#ifdef _WIN32
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// The UTF-16 name the system calls take: as given while it is short, and in the
// "\\?\" form of its absolute path when it is long enough to meet the old 260-character
// limit (that form takes no "." or ".." and no forward slash, so it is made from the
// full path).
std::wstring WidePath(std::string_view utf8);
#endif

// The path to open a stream or call std::filesystem with: on Windows the long form
// above, so that long names open too.
std::filesystem::path NativePath(std::string_view utf8);

}  // namespace tort::platform
