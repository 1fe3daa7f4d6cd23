// A C stream that closes itself, and the size of a regular file: what the .fda readers
// and writers share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace tort::detail {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

inline File OpenFile(const std::string& fn, const char* mode) {
    return File(std::fopen(fn.c_str(), mode));
}

// Size in bytes of a regular file, or -1.
inline std::int64_t RegularFileSize(const std::string& fn) {
    std::error_code ec;
    const auto st = std::filesystem::status(fn, ec);
    if (ec || !std::filesystem::is_regular_file(st)) return -1;
    const auto size = std::filesystem::file_size(fn, ec);
    if (ec) return -1;
    return static_cast<std::int64_t>(size);
}

}  // namespace tort::detail
