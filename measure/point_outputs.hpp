// What a point's maps become outside the loop, as values: the preview slice a host
// displays, and the content and name of the point's own file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "image/containers.hpp"
#include "measure/input.hpp"
#include "measure/point_result.hpp"
#include "measure/settings.hpp"
#include "measure/starting_points.hpp"

namespace tort {

// The preview slice of a point's tortuosity map: the plane along its axis of the cropped
// volume, with the markers for voxels outside the phase and phase voxels without
// tortuosity. A plane or axis outside the volume gives a single 0.0 pixel.
Image<double> PreviewSlice(const MeasureInput& in, const PointMaps& maps, const PreviewPlane& p);

// Whether the plane lies inside the cropped volume.
bool PlaneInside(const MeasureInput& in, const PreviewPlane& p);

// The name of point k's own file, or empty when the settings ask for none.
std::string PointFileName(const RunSettings& set, std::int32_t k);

// The content of a point's own file: its tortuosity map (doubles), its paths (bytes, 255
// on the paths from every other reached point down to it), or both (the map with the
// paths marked at ten times its largest value). None when the settings ask for none.
using PointFileContent = std::variant<Volume<unsigned char>, Volume<double>>;
std::optional<PointFileContent> PointFile(const RunSettings& set, const MeasureInput& in,
                                          const StartingPoints& points, const PointMaps& maps);

}  // namespace tort
