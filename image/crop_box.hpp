// The crop of a loaded image: the box the measurement works in.
#pragma once

#include <cstdint>

namespace tort {

// Inclusive bounds in the coordinates of the image as loaded, and the cropped extents:
// W x H x Z, that is voxels in all.
struct CropBox {
    std::int32_t minX = 0, maxX = 0, minY = 0, maxY = 0, minZ = 0, maxZ = 0;
    std::int32_t W = 0, H = 0, Z = 0, voxels = 0;
};

}  // namespace tort
