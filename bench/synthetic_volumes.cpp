/*
 * Builds cubic byte volumes by starting from all pore and painting solid spheres at random centres
 * until the pore count falls to a target share. Paint reports only newly solid voxels, so
 * MakeVolume tracks porosity without rescanning the volume. The sphere list is kept because the
 * later seed search measures clearance against it. Fixed generator seeds make the same medium and
 * size give the same spheres.
 */
#include "synthetic_volumes.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace tort::bench {

namespace {

struct Sphere {
    double x, y, z;
};

// Paints one solid sphere; returns how many pore voxels it turned solid.
std::int64_t Paint(Volume<unsigned char>& v, const Sphere& s, double r) {
    const int n = v.GetW();
    std::int64_t painted = 0;
    // Clips the sphere's bounding box to the volume: with n = 256, s.z = 3.5 and r = 12.8, z runs
    // from 0 to 17.
    const int z0 = std::max(0, static_cast<int>(std::floor(s.z - r)));
    const int z1 = std::min(n - 1, static_cast<int>(std::ceil(s.z + r)));
    const int y0 = std::max(0, static_cast<int>(std::floor(s.y - r)));
    const int y1 = std::min(n - 1, static_cast<int>(std::ceil(s.y + r)));
    const int x0 = std::max(0, static_cast<int>(std::floor(s.x - r)));
    const int x1 = std::min(n - 1, static_cast<int>(std::ceil(s.x + r)));
    for (int z = z0; z <= z1; ++z)
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const double dx = x - s.x, dy = y - s.y, dz = z - s.z;
                // Where spheres overlap, the second test keeps a voxel from being counted twice,
                // which would make the caller's pore count fall too fast.
                if (dx * dx + dy * dy + dz * dz <= r * r && v(z, y, x) != 0) {
                    v(z, y, x) = 0;
                    ++painted;
                }
            }
    return painted;
}

}  // namespace

std::string MediumName(Medium medium) {
    switch (medium) {
        case Medium::Spheres40:
            return "spheres40";
        case Medium::Spheres70:
            return "spheres70";
        case Medium::OpenBox:
            return "openbox";
        case Medium::Winding40:
            return "winding40";
    }
    return "?";
}

BenchVolume MakeVolume(Medium medium, int n) {
    BenchVolume b{Volume<unsigned char>(n, n, n), Volume<unsigned char>(n, n, n), 1.0};
    const std::int64_t count = b.domain.size();
    std::memset(b.domain.data(), 255, static_cast<std::size_t>(count));
    std::memset(b.start.data(), 0, static_cast<std::size_t>(count));
    const int c = n / 2;
    if (medium == Medium::OpenBox) {
        b.start(c, c, c) = 255;
        return b;
    }

    const bool winding = medium == Medium::Winding40;
    const double target = medium == Medium::Spheres70 ? 0.7 : 0.4;
    const double r = winding ? n / 40.0 : n / 20.0;
    std::mt19937 rng(medium == Medium::Spheres70 ? 70u : 40u);
    std::vector<Sphere> spheres;
    std::int64_t pore = count;
    // The last sphere may carry the count past the target, so the measured porosity ends at or
    // just below it.
    while (static_cast<double>(pore) > target * static_cast<double>(count)) {
        // Dividing by 2^32 maps each draw into [0, 1); braces evaluate left to right, so x, y and
        // z take their draws in a fixed order.
        const Sphere s{n * (rng() / 4294967296.0), n * (rng() / 4294967296.0),
                       n * (rng() / 4294967296.0)};
        if (winding) {
            const double dx = s.x - c, dy = s.y - c, dz = s.z - c;
            // The same inclusive test as in Paint, so exactly the spheres that would cover the
            // centre voxel are dropped.
            if (dx * dx + dy * dy + dz * dz <= r * r) continue;  // the seed stays in the pores
        }
        spheres.push_back(s);
        pore -= Paint(b.domain, s, r);
    }
    b.porosity = static_cast<double>(pore) / static_cast<double>(count);
    if (winding) {
        b.start(c, c, c) = 255;
        return b;
    }

    // The seed: the pore voxel of the central cube with the largest clearance.
    const int half = std::max(2, n / 16);
    double bestClearance = -std::numeric_limits<double>::infinity();
    int bx = c, by = c, bz = c;
    for (int z = c - half; z <= c + half; ++z)
        for (int y = c - half; y <= c + half; ++y)
            for (int x = c - half; x <= c + half; ++x) {
                if (b.domain(z, y, x) == 0) continue;
                double clearance = std::numeric_limits<double>::infinity();
                for (const Sphere& s : spheres) {
                    const double dx = x - s.x, dy = y - s.y, dz = z - s.z;
                    clearance = std::min(clearance, std::sqrt(dx * dx + dy * dy + dz * dz) - r);
                    // Further spheres can only lower the clearance, so a voxel already below the
                    // best is given up early.
                    if (clearance < bestClearance) break;
                }
                // The strict comparison keeps the first voxel in raster order on a tie.
                if (clearance > bestClearance) {
                    bestClearance = clearance;
                    bx = x, by = y, bz = z;
                }
            }
    b.start(bz, by, bx) = 255;
    return b;
}

}  // namespace tort::bench
