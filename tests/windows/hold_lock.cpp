// Another run's hold on an output folder, for the Windows tests: takes the lock file as
// the program does (platform::FolderLock) and keeps it until a line arrives on standard
// input, or until it is killed, which must let go of it as well.
//
//   hold_lock LOCK_FILE      prints "held" once held, "released" when it lets go
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/folder_lock.hpp"
#include "platform/utf8_path.hpp"

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fputs("usage: hold_lock LOCK_FILE\n", stderr);
        return 2;
    }
    const std::string lock = tort::platform::Utf8FromPath(std::filesystem::path(argv[1]));
    std::string holder;
    std::optional<tort::platform::FolderLock> held =
        tort::platform::FolderLock::Take(lock, &holder);
    if (!held) {
        std::fprintf(stderr, "hold_lock: the lock is held by %s\n", holder.c_str());
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    char line[16];
    (void)std::fgets(line, sizeof line, stdin);
    held.reset();
    std::puts("released");
    std::fflush(stdout);
    return 0;
}
