// The run shell: from the command line or the parameter file to the report and the
// final map. Every process of a run runs it alike; the MPI build hands it its processes.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "common/comm.hpp"
#include "settings/settings.hpp"

namespace tort {

// The processes a door starts the run with. start: every process calls it once the
// settings are read, with the threads of its executor and whether the console is quiet,
// and gets the run's groups (its slabs with --slabs, else groups of one slab each);
// empty: one process. rank 0 reports: its console and files speak, the other processes'
// do not.
struct ProcessDoor {
    int processes = 1;
    int rank = 0;
    std::function<std::unique_ptr<ProcessGroups>(const RunSettings& settings, int threads,
                                                 bool quiet)>
        start;
    // The most processes of the run on one machine: they share its memory.
    int ranksPerNode = 1;
};

// Runs one measurement; returns the process exit code.
int RunMain(int argc, char** argv, const ProcessDoor& processes = {});

// The one ERROR line the program prints for a failure that ends it (memory, the
// unexpected).
std::string FailureLine(const std::exception_ptr& failure);

}  // namespace tort
