// The command line: no argument runs the host mode (the parameter file beside the
// program); a parameter file runs that file; options describe a run without any XML;
// `table RUN... -o table.csv` gathers the paper rows of run folders.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings.hpp"
#include "settings/settings_table.hpp"

namespace tort {

struct CommandLine {
    enum class Mode { Host, ParameterFile, Options, Table, Exit };
    Mode mode = Mode::Host;
    int exitCode = 0;  // for Exit: 0 after --help or --version, 2 for a bad command line

    std::filesystem::path parameterFile;  // ParameterFile
    RunSettings settings;                 // Options: every setting, paths absolute
    std::string writeParams;              // Options: save the equivalent parameter file here

    std::vector<std::string> tableRuns;  // Table: the run folders, in order
    std::string tableOutput;             // Table: the CSV file

    std::optional<std::int32_t> threads;  // as asked for, in either mode
    bool quiet = false;
    bool verbose = false;
    bool force = false;        // Options: earlier results in the output folder are replaced
    std::string outputFolder;  // Options: the folder whose staging folder the outputs name
};

// A setting as this command line names it: by its flag; the particles, which the
// parameter file reads as a switch, by their option.
std::string_view CommandLineName(const Setting& setting);

// Parses argv; help, version and errors are printed here (errors: one line on
// standard error).
CommandLine ParseCommandLine(int argc, char** argv);

}  // namespace tort
