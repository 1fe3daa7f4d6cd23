// The console a person watches, as against a pipe, a file or the null device that a host
// or a script reads.
#pragma once

#include <cstdio>

namespace tort::platform {

// Whether the stream is a console window or terminal (on Windows also not NUL, which the
// C library's isatty takes for one).
bool IsConsole(std::FILE* stream);

// Whether "ESC [ K" erases the rest of the console's line: asked of the console on
// Windows (from Windows 10 on), always on a terminal on Linux.
bool ConsoleErasesLine(std::FILE* stream);

// For the program's life: console output in UTF-8, as the program writes it (Windows
// consoles start in the OEM code page; the one found is restored at the end). Nothing to
// do on Linux.
class Utf8Console {
  public:
    Utf8Console();
    ~Utf8Console();
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

  private:
    [[maybe_unused]] unsigned previous_ = 0;  // the code page to restore (Windows)
};

}  // namespace tort::platform
