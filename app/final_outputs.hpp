// The end of a host run: the statistics' console and report lines, the run time, the
// final map and the result files.
#pragma once

#include <functional>
#include <string>

#include "app/host_run.hpp"
#include "app/reporter.hpp"
#include "measure/measure.hpp"

namespace tort {

// Writes the mean map at a path, when it is not one process's to write alone.
using MeanMapWriter = std::function<bool(const std::string& path)>;

// False when a wanted final map or result file could not be written. A person's run
// (policy.explain) leads with the M-scalar of the points with pairs and its interval,
// then the report's M-scalar, and says once what its maps could not settle.
// writeMean (optional) writes the mean map in place of m.meanMap published here.
bool RunFinalStatistics(const HostRun& run, Reporter& out, const Measurement& m,
                        const MeanMapWriter& writeMean = {});

}  // namespace tort
