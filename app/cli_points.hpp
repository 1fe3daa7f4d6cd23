// The starting points of a command-line run, read or chosen before any heavy work, each
// mistake named once: the points file first (by its line), then each point outside the
// cropped volume; points chosen for the user in the phase being measured.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/host_run.hpp"
#include "app/reporter.hpp"
#include "image/containers.hpp"
#include "measure/measure.hpp"

namespace tort {

// Whether the settings name a points file of coordinates (not particles, nor points to
// choose).
bool PointsFileGiven(const RunSettings& s);

// The points file of the settings, read before the image: nothing (after one ERROR line
// naming the file, and the line and what it holds) when it cannot be read or a line is
// not x;y;z.
std::shared_ptr<const Image<std::int32_t>> ReadPointsFileFirst(const std::string& file);

// The particle image, opened once the input is cropped (its stop lines printed when it
// cannot be read).
using ParticleOpener = std::function<Checked<std::unique_ptr<VolumeReader>>()>;

// The point source of a command-line run, by the engine's rule (PointSourceOf): the
// coordinates read first, the particles of an image read once the input is cropped, or
// the points chosen in the phase; each refusal's lines printed before the stop. Empty
// for the axes alone.
PointSource CommandLinePoints(const HostRun& run, Reporter& out,
                              std::shared_ptr<const Image<std::int32_t>> coordinates,
                              ParticleOpener particles);

}  // namespace tort
