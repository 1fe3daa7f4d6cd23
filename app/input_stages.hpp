// The host's input stages: load and test the image, take its centre of mass, crop it
// and obtain the starting points, with the console lines of each stage.
#pragma once

#include <optional>

#include "app/host_run.hpp"
#include "app/reporter.hpp"
#include "measure/input.hpp"
#include "measure/starting_points.hpp"

namespace tort {

struct HostInput {
    MeasureInput input;
    StartingPoints points;
};

// Empty when the run stops; the stop's console lines have been printed.
std::optional<HostInput> RunInputStages(const HostRun& run, Reporter& out);

}  // namespace tort
