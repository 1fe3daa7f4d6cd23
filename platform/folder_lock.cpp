#include "platform/folder_lock.hpp"

#include <cstdint>
#include <string>
#include <utility>

#ifdef _WIN32
#include <process.h>
#include <windows.h>

#include "platform/utf8_path.hpp"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace tort::platform {

namespace {

std::string Holder(long pid) {
    return "process " + std::to_string(pid);
}

}  // namespace

#ifndef _WIN32

namespace {

std::string ReadHolder(int fd) {
    char text[64] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    std::string s(text, n > 0 ? static_cast<std::size_t>(n) : 0);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s.empty() ? "another process" : s;
}

}  // namespace

std::optional<FolderLock> FolderLock::Take(const std::string& path, std::string* holder) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd =
            ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            // Held for the process's life; the system lets go of it if the process dies.
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                ::close(fd);
                continue;
            }
            const std::string text = Holder(static_cast<long>(::getpid())) + "\n";
            if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
                ::unlink(path.c_str());
                ::close(fd);
                return std::nullopt;
            }
            return FolderLock(path, fd);
        }
        if (errno != EEXIST) return std::nullopt;
        // A file is there: held by a living run, or left by one that was killed.
        const int old = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (old < 0) {
            if (errno == ENOENT) continue;  // its run ended meanwhile
            return std::nullopt;
        }
        if (::flock(old, LOCK_EX | LOCK_NB) != 0) {
            if (holder) *holder = ReadHolder(old);
            ::close(old);
            return std::nullopt;
        }
        // No one holds it: removed, if it is still the file at that name, and made anew.
        struct stat opened {
        }, named{};
        if (::fstat(old, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
            ::unlink(path.c_str());
        ::close(old);
    }
    return std::nullopt;
}

void FolderLock::Release() {
    if (handle_ < 0) return;
    // Removed while still held, so that no one can take over a file being let go of.
    ::unlink(path_.c_str());
    ::close(static_cast<int>(handle_));
    handle_ = -1;
}

#else

std::optional<FolderLock> FolderLock::Take(const std::string& path, std::string* holder) {
    // Deleted by the system when the handle closes, whatever ends the process; shared
    // with no one, so a second CreateFileW fails while it is held.
    const auto create = [&] {
        return CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                           FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    };
    HANDLE h = create();
    // A file no handle holds (not one of ours, which goes with its handle) gives way; a
    // held one refuses to be deleted.
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS &&
        DeleteFileW(WidePath(path).c_str()))
        h = create();
    if (h == INVALID_HANDLE_VALUE) {
        if (holder) {
            *holder = "another process";
            const HANDLE r = CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (r != INVALID_HANDLE_VALUE) {
                char text[64] = {};
                DWORD n = 0;
                if (ReadFile(r, text, sizeof text - 1, &n, nullptr) && n > 0) {
                    std::string s(text, n);
                    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
                        s.pop_back();
                    if (!s.empty()) *holder = s;
                }
                CloseHandle(r);
            }
        }
        return std::nullopt;
    }
    const std::string text = Holder(static_cast<long>(_getpid())) + "\n";
    DWORD written = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    FlushFileBuffers(h);
    return FolderLock(path, reinterpret_cast<std::intptr_t>(h));
}

void FolderLock::Release() {
    if (handle_ == -1) return;
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
}

#endif

FolderLock::FolderLock(FolderLock&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        Release();
        path_ = std::move(other.path_);
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

FolderLock::~FolderLock() {
    Release();
}

}  // namespace tort::platform
