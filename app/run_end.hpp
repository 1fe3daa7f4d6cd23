// What the ordinary run and the run split into slabs share: the options the policy asks
// for, the stop lines of a refused measurement, and the end of a measurement.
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

// What the run's policy asks of a measurement beyond its settings (the executor, the
// stop and the schedule are the caller's).
MeasureOptions PolicyOptions(const RunSettings& s, const RunPolicy& policy);

// The stop lines of a measurement refused: the point stage and what the observer
// declined print their own.
void SayRefused(const HostRun& run, const HostObserver& observer, const Refusal& refusal);

// The end of a measurement: a stop (with the statistics of the points done, when the
// policy keeps them), the points outside, the statistics and the final files; the exit
// code. writeMean: as RunFinalStatistics takes it.
int Finish(HostRun& run, Reporter& out, const Measurement& m, const MeanMapWriter& writeMean);

}  // namespace tort
