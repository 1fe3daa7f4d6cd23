// The end of a host run: the statistics' console and report lines, the run time, the
// final map and the result files.
#pragma once

#include "app/host_run.hpp"
#include "app/reporter.hpp"
#include "common/comm.hpp"
#include "measure/measure.hpp"

namespace tort {

// False when a wanted final map or result file could not be written. A person's run
// (policy.explain) leads with the M-scalar of the points with pairs and its interval,
// then the report's M-scalar, and says once what its maps could not settle. Every process
// of the run calls it: each writes its rows of the mean map (all: every process, in the
// order of their rows), the reporting process the rest.
bool RunFinalStatistics(const HostRun& run, Reporter& out, const Measurement& m, Comm& all);

}  // namespace tort
