/*
 * Gives file operations one interface over UTF-8 names, with one set of bodies on std::filesystem
 * and C calls and another on the Windows UTF-16 calls. Failures come back as false, -1, nullopt, a
 * null stream or an error code. On Windows, tests that follow links ask DescribeFile about the
 * target, while those about the name itself use OwnAttributes. Folder creation and listing are
 * built on these tests.
 */
#include "platform/files.hpp"

#include <filesystem>
#include <system_error>

#include "platform/utf8_path.hpp"

#ifdef _WIN32
#include <shlwapi.h>
#include <windows.h>

#include "platform/detail/win32_file_info.hpp"
#else
#include <fnmatch.h>
#endif

namespace tort::platform {

namespace fs = std::filesystem;

#ifndef _WIN32

std::FILE* OpenFile(std::string_view utf8, const char* mode) {
    return std::fopen(std::string(utf8).c_str(), mode);
}

bool Exists(std::string_view utf8) {
    std::error_code ec;
    return fs::exists(PathFromUtf8(utf8), ec) && !ec;
}

bool IsRegularFile(std::string_view utf8) {
    std::error_code ec;
    return fs::is_regular_file(PathFromUtf8(utf8), ec);
}

bool IsPlainFile(std::string_view utf8) {
    std::error_code ec;
    // symlink_status looks at the name itself, so a link to a regular file gives false here,
    // though IsRegularFile gives true.
    return fs::is_regular_file(fs::symlink_status(PathFromUtf8(utf8), ec));
}

bool IsDirectory(std::string_view utf8) {
    std::error_code ec;
    return fs::is_directory(PathFromUtf8(utf8), ec);
}

std::int64_t RegularFileSize(std::string_view utf8) {
    std::error_code ec;
    const fs::path p = PathFromUtf8(utf8);
    const auto st = fs::status(p, ec);
    // The type is tested first, as file_size is meant for regular files: a folder gives -1, an
    // empty file 0.
    if (ec || !fs::is_regular_file(st)) return -1;
    const auto size = fs::file_size(p, ec);
    if (ec) return -1;
    return static_cast<std::int64_t>(size);
}

bool RemoveFile(std::string_view utf8) {
    std::error_code ec;
    // remove reports a name that is not there as false without an error, so that case gives false
    // too.
    return fs::remove(PathFromUtf8(utf8), ec) && !ec;
}

std::error_code CreateFolders(std::string_view utf8) {
    std::error_code ec;
    fs::create_directories(PathFromUtf8(utf8), ec);
    return ec;
}

std::string JoinPath(std::string_view dir, std::string_view name) {
    // An absolute name replaces dir: "a" with "b" gives "a/b", but with "/b" gives "/b".
    return (PathFromUtf8(dir) / PathFromUtf8(name)).string();
}

std::optional<std::vector<FolderEntry>> ListFolder(std::string_view folder) {
    std::vector<FolderEntry> entries;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(PathFromUtf8(folder), ec))
        entries.push_back(
            {entry.path().string(), entry.path().filename().string(), entry.is_regular_file()});
    if (ec) return std::nullopt;
    return entries;
}

bool NameMatches(std::string_view pattern, std::string_view name) {
    // With no flags set, * also matches a leading dot and a slash.
    return fnmatch(std::string(pattern).c_str(), std::string(name).c_str(), 0) == 0;
}

#else

namespace {

using detail::DescribeFile;

// The attributes of the name itself: for a link, those of the link and not of its target.
std::optional<DWORD> OwnAttributes(std::string_view utf8) {
    if (utf8.empty()) return std::nullopt;
    const DWORD a = GetFileAttributesW(WidePath(utf8).c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return a;
}

bool IsFolder(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

std::FILE* OpenFile(std::string_view utf8, const char* mode) {
    return _wfopen(WidePath(utf8).c_str(), Widen(mode).c_str());
}

bool Exists(std::string_view utf8) {
    return DescribeFile(utf8).has_value();
}

bool IsRegularFile(std::string_view utf8) {
    const auto info = DescribeFile(utf8);
    return info && !IsFolder(info->dwFileAttributes);
}

bool IsPlainFile(std::string_view utf8) {
    const auto a = OwnAttributes(utf8);
    return a && !IsFolder(*a) && (*a & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

bool IsDirectory(std::string_view utf8) {
    const auto info = DescribeFile(utf8);
    return info && IsFolder(info->dwFileAttributes);
}

std::int64_t RegularFileSize(std::string_view utf8) {
    const auto info = DescribeFile(utf8);
    if (!info || IsFolder(info->dwFileAttributes)) return -1;
    // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301. The cast comes before
    // the shift, which would otherwise be done in 32 bits.
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(info->nFileSizeHigh) << 32) |
                                     info->nFileSizeLow);
}

bool RemoveFile(std::string_view utf8) {
    const auto a = OwnAttributes(utf8);
    if (!a) return false;
    const std::wstring w = WidePath(utf8);
    // A link to a folder carries the directory attribute as well, and RemoveDirectoryW takes away
    // the link, not the target.
    return (IsFolder(*a) ? RemoveDirectoryW(w.c_str()) : DeleteFileW(w.c_str())) != 0;
}

// std::filesystem's own asks the C library's stat, which takes no long name.
std::error_code CreateFolders(std::string_view utf8) {
    if (utf8.empty()) return std::make_error_code(std::errc::invalid_argument);
    if (IsDirectory(utf8)) return {};
    const fs::path p = PathFromUtf8(utf8);
    const fs::path parent = p.parent_path();
    if (!parent.empty() && parent != p && parent != p.root_path() && parent != p.root_name())
        if (const std::error_code ec = CreateFolders(Utf8FromPath(parent))) return ec;
    // The second test accepts a folder that another process made since the first one.
    if (CreateDirectoryW(WidePath(utf8).c_str(), nullptr) || IsDirectory(utf8)) return {};
    return {static_cast<int>(GetLastError()), std::system_category()};
}

std::string JoinPath(std::string_view dir, std::string_view name) {
    return Utf8FromPath(PathFromUtf8(dir) / PathFromUtf8(name));
}

std::optional<std::vector<FolderEntry>> ListFolder(std::string_view folder) {
    // An empty folder lists the current one, but the paths below are joined to the empty text and
    // so stay bare names.
    std::wstring pattern = WidePath(folder.empty() ? "." : folder);
    if (!pattern.ends_with(L'\\') && !pattern.ends_with(L'/')) pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found{};
    const HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                      FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::vector<FolderEntry> entries;
    do {
        const std::wstring_view n = found.cFileName;
        // In a do-while, continue goes to the condition, so the next entry is still fetched.
        if (n == L"." || n == L"..") continue;
        FolderEntry e;
        e.name = Narrow(n);
        e.path = JoinPath(folder, e.name);
        // A reparse point may lead to a file or a folder, so its target is asked. Other entries
        // are settled by the data already found, without opening them.
        e.regularFile = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
                            ? IsRegularFile(e.path)
                            : !IsFolder(found.dwFileAttributes);
        entries.push_back(std::move(e));
    } while (FindNextFileW(h, &found));
    // Read before FindClose, which could change it. A listing that broke off midway is dropped as
    // a whole.
    const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(h);
    if (!complete) return std::nullopt;
    return entries;
}

bool NameMatches(std::string_view pattern, std::string_view name) {
    // PathMatchSpecExW takes the name first and the pattern second, the reverse of this function.
    return PathMatchSpecExW(Widen(name).c_str(), Widen(pattern).c_str(), PMSF_NORMAL) == S_OK;
}

#endif

}  // namespace tort::platform
