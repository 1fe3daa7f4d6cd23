// The maps of the axes of a run split into slabs, written by boxes: process 0 makes each
// file (a temporary one beside it), every process writes its own rows at their offsets,
// and process 0 publishes the file once all have written; the bytes are those of the
// whole map written by one process.
#pragma once

#include <functional>
#include <string>

#include "measure/settings.hpp"
#include "measure/slab_comm.hpp"
#include "measure/slab_directional.hpp"

namespace tort {

// cannotWrite (process 0's) hears the path of a map that could not be written.
SlabMapsSink SlabMapsWriter(const RunSettings& settings, SlabComm& comm, bool is2D,
                            std::function<void(const std::string&)> cannotWrite);

}  // namespace tort
