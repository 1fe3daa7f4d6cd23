// What a run measures, at every process: the image (loaded whole, or read by boxes of rows
// when the volume is split into slabs), the starting points the settings name and the
// writers of the maps. The reporting process says what it does and what it cannot read;
// the others are silent, and stop where it stops.
#pragma once

#include <memory>
#include <optional>

#include "app/host_run.hpp"
#include "app/reporter.hpp"
#include "common/comm.hpp"
#include "image/containers.hpp"
#include "measure/measure.hpp"

namespace tort {

struct RunInput {
    std::unique_ptr<VolumeReader> image;
    MeasureRequest request;  // its image the one above
};

// The input of the run: the image as the settings read it and every process can (a
// process that cannot stops them all: the others' line is printed once), its phase and
// outside, the points (coordinates read first by the reporting process, shared) and the
// sinks; none after the stop lines. processes: the run's.
std::optional<RunInput> ReadRunInput(HostRun& run, Reporter& out, ProcessGroups& processes,
                                     std::shared_ptr<const Image<std::int32_t>> coordinates);

}  // namespace tort
