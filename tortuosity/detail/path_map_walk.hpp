// The walk of a geodesic path down a distance map, inline for the callbacks that mark it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "distance/steps.hpp"
#include "image/containers.hpp"

namespace tort {

// Greedy descent: each round moves to the neighbour with the lowest value, whatever the step's
// length. The value falls strictly at each move, so no voxel is arrived at twice and the walk ends
// at a local minimum.
template <class Mark>
void WalkDown(const Volume<double>& Map3D, const Volume<unsigned char>& M, std::int32_t startPoint,
              const Steps& steps, Mark&& mark) {
    const std::vector<Step> list = StepList(steps);
    const std::int32_t W = Map3D.GetW(), H = Map3D.GetH(), Z = Map3D.GetZ();
    const auto index = [&](std::int32_t x, std::int32_t y, std::int32_t z) {
        // Widened before multiplying, so the product cannot overflow 32 bits.
        return (static_cast<std::int64_t>(z) * H + y) * W + x;
    };
    std::int32_t x = 0, y = 0, z = 0;
    VoxelCoordinates(x, y, z, W, H, Z, startPoint);
    mark(static_cast<std::int64_t>(startPoint));
    for (;;) {
        const Step* best = nullptr;
        // Starting from the voxel's own value makes an equal neighbour no progress; a plateau ends
        // the walk.
        double lowest = Map3D(z, y, x);
        for (const Step& s : list) {
            const std::int32_t nx = x + s.offset.dx, ny = y + s.offset.dy, nz = z + s.offset.dz;
            if (nx < 0 || nx >= W || ny < 0 || ny >= H || nz < 0 || nz >= Z) continue;
            if (M(nz, ny, nx) == 0) continue;
            // The voxels crossed lie between the two ends, inside the volume.
            bool allowed = true;
            for (const VoxelOffset& c : s.crossed)
                allowed = allowed && M(z + c.dz, y + c.dy, x + c.dx) != 0;
            if (!allowed) continue;
            // Strictly lower only; a NaN never compares lower.
            const double v = Map3D(nz, ny, nx);
            // On a tie the step listed first wins, so the order of StepList decides the path.
            if (v < lowest) {
                lowest = v;
                best = &s;
            }
        }
        if (best == nullptr) return;
        // Offsets are relative to the voxel being left, so these marks must come before x, y and z
        // move.
        for (const VoxelOffset& c : best->crossed)
            mark(index(x + c.dx, y + c.dy, z + c.dz));
        x += best->offset.dx;
        y += best->offset.dy;
        z += best->offset.dz;
        mark(index(x, y, z));
    }
}

template <class Mark>
void WalkDown(const Volume<double>& Map3D, const Volume<unsigned char>& M, std::int32_t startPoint,
              Mark&& mark) {
    WalkDown(Map3D, M, startPoint, Steps{}, std::forward<Mark>(mark));
}

}  // namespace tort
