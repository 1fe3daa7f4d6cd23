// The voxel size the input file's own metadata gives (an HDF5 scan's pixel size at the
// sample), as the run's when the settings give none: every door and every process of a
// run takes it from the same file by the same rule.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "settings/settings.hpp"

namespace tort {

// Sets settings.voxelSize from the input file when it is empty and the file says so: in
// the unit the settings name (settings.unit), else in micrometres written after it.
// The console line that says what was taken, or why the file's size was not; nothing
// when the file says nothing, the size was given, or the file cannot be read (its
// loading says so). option: how the door's user gives the size (--voxel-size, or the
// VoxelSize key of a parameter file).
std::optional<std::string> TakeVoxelSizeOfFile(RunSettings& settings, std::string_view option);

}  // namespace tort
