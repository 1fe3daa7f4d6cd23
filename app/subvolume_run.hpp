// The size analysis of a person's run (--subvolumes): after the whole volume, its
// sub-volumes measured, and a console line per size with the mean and spread of each
// figure; the rows go to results.json and subvolumes.csv.
#pragma once

#include "app/host_run.hpp"
#include "app/reporter.hpp"
#include "measure/measure.hpp"

namespace tort {

void RunSubvolumes(HostRun& run, Reporter& out, const Measurement& m);

// The mean and standard deviation (population) of the values a size's sub-volumes give,
// over those that give one; nothing when none does.
struct Spread {
    double mean = 0.0, sd = 0.0;
    std::int32_t of = 0;
};
std::optional<Spread> SpreadOf(const std::vector<std::optional<double>>& values);

}  // namespace tort
