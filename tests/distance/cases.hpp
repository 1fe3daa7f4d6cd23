// Small volumes and seeds for the differential tests: random cases biased towards the
// awkward sizes, and larger porous, serpentine and masked ones.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "image/containers.hpp"
#include "volumes.hpp"

namespace tort::testing {

struct Case {
    Volume<unsigned char> domain;
    Volume<unsigned char> start;
    std::string label;
};

template <class T>
bool SameBits(const Volume<T>& a, const Volume<T>& b) {
    return a.W == b.W && a.H == b.H && a.Z == b.Z &&
           std::memcmp(a.data(), b.data(), static_cast<std::size_t>(a.size()) * sizeof(T)) == 0;
}

// Random sizes biased towards the awkward ones: 1-voxel-thick, odd, planar, and a few
// rows long enough to cover whole vector blocks. planes, when given, is the depth.
inline Case RandomCase(std::mt19937& rng, int index, int planes = 0) {
    auto dim = [&](int maxLen) {
        std::uniform_int_distribution<int> pick(0, 9);
        const int p = pick(rng);
        if (p == 0) return 1;
        if (p == 1) return 2;
        return std::uniform_int_distribution<int>(1, maxLen)(rng);
    };
    const bool planar = index % 4 == 0;
    const bool longRows = index % 5 == 1;
    const int W = longRows ? std::uniform_int_distribution<int>(17, 41)(rng) : dim(9);
    const int H = dim(9);
    const int Z = planes > 0 ? planes : planar ? 1 : dim(longRows ? 5 : 8);
    const double porosities[] = {0.25, 0.5, 0.75, 0.9, 1.0};
    const double porosity = porosities[index % 5];

    Case c{RandomDomain(W, H, Z, porosity, rng), FilledVolume(W, H, Z, 0), {}};
    const std::int64_t count = c.start.size();
    std::uniform_int_distribution<std::int64_t> voxel(0, count - 1);
    const int seedKind = index % 6;  // none, one in, one out, several, dense, every voxel
    if (seedKind == 1 || seedKind == 2) {
        for (int tries = 0; tries < 50; ++tries) {
            const std::int64_t u = voxel(rng);
            if ((c.domain(u) != 0) == (seedKind == 1) || tries == 49) {
                c.start(u) = 255;
                break;
            }
        }
    } else if (seedKind == 3) {
        for (int s = 0; s < 3; ++s)
            c.start(voxel(rng)) = 1;
    } else if (seedKind == 4) {
        std::bernoulli_distribution seed(0.1);
        for (std::int64_t u = 0; u < count; ++u)
            c.start(u) = seed(rng) ? 7 : 0;
    } else if (seedKind == 5 && index % 12 == 5) {
        for (std::int64_t u = 0; u < count; ++u)
            c.start(u) = 255;
    }
    c.label = std::to_string(W) + "x" + std::to_string(H) + "x" + std::to_string(Z) + " porosity " +
              std::to_string(porosity) + " seeds kind " + std::to_string(seedKind);
    return c;
}
// A serpentine pore in every plane, legs along x joined at alternate ends: each leg that
// runs against the sweep waits a pair, so 10 pairs leave it unsettled.
inline Case SerpentineCase(int W, int legs, int Z) {
    const int H = 2 * legs - 1;
    Case c{FilledVolume(W, H, Z, 0), FilledVolume(W, H, Z, 0), {}};
    for (int z = 0; z < Z; ++z)
        for (int leg = 0; leg < legs; ++leg) {
            for (int x = 0; x < W; ++x)
                c.domain(z, 2 * leg, x) = 255;
            if (leg + 1 < legs) c.domain(z, 2 * leg + 1, leg % 2 == 0 ? W - 1 : 0) = 255;
        }
    c.start(0, H - 1, W - 1) = 255;
    c.label = "serpentine " + std::to_string(W) + "x" + std::to_string(H) + "x" + std::to_string(Z);
    return c;
}

// A porous sample inside a cylinder along z, nothing of the domain outside it: rows
// without domain, rows partly in it, and seeds in the pores.
inline Case SampleMaskCase(int W, int H, int Z, std::mt19937& rng) {
    Case c{RandomDomain(W, H, Z, 0.7, rng), FilledVolume(W, H, Z, 0), {}};
    const double cx = (W - 1) / 2.0, cy = (H - 1) / 2.0, r = 0.45 * std::min(W, H);
    for (int z = 0; z < Z; ++z)
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r) c.domain(z, y, x) = 0;
    c.start(Z / 2, H / 2, W / 2) = 255;
    c.start(0, H / 2, W / 3) = 255;
    c.label =
        "sample mask " + std::to_string(W) + "x" + std::to_string(H) + "x" + std::to_string(Z);
    return c;
}

inline Case PorousCase(int W, int H, int Z, double porosity, int seeds, std::mt19937& rng) {
    Case c{RandomDomain(W, H, Z, porosity, rng), FilledVolume(W, H, Z, 0), {}};
    std::uniform_int_distribution<std::int64_t> voxel(0, c.start.size() - 1);
    for (int k = 0; k < seeds; ++k)
        c.start(voxel(rng)) = 255;
    c.label = "porous " + std::to_string(W) + "x" + std::to_string(H) + "x" + std::to_string(Z);
    return c;
}

}  // namespace tort::testing
