// The program's own file, where its parameter file lies beside it.
#pragma once

#include <filesystem>

namespace tort::platform {

// Linux: argv0 when it names a folder (the program as it was started, links kept),
// otherwise the file the kernel started. Windows: the module's own file, whatever
// argv[0] says, so that a host that starts the program by its bare name from another
// working folder still finds the parameter file.
std::filesystem::path ExecutablePath(const char* argv0);

}  // namespace tort::platform
