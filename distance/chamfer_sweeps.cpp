#include "distance/chamfer_sweeps.hpp"

#include <array>

#include "distance/distance_transform.hpp"

namespace tort {

namespace {

// The half-mask: 13 neighbours, all before the voxel in raster order; the backward
// sweep uses them negated.
struct MaskOffset {
    int dz;
    int dy;
    int dx;
    int stepClass;  // 0 face, 1 edge, 2 vertex
};

constexpr std::array<MaskOffset, 13> kHalfMask{{
    {-1, 0, 0, 0},
    {-1, 0, -1, 1},
    {-1, -1, -1, 2},
    {-1, -1, 0, 1},
    {-1, -1, 1, 2},
    {-1, 0, 1, 1},
    {-1, 1, 1, 2},
    {-1, 1, 0, 1},
    {-1, 1, -1, 2},
    {0, 0, -1, 0},
    {0, -1, -1, 1},
    {0, -1, 0, 0},
    {0, -1, 1, 1},
}};

template <class T>
struct Grid {
    T* dist;
    const unsigned char* domain;
    std::int64_t W;
    std::int64_t H;
    std::int64_t Z;
};

template <class T>
struct Mask {
    std::array<std::int64_t, 13> step;  // linear offset of each forward neighbour
    std::array<T, 13> weight;
};

template <class T>
Mask<T> MakeMask(const Grid<T>& g, const ChamferWeights<T>& w) {
    Mask<T> m{};
    const T byClass[3] = {w.face, w.edge, w.vertex};
    for (std::size_t k = 0; k < kHalfMask.size(); ++k) {
        const MaskOffset& o = kHalfMask[k];
        m.step[k] = (o.dz * g.H + o.dy) * g.W + o.dx;
        m.weight[k] = byClass[o.stepClass];
    }
    return m;
}

// New value of voxel u from the 13 neighbours at u + sign*step; all in the volume.
template <class T>
inline bool UpdateInterior(T* d, std::int64_t u, std::int64_t sign, const Mask<T>& m) {
    const T old = d[u];
    T best = old;
    for (std::size_t k = 0; k < 13; ++k) {
        const T c = d[u + sign * m.step[k]] + m.weight[k];
        if (c < best) best = c;
    }
    if (best < old) {
        d[u] = best;
        return true;
    }
    return false;
}

// The same near the faces of the volume: neighbours outside it take no part.
template <class T>
inline bool UpdateBorder(const Grid<T>& g, std::int64_t z, std::int64_t y, std::int64_t x,
                         std::int64_t u, int sign, const Mask<T>& m) {
    T* d = g.dist;
    const T old = d[u];
    T best = old;
    for (std::size_t k = 0; k < 13; ++k) {
        const std::int64_t nz = z + sign * kHalfMask[k].dz;
        const std::int64_t ny = y + sign * kHalfMask[k].dy;
        const std::int64_t nx = x + sign * kHalfMask[k].dx;
        if (nz < 0 || nz >= g.Z || ny < 0 || ny >= g.H || nx < 0 || nx >= g.W) continue;
        const T c = d[u + sign * m.step[k]] + m.weight[k];
        if (c < best) best = c;
    }
    if (best < old) {
        d[u] = best;
        return true;
    }
    return false;
}

// One row of a sweep, visited in the sweep's direction (sign +1 forward, -1 backward).
template <class T, bool kGeodesic>
bool SweepRow(const Grid<T>& g, const Mask<T>& m, std::int64_t z, std::int64_t y, int sign) {
    const std::int64_t W = g.W;
    const std::int64_t rowStart = (z * g.H + y) * W;
    const bool planeInside = sign > 0 ? z >= 1 : z + 1 < g.Z;
    const bool rowInterior = planeInside && y >= 1 && y + 1 < g.H && W >= 3;
    bool changed = false;
    auto visit = [&](std::int64_t x) {
        const std::int64_t u = rowStart + x;
        if (kGeodesic && g.domain[u] == 0) return;
        if (rowInterior && x >= 1 && x + 1 < W)
            changed |= UpdateInterior(g.dist, u, sign, m);
        else
            changed |= UpdateBorder(g, z, y, x, u, sign, m);
    };
    if (sign > 0) {
        for (std::int64_t x = 0; x < W; ++x)
            visit(x);
    } else {
        for (std::int64_t x = W - 1; x >= 0; --x)
            visit(x);
    }
    return changed;
}

template <class T, bool kGeodesic>
std::int32_t RunPairs(const Grid<T>& g, const ChamferWeights<T>& w, std::int32_t nbIt) {
    const Mask<T> m = MakeMask(g, w);
    std::int32_t pairs = 0;
    bool changed = false;
    do {
        changed = false;
        for (std::int64_t z = 0; z < g.Z; ++z)
            for (std::int64_t y = 0; y < g.H; ++y)
                changed |= SweepRow<T, kGeodesic>(g, m, z, y, +1);
        for (std::int64_t z = g.Z - 1; z >= 0; --z)
            for (std::int64_t y = g.H - 1; y >= 0; --y)
                changed |= SweepRow<T, kGeodesic>(g, m, z, y, -1);
        ++pairs;
    } while (changed && pairs < nbIt);
    return pairs;
}

template <class T>
std::int32_t Transform(const F3DTModel<unsigned char>& Start, const unsigned char* domain,
                       F3DTModel<T>& Dist, const ChamferWeights<T>& weights, std::int32_t nbIt,
                       T infinity) {
    const std::int64_t count = Start.size();
    const unsigned char* seeds = Start.data();
    T* d = Dist.data();
    for (std::int64_t u = 0; u < count; ++u)
        d[u] = seeds[u] != 0 ? T{0} : infinity;

    const Grid<T> g{d, domain, Start.W, Start.H, Start.Z};
    const std::int32_t pairs = domain != nullptr ? RunPairs<T, true>(g, weights, nbIt)
                                                 : RunPairs<T, false>(g, weights, nbIt);

    for (std::int64_t u = 0; u < count; ++u)
        if (d[u] == infinity) d[u] = T{0};
    return pairs;
}

}  // namespace

std::int32_t ChamferTransform(const F3DTModel<unsigned char>& Start, const unsigned char* domain,
                              F3DTModel<double>& Dist, const ChamferWeights<double>& weights,
                              std::int32_t nbIt) {
    return Transform(Start, domain, Dist, weights, nbIt, kRealInfinity);
}

std::int32_t ChamferTransform(const F3DTModel<unsigned char>& Start, const unsigned char* domain,
                              F3DTModel<std::int32_t>& Dist,
                              const ChamferWeights<std::int32_t>& weights, std::int32_t nbIt) {
    return Transform(Start, domain, Dist, weights, nbIt, kIntInfinity);
}

}  // namespace tort
