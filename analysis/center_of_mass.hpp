// Centres of mass of the foreground of a volume and of each labelled particle.
#pragma once

#include <cstdint>

#include "image/containers.hpp"

namespace tort {

// Centre of I's non-zero voxels in voxel coordinates, not rounded: the coordinates are
// summed in double in raster order, then divided by the count. (0, 0, 0) without
// foreground. One raster pass; always returns true.
bool CentreOfMass(const Volume<unsigned char>& I, double& x, double& y, double& z);

// The same centre over the voxels of a W x H x Z buffer whose level inPhase accepts:
// for callers that read an image whose levels are not yet rewritten. The sums are of
// whole numbers far below 2^53, so each is exact whatever the order of its terms: a
// row's terms are added as integers first, which is the same double.
template <class InPhase>
void CentreOfMassWhere(const unsigned char* v, std::int64_t W, std::int64_t H, std::int64_t Z,
                       InPhase&& inPhase, double& x, double& y, double& z) {
    x = 0.0;
    y = 0.0;
    z = 0.0;
    std::int32_t count = 0;
    std::int64_t u = 0;
    for (std::int64_t k = 0; k < Z; ++k) {
        for (std::int64_t j = 0; j < H; ++j, u += W) {
            std::int64_t inRow = 0;
            std::int64_t sumI = 0;
            for (std::int64_t i = 0; i < W; ++i) {
                const std::int64_t in = inPhase(v[u + i]) ? 1 : 0;
                inRow += in;
                sumI += in * i;
            }
            if (inRow == 0) continue;
            x += static_cast<double>(sumI);
            y += static_cast<double>(inRow * j);
            z += static_cast<double>(inRow * k);
            count += static_cast<std::int32_t>(inRow);
        }
    }
    if (count > 0) {
        x /= count;
        y /= count;
        z /= count;
    }
}

// Re-sizes x, y, z to nbLabel; element k - 1 gets the centre of the voxels labelled k,
// summed as CentreOfMass does; (0, 0, 0) for a label without voxels. Labels outside
// 1..nbLabel are background. One raster pass; always returns true.
bool ParticleCentres(const Volume<std::int32_t>& Label, const std::int32_t& nbLabel,
                     Array<double>& x, Array<double>& y, Array<double>& z);

}  // namespace tort
