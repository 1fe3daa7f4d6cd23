// The run shell: from the command line or the parameter file to the report and the
// final map. The MPI build drives it with its own schedule of the points.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "measure/input.hpp"
#include "measure/observer.hpp"
#include "measure/point_schedule.hpp"
#include "measure/settings.hpp"
#include "measure/slab_comm.hpp"
#include "measure/starting_points.hpp"

namespace tort {

// The schedule of a run's points once its settings are read; empty: all in this process.
using ScheduleFactory =
    std::function<std::unique_ptr<PointSchedule>(const RunSettings& settings, int threads)>;

// The processes of a run that splits the volume into slabs (--slabs), once its settings
// are read: the factory has told the other processes to join the run. Empty: the run is
// one slab.
using SlabsFactory = std::function<std::unique_ptr<SlabGroups>(const RunSettings& settings)>;
struct SlabDoor {
    int processes = 1;  // the slabs a run with --slabs is split into
    SlabsFactory start;
};

// Runs one measurement; returns the process exit code.
int RunMain(int argc, char** argv, const ScheduleFactory& schedule = {},
            const SlabDoor& slabs = {});

// A process other than 0 of a run split into slabs: its part of the run, silent; it
// writes its rows of the maps.
void ServeSlabRun(const RunSettings& settings, SlabGroups& groups);

// The observer of a process that measures points of a run another process reports: it
// writes each point's own file as the settings ask (never replacing one), and nothing
// else.
std::unique_ptr<MeasureObserver> PointFilesOnly(const RunSettings& settings,
                                                const MeasureInput& input,
                                                const StartingPoints& points);

// The one ERROR line the program prints for a failure that ends it (memory, the
// unexpected).
std::string FailureLine(const std::exception_ptr& failure);

}  // namespace tort
