// Positioning a C stream anywhere in a file of any size: std::fseek takes a long, which
// is 32 bits on Windows.
#pragma once

#include <cstdint>
#include <cstdio>

namespace tort::platform {

// Moves the stream to the byte offset from the file's start; false on failure.
bool SeekFile(std::FILE* f, std::int64_t offset);

}  // namespace tort::platform
