#include <filesystem>

#include "tools/fda/commands.hpp"
#include "tools/fda/error.hpp"

namespace tort::fdatool {

void PrepareOutput(const std::string& fn, bool force) {
    std::error_code ec;
    if (!std::filesystem::exists(fn, ec)) return;
    if (!force) throw ToolError(fn + " exists; --force replaces it");
    if (std::filesystem::is_directory(fn, ec)) throw ToolError(fn + " is a folder");
    if (!std::filesystem::remove(fn, ec) || ec) throw ToolError(fn + ": cannot remove it");
}

}  // namespace tort::fdatool
