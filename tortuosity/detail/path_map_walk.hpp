// The walk of a geodesic path down a distance map, inline for the callbacks that mark it.
#pragma once

#include "image/containers.hpp"

namespace tort {

template <class Mark>
void WalkDown(const Volume<double>& Map3D, const Volume<unsigned char>& M, std::int32_t startPoint,
              Mark&& mark) {
    const std::int32_t W = Map3D.GetW(), H = Map3D.GetH(), Z = Map3D.GetZ();
    std::int32_t x = 0, y = 0, z = 0;
    VoxelCoordinates(x, y, z, W, H, Z, startPoint);
    mark(static_cast<std::int64_t>(startPoint));
    for (;;) {
        std::int32_t bx = x, by = y, bz = z;
        double best = Map3D(z, y, x);
        for (std::int32_t dx = -1; dx <= 1; ++dx) {
            const std::int32_t nx = x + dx;
            if (nx < 0 || nx >= W) continue;
            for (std::int32_t dy = -1; dy <= 1; ++dy) {
                const std::int32_t ny = y + dy;
                if (ny < 0 || ny >= H) continue;
                for (std::int32_t dz = -1; dz <= 1; ++dz) {
                    const std::int32_t nz = z + dz;
                    if (nz < 0 || nz >= Z) continue;
                    if (M(nz, ny, nx) == 0) continue;
                    // Strictly lower only; a NaN never compares lower.
                    const double v = Map3D(nz, ny, nx);
                    if (v < best) {
                        best = v;
                        bx = nx;
                        by = ny;
                        bz = nz;
                    }
                }
            }
        }
        if (bx == x && by == y && bz == z) return;
        x = bx;
        y = by;
        z = bz;
        mark((static_cast<std::int64_t>(z) * H + y) * W + x);
    }
}

}  // namespace tort
