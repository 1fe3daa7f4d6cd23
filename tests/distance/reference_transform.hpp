// A literal transcription of the sweep algorithm, kept deliberately naive (a bounds
// test per neighbour, a gathered candidate per offset of the half-mask, the
// out-of-volume marker, the crossed voxels looked up one by one) as the yardstick the
// optimised transforms must match bit for bit.
#pragma once

#include <cstdint>
#include <vector>

#include "distance/steps.hpp"
#include "image/containers.hpp"

namespace tort::testing {

// An offset of the forward half-mask, its weight, and the voxels the step crosses.
template <class T>
struct ReferenceStep {
    int dz, dy, dx;
    T weight;
    std::vector<VoxelOffset> crossed;
};

// domain is nullptr for the unobstructed transform. Dist must have Start's size. The
// backward sweep takes every offset mirrored.
template <class T>
std::int32_t ReferenceSweeps(const Volume<unsigned char>* domain,
                             const Volume<unsigned char>& Start, Volume<T>& Dist,
                             std::int32_t maxPairs, const std::vector<ReferenceStep<T>>& half,
                             T infinity) {
    const int W = Start.GetW();
    const int H = Start.GetH();
    const int Z = Start.GetZ();
    const T marker = T(-1);
    auto inside = [&](int z, int y, int x) {
        return z >= 0 && z < Z && y >= 0 && y < H && x >= 0 && x < W;
    };

    for (int z = 0; z < Z; ++z)
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                Dist(z, y, x) = Start(z, y, x) != 0 ? T(0) : infinity;

    std::vector<T> cand(half.size() + 1);
    auto update = [&](int z, int y, int x, int sign, bool& changed) {
        if (domain != nullptr && (*domain)(z, y, x) == 0) return;
        cand[0] = Dist(z, y, x);
        for (std::size_t k = 0; k < half.size(); ++k) {
            const ReferenceStep<T>& s = half[k];
            const int nz = z + sign * s.dz;
            const int ny = y + sign * s.dy;
            const int nx = x + sign * s.dx;
            bool allowed = inside(nz, ny, nx);
            if (allowed && domain != nullptr)
                for (const VoxelOffset& c : s.crossed)
                    if ((*domain)(z + sign * c.dz, y + sign * c.dy, x + sign * c.dx) == 0)
                        allowed = false;
            cand[k + 1] = allowed ? Dist(nz, ny, nx) + s.weight : marker;
        }
        T best = cand[0];
        for (std::size_t k = 1; k < cand.size(); ++k)
            if (cand[k] != marker && cand[k] < best) best = cand[k];
        if (best < Dist(z, y, x)) changed = true;
        Dist(z, y, x) = best;
    };

    std::int32_t pairs = 0;
    bool changed = false;
    do {
        changed = false;
        for (int z = 0; z < Z; ++z)
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    update(z, y, x, +1, changed);
        for (int z = Z - 1; z >= 0; --z)
            for (int y = H - 1; y >= 0; --y)
                for (int x = W - 1; x >= 0; --x)
                    update(z, y, x, -1, changed);
        ++pairs;
    } while (changed && pairs < maxPairs);

    for (int z = 0; z < Z; ++z)
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (Dist(z, y, x) == infinity) Dist(z, y, x) = T(0);
    return pairs;
}

// The 13 offsets of the 3x3x3 half-mask at face, edge and vertex costs a, b, c.
template <class T>
std::int32_t ReferenceTransform(const Volume<unsigned char>* domain,
                                const Volume<unsigned char>& Start, Volume<T>& Dist,
                                std::int32_t maxPairs, T a, T b, T c, T infinity) {
    const int off[13][3] = {{-1, 0, 0},  {-1, 0, -1}, {-1, -1, -1}, {-1, -1, 0}, {-1, -1, 1},
                            {-1, 0, 1},  {-1, 1, 1},  {-1, 1, 0},   {-1, 1, -1}, {0, 0, -1},
                            {0, -1, -1}, {0, -1, 0},  {0, -1, 1}};
    const T wt[13] = {a, b, c, b, c, b, c, b, c, a, b, a, b};
    std::vector<ReferenceStep<T>> half;
    for (int k = 0; k < 13; ++k)
        half.push_back({off[k][0], off[k][1], off[k][2], wt[k], {}});
    return ReferenceSweeps<T>(domain, Start, Dist, maxPairs, half, infinity);
}

// The Euclidean lengths of valid steps: the half-mask is every step lexicographically
// before the voxel (dz < 0, or dz = 0 and dy < 0, or dz = dy = 0 and dx < 0).
inline std::int32_t ReferenceTransform(const Volume<unsigned char>* domain,
                                       const Volume<unsigned char>& Start, Volume<double>& Dist,
                                       std::int32_t maxPairs, const Steps& steps) {
    std::vector<ReferenceStep<double>> half;
    for (const Step& s : StepList(steps)) {
        const VoxelOffset& o = s.offset;
        if (o.dz < 0 || (o.dz == 0 && o.dy < 0) || (o.dz == 0 && o.dy == 0 && o.dx < 0))
            half.push_back({o.dz, o.dy, o.dx, s.length, s.crossed});
    }
    return ReferenceSweeps<double>(domain, Start, Dist, maxPairs, half, 1.7976931348623157e+308);
}

// "EuclideanApprox" from a finished "294150" map.
inline void ReferenceApprox(const Volume<std::int32_t>& Approx, Volume<double>& Dist) {
    for (std::int64_t u = 0; u < Approx.size(); ++u) {
        const std::int32_t v = Approx(u);
        Dist(u) = (v == 0 || v == 2147473647) ? 0.0 : static_cast<double>(v) / 29.0;
    }
}

}  // namespace tort::testing
