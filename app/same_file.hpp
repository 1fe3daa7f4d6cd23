// Outputs that would overwrite an input, or each other: found before anything is
// written, so a slip in the settings never destroys a file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "settings/settings.hpp"

namespace tort {

struct SameFile {
    std::string output;  // the key of the output
    std::string other;   // the key of the input or output it would overwrite
    std::string path;
};

// The first output of settings that is the same file as an input (IN, IN2, the
// parameter file) or an earlier output. Same file: the same file identity when both
// exist (links, symlinks, ./x and x), the same resolved path otherwise.
std::optional<SameFile> FindSameFile(const RunSettings& settings,
                                     const std::filesystem::path& parameterFile);

}  // namespace tort
