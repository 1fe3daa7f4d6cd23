// The starting points of a command-line run, read or chosen before any heavy work, each
// mistake named once: the points file first (by its line), then each point outside the
// cropped volume; points chosen for the user in the phase being measured.
#pragma once

#include <cstdint>
#include <optional>

#include "app/host_run.hpp"
#include "app/reporter.hpp"
#include "image/containers.hpp"
#include "measure/measure.hpp"

namespace tort {

// The points file of the settings, read before the image: nothing (after one ERROR line
// naming the file, and the line and what it holds) when it cannot be read or a line is
// not x;y;z.
std::optional<Image<std::int32_t>> ReadPointsFileFirst(const std::string& file);

// The point source of a command-line run: the coordinates read first (each point outside
// the cropped volume named before the stop), the points chosen for the user, or the
// particles of an image as the host takes them.
PointSource CommandLinePoints(const HostRun& run, Reporter& out,
                              std::optional<Image<std::int32_t>> coordinates);

}  // namespace tort
