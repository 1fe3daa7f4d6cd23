// What the file a name leads to is, on Windows: for the file tests and the file identity.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <optional>
#include <string_view>

#include "platform/utf8_path.hpp"

namespace tort::platform::detail {

// Links followed. The handle is opened for no access at all, which no other process's
// sharing mode refuses.
inline std::optional<BY_HANDLE_FILE_INFORMATION> DescribeFile(std::string_view utf8) {
    if (utf8.empty()) return std::nullopt;
    const HANDLE h = CreateFileW(WidePath(utf8).c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!ok) return std::nullopt;
    return info;
}

}  // namespace tort::platform::detail
#endif
