/*
 * Answers whether two UTF-8 names lead to one file, in two ways that share no state.
 * SameExistingFile compares the identity the system gives each file, so two hard links count as
 * one; SameResolvedPath compares only paths, after weakly_canonical has resolved the part of each
 * that exists. Each has a POSIX and a Windows body, of which one is compiled.
 */
#include "platform/same_file.hpp"

#include <filesystem>
#include <system_error>

#include "platform/utf8_path.hpp"

#ifdef _WIN32
#include <windows.h>

#include "platform/detail/win32_file_info.hpp"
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
    // An inode number is unique only within its device, so both must match.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool SameResolvedPath(std::string_view a, std::string_view b) {
    std::error_code ea, eb;
    const fs::path pa = fs::weakly_canonical(PathFromUtf8(a), ea);
    const fs::path pb = fs::weakly_canonical(PathFromUtf8(b), eb);
    return !ea && !eb && pa == pb;
}

#else

std::optional<bool> SameExistingFile(std::string_view a, std::string_view b) {
    const auto ia = detail::DescribeFile(a), ib = detail::DescribeFile(b);
    if (!ia || !ib) return std::nullopt;
    return ia->dwVolumeSerialNumber == ib->dwVolumeSerialNumber &&
           ia->nFileIndexHigh == ib->nFileIndexHigh && ia->nFileIndexLow == ib->nFileIndexLow;
}

bool SameResolvedPath(std::string_view a, std::string_view b) {
    std::error_code ea, eb;
    fs::path pa = fs::weakly_canonical(PathFromUtf8(a), ea);
    fs::path pb = fs::weakly_canonical(PathFromUtf8(b), eb);
    if (ea || eb) return false;
    const std::wstring& wa = pa.make_preferred().native();
    const std::wstring& wb = pb.make_preferred().native();
    // TRUE ignores case, by the system's own uppercase table and not by the user's locale.
    return CompareStringOrdinal(wa.c_str(), static_cast<int>(wa.size()), wb.c_str(),
                                static_cast<int>(wb.size()), TRUE) == CSTR_EQUAL;
}

#endif

}  // namespace tort::platform
