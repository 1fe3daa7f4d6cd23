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

// Opens and loads an image as 8 bits, as both image stages do: "Trying to open file",
// then the stop for a missing or unreadable file. what names the image in the
// out-of-memory message. False when the run stops.
bool LoadImageStage(const RunState& state, Reporter& out, const std::string& path,
                    F3DTModel<unsigned char>& image, bool& img2D, const std::string& what);

// A stop: main's line, then the wait.
void StopLine(const RunState& state, const std::string& line);

}  // namespace tort
