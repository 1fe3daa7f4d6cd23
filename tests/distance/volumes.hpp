// Small volumes for the distance tests.
#pragma once

#include <cstdint>
#include <random>

#include "image/containers.hpp"

namespace tort::testing {

inline Volume<unsigned char> FilledVolume(int W, int H, int Z, unsigned char value) {
    Volume<unsigned char> v(W, H, Z);
    for (std::int64_t u = 0; u < v.size(); ++u)
        v(u) = value;
    return v;
}

// Each voxel is domain (255) with probability porosity.
inline Volume<unsigned char> RandomDomain(int W, int H, int Z, double porosity, std::mt19937& rng) {
    Volume<unsigned char> v(W, H, Z);
    std::bernoulli_distribution inside(porosity);
    for (std::int64_t u = 0; u < v.size(); ++u)
        v(u) = inside(rng) ? 255 : 0;
    return v;
}

// A seed volume with one seed at (x, y, z).
inline Volume<unsigned char> SingleSeed(int W, int H, int Z, int x, int y, int z) {
    Volume<unsigned char> s = FilledVolume(W, H, Z, 0);
    s(z, y, x) = 255;
    return s;
}

}  // namespace tort::testing
