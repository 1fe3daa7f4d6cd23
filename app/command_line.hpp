// The command line: no argument runs the host mode (the parameter file beside the
// program); a parameter file runs that file; options describe a run without any XML.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "measure/settings.hpp"

namespace tort {

struct CommandLine {
    enum class Mode { Host, ParameterFile, Options, Exit };
    Mode mode = Mode::Host;
    int exitCode = 0;  // for Exit: 0 after --help or --version, 2 for a bad command line

    std::filesystem::path parameterFile;  // ParameterFile
    RunSettings settings;                 // Options: every setting, paths absolute
    std::string writeParams;              // Options: save the equivalent parameter file here

    std::optional<int> threads;
    bool quiet = false;
};

// Parses argv; help, version and errors are printed here (errors: one line on
// standard error).
CommandLine ParseCommandLine(int argc, char** argv);

// Paths of a parameter file's settings made relative to the file's folder.
void ResolveAgainst(const std::filesystem::path& folder, RunSettings& settings);

// The parameter file that gives the same run as settings.
std::string ParameterFileText(const RunSettings& settings);

}  // namespace tort
