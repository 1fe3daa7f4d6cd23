// Whether two names lead to one file.
#pragma once

#include <optional>
#include <string_view>

namespace tort::platform {

// For two existing files: whether they are one (Linux: device and inode; Windows: volume
// serial number and file index, which the C library's stat leaves at 0). nullopt when
// either cannot be looked at.
std::optional<bool> SameExistingFile(std::string_view a, std::string_view b);

// For names of which one at least does not exist yet: whether they resolve to the same
// path (Windows compares names without regard to case, as its file systems do).
bool SameResolvedPath(std::string_view a, std::string_view b);

}  // namespace tort::platform
