// The run's rasters, each published atomically (image/fda_publish.hpp).
#pragma once

#include <string>

#include "image/containers.hpp"

namespace tort {

// Saves a map of the cropped size as a 2D raster (the first W x H values) when is2D,
// as a volume with its header otherwise. replace: whether an existing file may be
// replaced. False when the file could not be written (or exists and may not be
// replaced); nothing is left behind then.
template <class T>
bool SaveMap(const Volume<T>& map, const std::string& fn, bool is2D, bool replace);

// Saves an image, replacing an existing file in one step.
bool SaveSliceReplacing(const Image<double>& slice, const std::string& fn);

}  // namespace tort
