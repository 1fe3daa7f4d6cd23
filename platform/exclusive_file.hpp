// New files that no one else can have made or pointed elsewhere: a name beside a final
// name, created only when nothing is there yet (never an existing file, never through a
// link someone left at that name).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tort::platform {

// Creates the file for writing ("wb") when nothing exists at the name: O_CREAT | O_EXCL |
// O_NOFOLLOW on Linux (mode 0666 less the umask, as fopen gives), CREATE_NEW on Windows.
// nullptr when anything is there, or on any other failure.
std::FILE* CreateExclusive(std::string_view utf8);

// Opens the file for writing ("wb"), emptying a file there, but never through a link: a
// link at the name is removed and a new file made in its place (O_NOFOLLOW on Linux, the
// reparse point's own attributes on Windows). nullptr on failure.
std::FILE* OpenReplacingLink(std::string_view utf8);

struct TemporaryFile {
    std::FILE* file = nullptr;  // open for writing; the caller closes it
    std::string name;
};

// A new temporary file beside final: final + ".tmp" + process id + "-" + a random number,
// made with CreateExclusive (another name is drawn while a name is taken). file is null
// when none could be created.
TemporaryFile CreateTemporaryBeside(std::string_view final);

}  // namespace tort::platform
