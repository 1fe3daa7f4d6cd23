/*
 * Tells a console from other streams and, on Windows, switches its output to UTF-8 for the
 * lifetime of an object. The Windows tests all go through one handle lookup.
 */
#include "platform/console.hpp"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tort::platform {

#ifndef _WIN32

bool IsConsole(std::FILE* stream) {
    return isatty(fileno(stream)) == 1;
}

bool ConsoleErasesLine(std::FILE* stream) {
    return IsConsole(stream);
}

Utf8Console::Utf8Console() = default;
Utf8Console::~Utf8Console() = default;

#else

namespace {

HANDLE ConsoleOf(std::FILE* stream) {
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console's handle, so pipes, files and NUL give null.
    return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) ? h : nullptr;
}

}  // namespace

bool IsConsole(std::FILE* stream) {
    return ConsoleOf(stream) != nullptr;
}

bool ConsoleErasesLine(std::FILE* stream) {
    const HANDLE h = ConsoleOf(stream);
    DWORD mode = 0;
    if (!h || !GetConsoleMode(h, &mode)) return false;
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

Utf8Console::Utf8Console() {
    if (!IsConsole(stdout) && !IsConsole(stderr)) return;
    previous_ = GetConsoleOutputCP();
    // Left at 0 when nothing was changed, so that the destructor restores only a code page this
    // object replaced.
    if (previous_ == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) previous_ = 0;
}

Utf8Console::~Utf8Console() {
    if (previous_ != 0) SetConsoleOutputCP(previous_);
}

#endif

}  // namespace tort::platform
