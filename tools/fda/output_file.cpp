#include <filesystem>
#include <system_error>

#include "platform/files.hpp"
#include "platform/utf8_path.hpp"

#include "tools/fda/commands.hpp"
#include "tools/fda/error.hpp"

namespace tort::fdatool {

void PrepareOutput(const std::string& fn, bool force) {
    // A link counts as what stands at the name, a dangling one too: it is removed, never
    // written through.
    std::error_code ec;
    const bool link = std::filesystem::is_symlink(platform::PathFromUtf8(fn), ec);
    if (!platform::Exists(fn) && !link) return;
    if (!force) throw ToolError(fn + " exists; --force replaces it");
    if (!link && platform::IsDirectory(fn)) throw ToolError(fn + " is a folder");
    if (!platform::RemoveFile(fn)) throw ToolError(fn + ": cannot remove it");
}

}  // namespace tort::fdatool
