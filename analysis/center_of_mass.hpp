// Centres of mass of the foreground of a volume and of each labelled particle.
#pragma once

#include <cstdint>
#include <vector>

#include "image/centre.hpp"
#include "image/containers.hpp"

namespace tort {

// Centre of the phase's non-zero voxels: the coordinates are summed in double in raster
// order, then divided by the count. (0, 0, 0) without foreground. One raster pass.
Centre CentreOfMass(const Volume<unsigned char>& phase);

// The same centre over the voxels of a W x H x Z buffer whose level inPhase accepts:
// for callers that read an image whose levels are not yet rewritten. The sums are of
// whole numbers far below 2^53, so each is exact whatever the order of its terms: a
// row's terms are added as integers first, which is the same double.
template <class InPhase>
Centre CentreOfMassWhere(const unsigned char* v, std::int64_t W, std::int64_t H, std::int64_t Z,
                         InPhase&& inPhase) {
    double x = 0.0, y = 0.0, z = 0.0;
    std::int64_t count = 0;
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
            count += inRow;
        }
    }
    if (count > 0) {
        x /= static_cast<double>(count);
        y /= static_cast<double>(count);
        z /= static_cast<double>(count);
    }
    return {x, y, z};
}

// The centres of the particles labelled 1..count: element k - 1 the centre of the
// voxels labelled k, summed as CentreOfMass does; (0, 0, 0) for a label without voxels.
// Labels outside 1..count are background. One raster pass.
std::vector<Centre> ParticleCentres(const Volume<std::int32_t>& labels, std::int32_t count);

}  // namespace tort
