// A C stream that closes itself, and the size of a regular file: what the .fda readers
// and writers share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/files.hpp"

namespace tort::detail {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

inline File OpenFile(const std::string& fn, const char* mode) {
    return File(platform::OpenFile(fn, mode));
}

// Size in bytes of a regular file, or -1.
inline std::int64_t RegularFileSize(const std::string& fn) {
    return platform::RegularFileSize(fn);
}

}  // namespace tort::detail
