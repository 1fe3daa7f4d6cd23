/*
 * Opens files for binary writing without following a link that stands at the name itself.
 * CreateExclusive refuses a name that exists; OpenReplacingLink falls back on it after removing a
 * link, and CreateTemporaryBeside tries fresh names through it. NameTaken reads the error
 * CreateExclusive has just left, so no other system call may come between them.
 */
#include "platform/exclusive_file.hpp"

#include <cerrno>
#include <random>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>

#include "platform/utf8_path.hpp"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tort::platform {

#ifndef _WIN32

std::FILE* CreateExclusive(std::string_view utf8) {
    const int fd = ::open(std::string(utf8).c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "wb");
    // fdopen owns the descriptor only when it succeeds.
    if (!f) ::close(fd);
    return f;
}

std::FILE* OpenReplacingLink(std::string_view utf8) {
    const std::string name(utf8);
    const int fd =
        ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        // O_NOFOLLOW makes open fail with ELOOP on a link. unlink removes the link, not its
        // target.
        if (errno != ELOOP || ::unlink(name.c_str()) != 0) return nullptr;
        return CreateExclusive(utf8);
    }
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) ::close(fd);
    return f;
}

namespace {
long ProcessId() {
    return static_cast<long>(::getpid());
}
bool NameTaken() {
    return errno == EEXIST;
}
}  // namespace

#else

std::FILE* CreateExclusive(std::string_view utf8) {
    // CREATE_NEW fails on any existing name, links included. Others may read and delete
    // the file meanwhile, as they may any file the program writes.
    const HANDLE h =
        CreateFileW(WidePath(utf8).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    // Ownership passes from handle to descriptor to stream, so each failure closes only the latest
    // owner.
    if (fd < 0) {
        CloseHandle(h);
        return nullptr;
    }
    std::FILE* f = _fdopen(fd, "wb");
    if (!f) _close(fd);
    return f;
}

std::FILE* OpenReplacingLink(std::string_view utf8) {
    const std::wstring wide = WidePath(utf8);
    const DWORD a = GetFileAttributesW(wide.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so it must be ruled out before the flags are
    // tested.
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        (a & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        if (!DeleteFileW(wide.c_str())) return nullptr;
        return CreateExclusive(utf8);
    }
    return _wfopen(wide.c_str(), L"wb");
}

namespace {
long ProcessId() {
    return static_cast<long>(_getpid());
}
bool NameTaken() {
    const DWORD e = GetLastError();
    return e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS;
}
}  // namespace

#endif

// Names look like "map.tif.tmp4711-90210". Only a taken name is tried again, up to 16 times in
// all; another error returns at once with the name set and a null file.
TemporaryFile CreateTemporaryBeside(std::string_view final) {
    std::random_device rd;
    for (int attempt = 0; attempt < 16; ++attempt) {
        TemporaryFile t;
        t.name =
            std::string(final) + ".tmp" + std::to_string(ProcessId()) + "-" + std::to_string(rd());
        t.file = CreateExclusive(t.name);
        if (t.file || !NameTaken()) return t;
    }
    return {};
}

}  // namespace tort::platform
