// What the host shell holds for one run: the parameter file and its settings, the
// clock and the thread count. The measurement's own values live in the library.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "app/parameters.hpp"
#include "common/clock.hpp"
#include "common/console.hpp"
#include "common/executor.hpp"

namespace tort {

struct HostRun {
    std::filesystem::path parameterFile;
    pugi::xml_document document;  // as parsed; re-read for the preview keys
    RunSettings settings;
    MsClock clock;
    int startMs = 0;
    int threads = 1;                     // threads the per-point work may use
    std::unique_ptr<Executor> executor;  // those threads, started once
    bool quiet = false;                  // only errors and warnings on the console
    // A person's command line rather than a host: the inputs are read and checked before
    // any output is made (the output folder and report come once they pass), an empty
    // set of starting points stops the run, the mistakes are named up front, and the
    // lines of the checks the host mode does not make (points in isolated parts, the
    // resampled interval) are printed.
    bool commandLine = false;
    std::vector<std::string> parameterFaults;  // what the parameter file got wrong
};

// An error line of a stop.
void StopLine(const std::string& line);

}  // namespace tort
