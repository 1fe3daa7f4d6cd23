// The maps of a run also as TIFF files beside their .fda files, with the voxel size and
// unit in their tags, for the viewers people have (when the settings ask for them).
#pragma once

#include <string>

#include "app/host_run.hpp"
#include "app/reporter.hpp"
#include "measure/measure.hpp"

namespace tort {

// The TIFF file beside an .fda map: its name with .tif for .fda ("mean_tortuosity.tif").
std::string TiffPathOf(const std::string& fdaPath);

// Each map the run wrote (the mean map, and the axes' local tortuosity and parts), read
// back from its .fda file; a warning for one that cannot be written.
void WriteTiffMaps(const HostRun& run, Reporter& out, const Measurement& m);

}  // namespace tort
