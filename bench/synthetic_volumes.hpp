// Deterministic test volumes for the benchmarks: porous media made of overlapping
// solid spheres, and an open box, each with one seed near the centre.
#pragma once

#include <cstdint>
#include <string>

#include "image/containers.hpp"

namespace tort::bench {

enum class Medium { Spheres40, Spheres70, OpenBox, Winding40 };

std::string MediumName(Medium medium);

struct BenchVolume {
    Volume<unsigned char> domain;  // 255 in the pore space
    Volume<unsigned char> start;   // one seed
    double porosity = 0.0;         // measured fraction of domain voxels
};

// An n x n x n volume. Spheres of radius n/20 at pseudo-random centres are added until
// the pore fraction falls to the medium's porosity (0.4 or 0.7); the seed is the pore
// voxel near the centre farthest from any sphere. The open box is all pore, seeded at
// its centre.
// The winding medium is the hard case of the sweeps: porosity 0.4 from smaller spheres
// (radius n/40) that leave the centre voxel free, seeded there. Its paths turn often
// enough that at 256^3 the front still moves in every one of 10 sweep pairs (it settles
// in the 12th), so no sweep gets to skip most of the volume.
BenchVolume MakeVolume(Medium medium, int n);

}  // namespace tort::bench
