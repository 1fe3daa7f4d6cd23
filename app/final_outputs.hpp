// The end of a host run: the statistics' console and report lines, the run time, and
// the final map.
#pragma once

#include "app/host_run.hpp"
#include "app/input_stages.hpp"
#include "app/reporter.hpp"
#include "measure/point_loop.hpp"

namespace tort {

// False when a wanted final map or result file could not be written.
bool RunFinalStatistics(const HostRun& run, Reporter& out, const HostInput& in, LoopResult loop);

}  // namespace tort
