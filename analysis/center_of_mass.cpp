/*
 * Averages voxel coordinates into centres, for all non-zero voxels of a phase together or for each
 * label apart. The first case is handed to the header's CentreOfMassWhere; the second makes its
 * own raster pass, using the result vector itself for the running sums until the counts divide
 * them.
 */
#include "analysis/center_of_mass.hpp"

namespace tort {

Centre CentreOfMass(const Volume<unsigned char>& phase) {
    return CentreOfMassWhere(phase.data(), phase.GetW(), phase.GetH(), phase.GetZ(),
                             [](unsigned char level) { return level != 0; });
}

std::vector<Centre> ParticleCentres(const Volume<std::int32_t>& labels, std::int32_t count) {
    // A negative count would convert to a huge size, so it is taken as 0 and gives an empty
    // result.
    const std::size_t N = count < 0 ? 0 : static_cast<std::size_t>(count);
    std::vector<Centre> centres(N);
    std::vector<std::int64_t> voxels(N, 0);
    const std::int64_t W = labels.GetW();
    const std::int64_t H = labels.GetH();
    const std::int64_t Z = labels.GetZ();
    const std::int32_t* v = labels.data();
    std::int64_t u = 0;
    for (std::int64_t s = 0; s < Z; ++s) {
        for (std::int64_t j = 0; j < H; ++j) {
            for (std::int64_t i = 0; i < W; ++i, ++u) {
                const std::int32_t L = v[u];
                // Label L uses element L - 1, so this test also keeps both vectors from being
                // indexed out of range.
                if (L < 1 || static_cast<std::size_t>(L) > N) continue;
                Centre& c = centres[static_cast<std::size_t>(L) - 1];
                c.x += static_cast<double>(i);
                c.y += static_cast<double>(j);
                c.z += static_cast<double>(s);
                ++voxels[static_cast<std::size_t>(L) - 1];
            }
        }
    }
    for (std::size_t k = 0; k < N; ++k) {
        // A label without voxels keeps its initial zeros instead of becoming 0/0.
        if (voxels[k] > 0) {
            const auto n = static_cast<double>(voxels[k]);
            centres[k].x /= n;
            centres[k].y /= n;
            centres[k].z /= n;
        }
    }
    return centres;
}

}  // namespace tort
