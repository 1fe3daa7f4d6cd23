// Crop of the main image to the bounding box of what matters for the measurement.
#pragma once

#include <cstdint>

#include "image/containers.hpp"
#include "image/crop_box.hpp"

namespace tort {

// Replaces phase (and mask when hasMask, the sample mask) by the smallest box holding
// every non-zero voxel of the reference volume: mask when hasMask, phase otherwise (mask
// is then neither read nor changed), and returns the box.
// A reference volume without any non-zero voxel leaves the volumes as they are and
// reports the whole volume as the box.
// Cost: one pass over the reference volume, then a copy; each volume is cropped into
// a fresh container that is then moved in, so the peak is one uncropped volume plus
// its cropped copy.
CropBox CropToForeground(Volume<unsigned char>& phase, Volume<unsigned char>& mask, bool hasMask);

// The box of the voxels of a W x H x Z buffer whose level keep accepts, or the whole
// volume when there is none: the box of CropToForeground, for callers that read an image whose
// levels are not yet rewritten. One pass, row by row: the first and the last kept voxel
// of a row are all it adds to the box.
template <class Keep>
CropBox BoxWhere(const unsigned char* v, std::int64_t W, std::int64_t H, std::int64_t Z,
                 Keep&& keep) {
    std::int64_t minX = W, maxX = 0, minY = H, maxY = 0, minZ = Z, maxZ = 0;
    for (std::int64_t z = 0; z < Z; ++z) {
        for (std::int64_t y = 0; y < H; ++y) {
            const unsigned char* row = v + (z * H + y) * W;
            std::int64_t first = 0;
            while (first < W && !keep(row[first]))
                ++first;
            if (first == W) continue;
            std::int64_t last = W - 1;
            while (!keep(row[last]))
                --last;
            if (first < minX) minX = first;
            if (last > maxX) maxX = last;
            if (y < minY) minY = y;
            if (y > maxY) maxY = y;
            if (z < minZ) minZ = z;
            if (z > maxZ) maxZ = z;
        }
    }
    if (minX > maxX) minX = 0, maxX = W - 1, minY = 0, maxY = H - 1, minZ = 0, maxZ = Z - 1;
    CropBox b;
    b.minX = static_cast<std::int32_t>(minX);
    b.maxX = static_cast<std::int32_t>(maxX);
    b.minY = static_cast<std::int32_t>(minY);
    b.maxY = static_cast<std::int32_t>(maxY);
    b.minZ = static_cast<std::int32_t>(minZ);
    b.maxZ = static_cast<std::int32_t>(maxZ);
    b.W = b.maxX - b.minX + 1;
    b.H = b.maxY - b.minY + 1;
    b.Z = b.maxZ - b.minZ + 1;
    b.voxels = b.Z * b.W * b.H;
    return b;
}

}  // namespace tort
