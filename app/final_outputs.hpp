// The end of a host run: the statistics' console and report lines, the run time, the
// final map and the result files.
#pragma once

#include "app/host_run.hpp"
#include "app/reporter.hpp"
#include "measure/measure.hpp"

namespace tort {

// False when a wanted final map or result file could not be written. A person's run
// (policy.explain) leads with the M-scalar of the points with pairs and its interval,
// then the report's M-scalar, and says once what its maps could not settle.
bool RunFinalStatistics(const HostRun& run, Reporter& out, const Measurement& m);

}  // namespace tort
