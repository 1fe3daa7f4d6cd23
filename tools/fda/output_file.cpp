/*
 * Clears the way for an output file: a missing path passes at once, while an existing one is
 * removed, and only under force and if it is no folder.
 */
#include "platform/files.hpp"

#include "tools/fda/commands.hpp"
#include "tools/fda/error.hpp"

namespace tort::fdatool {

void PrepareOutput(const std::string& fn, bool force) {
    if (!platform::Exists(fn)) return;
    if (!force) throw ToolError(fn + " exists; --force replaces it");
    if (platform::IsDirectory(fn)) throw ToolError(fn + " is a folder");
    if (!platform::RemoveFile(fn)) throw ToolError(fn + ": cannot remove it");
}

}  // namespace tort::fdatool
