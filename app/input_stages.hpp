// The input stages of a run: load and test the image, take its centre of mass, crop
// it, obtain the starting points and make the accumulators.
#pragma once

#include "app/reporter.hpp"
#include "app/run_state.hpp"

namespace tort {

// False when the run stops; the stop's console lines have been printed.
bool RunInputStages(RunState& state, Reporter& out);

// Starting points from the particles of the image IN2 (one point per particle),
// optionally reduced to their centres of mass and projected onto the phase. False when
// the run stops.
bool StartingPointsFromParticles(RunState& state, Reporter& out);

// A stop: main's line, then the wait.
void StopLine(const RunState& state, const std::string& line);

}  // namespace tort
