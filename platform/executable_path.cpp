#include "platform/executable_path.hpp"

#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tort::platform {

#ifndef _WIN32

std::filesystem::path ExecutablePath(const char* argv0) {
    const std::string given = argv0 ? argv0 : "";
    if (given.find('/') != std::string::npos) return given;
    std::error_code ec;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) program = given;
    return program;
}

#else

std::filesystem::path ExecutablePath(const char* argv0) {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0) return std::filesystem::path(argv0 ? argv0 : "");
        if (n < name.size()) {
            name.resize(n);
            break;
        }
        name.resize(name.size() * 2);  // a long path: truncated, so ask again with room
    }
    // A long path comes back in the "\\?\" form; the parameter file's name is made from it
    // and reported as the user knows it.
    if (name.starts_with(L"\\\\?\\UNC\\"))
        name = L"\\\\" + name.substr(8);
    else if (name.starts_with(L"\\\\?\\"))
        name = name.substr(4);
    return std::filesystem::path(name);
}

#endif

}  // namespace tort::platform
