// The run split into slabs of rows (--slabs), from the image on: every process reads its
// rows of the image and measures its part; process 0 reports and writes the files, as an
// ordinary run does, each process writing its rows of the maps.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/host_run.hpp"
#include "app/reporter.hpp"
#include "app/run.hpp"
#include "image/containers.hpp"

namespace tort {

// Process 0's run, the points file read already when one is given; the exit code.
int RunSlabs(HostRun& run, Reporter& out, const SlabDoor& factory,
             std::shared_ptr<const Image<std::int32_t>> coordinates);

}  // namespace tort
