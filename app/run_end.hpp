// The end of a run: the stop lines of a refused measurement, and the end of a measurement.
#pragma once

#include "app/final_outputs.hpp"
#include "app/host_observer.hpp"
#include "app/host_run.hpp"
#include "app/reporter.hpp"
#include "measure/measure.hpp"

namespace tort {

// Exit codes of a run that completed or stopped on an error.
constexpr int kCompleted = 0;
constexpr int kStopped = 1;

// The stop lines of a measurement refused: the point stage and what the observer
// declined print their own.
void SayRefused(const HostRun& run, const HostObserver& observer, const Refusal& refusal);

// The end of a measurement, at every process of the run (all): a stop (with the
// statistics of the points done, when the policy keeps them), the points outside, the
// statistics and the final files; the exit code.
int Finish(HostRun& run, Reporter& out, const Measurement& m, Comm& all);

}  // namespace tort
