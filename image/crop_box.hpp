// The crop of a loaded image: the box the measurement works in.
#pragma once

#include <cstdint>

namespace tort {

// Inclusive bounds in the coordinates of the image as loaded, and the cropped extents
// (Wnew x Hnew x Znew, Tnew voxels).
struct CropBox {
    std::int32_t minX = 0, maxX = 0, minY = 0, maxY = 0, minZ = 0, maxZ = 0;
    std::int32_t Wnew = 0, Hnew = 0, Znew = 0, Tnew = 0;
};

}  // namespace tort
