#include "platform/replace_file.hpp"

#include "platform/files.hpp"

#ifdef _WIN32
#include <windows.h>

#include "platform/utf8_path.hpp"
#else
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/utf8_path.hpp"
#endif

namespace tort::platform {

#ifndef _WIN32

bool MoveReplacing(std::string_view from, std::string_view to) {
    std::error_code ec;
    std::filesystem::rename(PathFromUtf8(from), PathFromUtf8(to), ec);
    if (ec) RemoveFile(from);
    return !ec;
}

bool MoveNoReplace(std::string_view from, std::string_view to) {
    // link fails on an existing name, where rename would replace it.
    const bool linked = ::link(std::string(from).c_str(), std::string(to).c_str()) == 0;
    RemoveFile(from);
    return linked;
}

#else

namespace {

// The errors of a file that another process holds open, or that a scanner has just
// opened: worth another try.
bool Held(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
           error == ERROR_LOCK_VIOLATION;
}

}  // namespace

bool MoveReplacing(std::string_view from, std::string_view to) {
    const std::wstring f = WidePath(from), t = WidePath(to);
    constexpr int kTries = 40;
    constexpr DWORD kPauseMs = 50;
    bool moved = false;
    for (int i = 0; i < kTries && !moved; ++i) {
        if (i > 0) Sleep(kPauseMs);
        moved = MoveFileExW(f.c_str(), t.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
        if (moved || !Held(GetLastError())) break;
        // A read-only file is refused as a held one is, but for good.
        const DWORD a = GetFileAttributesW(t.c_str());
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY)) break;
    }
    if (!moved) RemoveFile(from);
    return moved;
}

bool MoveNoReplace(std::string_view from, std::string_view to) {
    const bool moved = MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), 0) != 0;
    if (!moved) RemoveFile(from);
    return moved;
}

#endif

}  // namespace tort::platform
