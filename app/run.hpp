// The measurement run: from the parameter file to the report and the final map.
#pragma once

#include <functional>

namespace tort {

struct HostRun;
struct HostInput;
struct LoopResult;
class Reporter;

// The point loop of a run, with the run's per-point console lines, report lines and
// files. Empty: the library's loop in this process.
using PointLoopRunner = std::function<LoopResult(const HostRun&, Reporter&, const HostInput&)>;

// Runs one measurement; returns the process exit code. loop replaces the point loop
// (the MPI build spreads the points over its processes).
int RunMain(int argc, char** argv, const PointLoopRunner& loop = {});

}  // namespace tort
