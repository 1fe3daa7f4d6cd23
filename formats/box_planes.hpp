// What the readers of a box of rows share: the box's rows handed over a plane at a time,
// so that a reader holds one plane's rows in their stored type, never the whole box.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "formats/format_error.hpp"
#include "formats/raster.hpp"
#include "image/row_box.hpp"

namespace tort::formats {

// Called for each plane z of the box in turn, z0 first, with the rows [y0, y1) of that
// plane as a raster of W x box.Rows() x 1 (one raster, refilled for each plane).
using PlaneRows = std::function<void(std::int64_t z, const Raster& rows)>;

// What is said of a box that does not fit the image: the file no longer has the size
// the box was planned for.
inline std::string BoxOutsideText(const std::string& path, const RowBox& box, std::int64_t W,
                                  std::int64_t H, std::int64_t Z) {
    return path + ": rows " + std::to_string(box.y0) + " to " + std::to_string(box.y1) +
           " of planes " + std::to_string(box.z0) + " to " + std::to_string(box.z1) +
           " are not within its " + std::to_string(W) + " x " + std::to_string(H) + " x " +
           std::to_string(Z) + " voxels";
}

// Throws FormatError with that text when the box does not fit.
inline void CheckBoxFits(const std::string& path, const RowBox& box, std::int64_t W, std::int64_t H,
                         std::int64_t Z) {
    if (!BoxFits(box, H, Z)) throw FormatError(BoxOutsideText(path, box, W, H, Z));
}

}  // namespace tort::formats
