// The walk of a geodesic path down a distance map, inline for the callbacks that mark it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "distance/steps.hpp"
#include "image/containers.hpp"

namespace tort {

// Picks the allowed step that ends on the lowest value below the current one, without weighing the
// step's length: from 5.0, with neighbours at 4.0 and 3.6, it goes to 3.6. Among equal values the
// first in the list wins. The result points into list, which must outlive it, and is null when no
// allowed neighbour is lower.
template <class ValueAt, class InDomain>
const Step* StepDown(const std::vector<Step>& list, std::int64_t x, std::int64_t y, std::int64_t z,
                     std::int64_t W, std::int64_t H, std::int64_t Z, ValueAt&& valueAt,
                     InDomain&& inDomain) {
    const Step* best = nullptr;
    double lowest = valueAt(x, y, z);
    for (const Step& s : list) {
        const std::int64_t nx = x + s.offset.dx, ny = y + s.offset.dy, nz = z + s.offset.dz;
        // Comes before inDomain and valueAt, which index the volume without a range check.
        if (nx < 0 || nx >= W || ny < 0 || ny >= H || nz < 0 || nz >= Z) continue;
        if (!inDomain(nx, ny, nz)) continue;
        // The voxels crossed lie between the two ends, inside the volume.
        bool allowed = true;
        for (const VoxelOffset& c : s.crossed)
            allowed = allowed && inDomain(x + c.dx, y + c.dy, z + c.dz);
        if (!allowed) continue;
        // Strictly lower only; a NaN never compares lower.
        const double v = valueAt(nx, ny, nz);
        if (v < lowest) {
            lowest = v;
            best = &s;
        }
    }
    return best;
}

// Marks the start without testing it against M, then for each step the voxels crossed followed by
// the voxel reached. The walk ends because each step lands on a strictly lower value, so no
// landing voxel can come twice.
template <class Mark>
void WalkDown(const Volume<double>& Map3D, const Volume<unsigned char>& M, std::int64_t startPoint,
              const Steps& steps, Mark&& mark) {
    const std::vector<Step> list = StepList(steps);
    const std::int64_t W = Map3D.W, H = Map3D.H, Z = Map3D.Z;
    const auto index = [&](std::int64_t x, std::int64_t y, std::int64_t z) {
        return (z * H + y) * W + x;
    };
    const auto valueAt = [&](std::int64_t x, std::int64_t y, std::int64_t z) {
        return Map3D.Data[index(x, y, z)];
    };
    const auto inDomain = [&](std::int64_t x, std::int64_t y, std::int64_t z) {
        return M.Data[index(x, y, z)] != 0;
    };
    std::int64_t x = 0, y = 0, z = 0;
    VoxelCoordinates(x, y, z, W, H, Z, startPoint);
    mark(startPoint);
    for (;;) {
        const Step* best = StepDown(list, x, y, z, W, H, Z, valueAt, inDomain);
        if (best == nullptr) return;
        // The crossed offsets count from the voxel the step leaves, so they are marked before x, y
        // and z move on.
        for (const VoxelOffset& c : best->crossed)
            mark(index(x + c.dx, y + c.dy, z + c.dz));
        x += best->offset.dx;
        y += best->offset.dy;
        z += best->offset.dz;
        mark(index(x, y, z));
    }
}

template <class Mark>
void WalkDown(const Volume<double>& Map3D, const Volume<unsigned char>& M, std::int64_t startPoint,
              Mark&& mark) {
    WalkDown(Map3D, M, startPoint, Steps{}, std::forward<Mark>(mark));
}

}  // namespace tort
