// Projection of starting points that lie outside the phase onto the nearest phase voxel.
#pragma once

#include <cstdint>
#include <vector>

#include "distance/distance_transform.hpp"
#include "image/containers.hpp"

namespace tort {

// Farthest a point may move, in units of the 29-41-50 chamfer distance (about 345
// face steps).
constexpr std::int32_t kProjectionBound = 10000;

// For k = 1..P in increasing order (P = number of labelled voxels): the first voxel in
// raster order labelled k is the point; a label no longer present (its voxel taken by
// an earlier point) is skipped. A point where the phase is non-zero stays. Any other point
// leaves its voxel and moves to the first phase voxel in raster order at the least
// 29-41-50 chamfer distance from it (replacing any label there); a point farther than
// kProjectionBound from every phase voxel disappears.
// Cost: one unobstructed integer distance transform of the whole volume and two passes
// per point outside the phase; the seed volume is made once per call. The first voxel
// of each label is found in one pass up front and only searched again past it when an
// earlier point has taken it. Precondition: phase and labels have the same dimensions.
template <class T>
void ProjectOntoPhase(const Volume<T>& phaseImage, Volume<std::int32_t>& labels) {
    const std::int64_t n = labels.size();
    std::int32_t* lab = labels.data();
    const T* phase = phaseImage.data();

    std::int64_t P = 0;
    for (std::int64_t u = 0; u < n; ++u)
        if (lab[u] != 0) ++P;
    if (P == 0) return;

    std::vector<std::int64_t> first(static_cast<std::size_t>(P) + 1, -1);
    for (std::int64_t u = 0; u < n; ++u) {
        const std::int64_t L = lab[u];
        if (L >= 1 && L <= P && first[L] < 0) first[L] = u;
    }

    Volume<unsigned char> seed;
    Resize(seed, labels.W, labels.H, labels.Z);
    for (std::int64_t u = 0; u < n; ++u)
        seed.Data[u] = 0;
    Volume<std::int32_t> map;
    Resize(map, labels.W, labels.H, labels.Z);
    const TransformOptions<std::int32_t> weights{IntegerWeights::W294150, 10};

    for (std::int64_t k = 1; k <= P; ++k) {
        // Labels only ever leave voxels before k's turn, so the current first voxel of k
        // is at or after the one found up front.
        std::int64_t s = first[k];
        if (s < 0) continue;
        while (s < n && lab[s] != k)
            ++s;
        if (s == n) continue;
        if (phase[s] != 0) continue;

        lab[s] = 0;
        seed.Data[s] = 255;
        // Fixed weights, one size: never refused.
        (void)DistanceTransform<std::int32_t>(Seeds::Of(seed), {}, map, weights);
        seed.Data[s] = 0;

        const std::int32_t* d = map.data();
        std::int32_t best = kProjectionBound;
        for (std::int64_t u = 0; u < n; ++u)
            if (phase[u] != 0 && d[u] < best) best = d[u];
        for (std::int64_t u = 0; u < n; ++u) {
            if (phase[u] != 0 && d[u] == best) {
                lab[u] = static_cast<std::int32_t>(k);
                break;
            }
        }
    }
}

}  // namespace tort
