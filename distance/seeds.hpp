// Where a transform starts: the non-zero voxels of a seed volume, or a single voxel of a
// volume of the given size, which then needs no seed volume at all.
#pragma once

#include <cstdint>

#include "image/volume_view.hpp"

namespace tort {

struct Seeds {
    std::int64_t W = 0, H = 0, Z = 0;
    const unsigned char* volume = nullptr;  // W x H x Z; nullptr: the single voxel
    std::int64_t voxel = -1;                // in raster order, x fastest

    static Seeds Of(VolumeView<const unsigned char> start) {
        return {start.W, start.H, start.Z, start.data, -1};
    }
    static Seeds Single(std::int64_t W, std::int64_t H, std::int64_t Z, std::int64_t voxel) {
        return {W, H, Z, nullptr, voxel};
    }

    // A volume, or a voxel inside the size.
    bool Valid() const { return volume != nullptr || (voxel >= 0 && voxel < W * H * Z); }
    template <class T>
    bool Fit(const VolumeView<T>& v) const {
        return v.W == W && v.H == H && v.Z == Z;
    }
};

}  // namespace tort
