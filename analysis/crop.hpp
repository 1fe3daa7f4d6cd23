// Crop of the main image to the bounding box of what matters for the measurement.
#pragma once

#include <cstdint>

#include "image/containers.hpp"

namespace tort {

// The crop: inclusive bounds in the coordinates of the volume before it, and the
// cropped extents (Wnew x Hnew x Znew, Tnew voxels).
struct CropBox {
    std::int32_t minX = 0, maxX = 0, minY = 0, maxY = 0, minZ = 0, maxZ = 0;
    std::int32_t Wnew = 0, Hnew = 0, Znew = 0, Tnew = 0;
};

// Replaces I (and M when tomo, the sample mask) by the smallest box holding every
// non-zero voxel of the reference volume: M when tomo, I otherwise (M is then neither
// read nor changed), and returns the box.
// A reference volume without any non-zero voxel leaves the volumes as they are and
// reports the whole volume as the box.
// Cost: one pass over the reference volume, then a copy; each volume is cropped into
// a fresh container that is then moved in, so the peak is one uncropped volume plus
// its cropped copy.
CropBox ReshapeCut(F3DTModel<unsigned char>& I, F3DTModel<unsigned char>& M, bool tomo);

}  // namespace tort
