#include "platform/same_file.hpp"

#include <filesystem>
#include <system_error>

#include "platform/utf8_path.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>

#include <string>
#endif

namespace tort::platform {

namespace fs = std::filesystem;

#ifndef _WIN32

std::optional<bool> SameExistingFile(std::string_view a, std::string_view b) {
    struct stat sa {};
    struct stat sb {};
    if (::stat(std::string(a).c_str(), &sa) != 0 || ::stat(std::string(b).c_str(), &sb) != 0)
        return std::nullopt;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool SameResolvedPath(std::string_view a, std::string_view b) {
    std::error_code ea, eb;
    const fs::path pa = fs::weakly_canonical(PathFromUtf8(a), ea);
    const fs::path pb = fs::weakly_canonical(PathFromUtf8(b), eb);
    return !ea && !eb && pa == pb;
}

#else

namespace {

struct FileId {
    DWORD volume = 0, high = 0, low = 0;
};

std::optional<FileId> IdOf(std::string_view utf8) {
    const HANDLE h = CreateFileW(WidePath(utf8).c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!ok) return std::nullopt;
    return FileId{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

}  // namespace

std::optional<bool> SameExistingFile(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty()) return std::nullopt;
    const auto ia = IdOf(a), ib = IdOf(b);
    if (!ia || !ib) return std::nullopt;
    return ia->volume == ib->volume && ia->high == ib->high && ia->low == ib->low;
}

bool SameResolvedPath(std::string_view a, std::string_view b) {
    std::error_code ea, eb;
    fs::path pa = fs::weakly_canonical(PathFromUtf8(a), ea);
    fs::path pb = fs::weakly_canonical(PathFromUtf8(b), eb);
    if (ea || eb) return false;
    const std::wstring& wa = pa.make_preferred().native();
    const std::wstring& wb = pb.make_preferred().native();
    return CompareStringOrdinal(wa.c_str(), static_cast<int>(wa.size()), wb.c_str(),
                                static_cast<int>(wb.size()), TRUE) == CSTR_EQUAL;
}

#endif

}  // namespace tort::platform
