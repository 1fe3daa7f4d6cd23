/*
 * Seeks with the 64-bit call on Windows and fseeko elsewhere, and refuses a negative offset before
 * either.
 */
#include "platform/seek_file.hpp"

#ifndef _WIN32
#include <sys/types.h>
#endif

namespace tort::platform {

bool SeekFile(std::FILE* f, std::int64_t offset) {
    if (offset < 0) return false;
#ifdef _WIN32
    return _fseeki64(f, offset, SEEK_SET) == 0;
#else
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

}  // namespace tort::platform
