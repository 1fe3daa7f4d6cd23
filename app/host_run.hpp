// What the host shell holds for one run: the parameter file and its settings, the
// clock and the thread count. The measurement's own values live in the library.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "app/output_folder.hpp"
#include "app/parameters.hpp"
#include "common/clock.hpp"
#include "common/console.hpp"
#include "common/executor.hpp"
#include "measure/run_policy.hpp"
#include "measure/subvolumes.hpp"

namespace tort {

struct HostRun {
    std::filesystem::path parameterFile;
    pugi::xml_document document;  // as parsed; re-read for the preview keys
    RunSettings settings;
    MsClock clock;
    int startMs = 0;
    int threads = 1;                           // threads the per-point work may use
    std::unique_ptr<Executor> executor;        // those threads, started once
    bool quiet = false;                        // only errors and warnings on the console
    bool verbose = false;                      // each point's stage lines on a terminal too
    bool wroteIncomplete = false;              // a stop left the statistics of the points done
    bool replaceOutputs = false;               // earlier results give way (--force)
    RunPolicy policy;                          // the host's, or a person's command line
    bool reporting = true;                     // its console and files speak (rank 0 of a run)
    int ranksPerNode = 1;                      // the run's processes on one machine
    std::vector<std::string> parameterFaults;  // what the parameter file got wrong
    std::optional<Subvolumes> subvolumes;      // the size analysis, when asked for
    // A command line's folder, published at the end; opened by the run's observer, which
    // otherwise only reads the run, once the inputs pass their checks.
    mutable OutputFolder output;
};

// An error line of a stop.
void StopLine(const std::string& line);

}  // namespace tort
