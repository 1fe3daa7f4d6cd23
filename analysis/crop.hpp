// Crop of the main image to the bounding box of what matters for the measurement.
#pragma once

#include <cstdint>

#include "image/containers.hpp"

namespace tort {

// Replaces I (and M when tomo) by the smallest box holding every non-zero voxel of the
// reference volume: M when tomo, I otherwise (M is then neither read nor changed).
// Outputs the box's extents, its voxel count and its inclusive bounds in the
// coordinates of the volume on entry; their incoming values are ignored. Note the
// order: each maximum comes before its minimum.
// A reference volume without any non-zero voxel leaves the volumes as they are and
// reports the whole volume as the box.
// Cost: one pass over the reference volume, then a copy; each volume is cropped into
// a fresh container that is then moved in, so the peak is one uncropped volume plus
// its cropped copy.
void ReshapeCut(F3DTModel<unsigned char>& I, F3DTModel<unsigned char>& M, const bool& tomo,
                std::int32_t& Wnew, std::int32_t& Hnew, std::int32_t& Znew, std::int32_t& Tnew,
                std::int32_t& maxX, std::int32_t& minX, std::int32_t& maxY, std::int32_t& minY,
                std::int32_t& maxZ, std::int32_t& minZ);

}  // namespace tort
