// The tortuosity of one voxel of a point's maps, and its share of the mean map.
#pragma once

#include <cstdint>

namespace tort {

// Geodesic over reference distance; 0 where either is 0 (a voxel the point did not
// reach, or the seed itself, whose tortuosity the callers set to 1).
inline double VoxelTortuosity(double geodesic, double reference) {
    return (geodesic != 0.0 && reference != 0.0) ? geodesic / reference : 0.0;
}

// Adds the tortuosity of the voxels [begin, end) of one point's maps G (geodesic) and
// E (reference) into the sum and count maps. A voxel the geodesic map did not reach
// (G = 0) is left as it was. The seed u, at geodesic distance 0, is the one reached voxel
// the pass itself leaves out: when it is in the range it adds its tortuosity 1
// afterwards. Voxels are independent, so ranges may run on different threads.
// Exact: each voxel's sum gets one IEEE addition of the same quotient as
// VoxelTortuosity, whatever the range boundaries. Cost: one streaming pass. Count: the
// count map's element (uint8_t, uint16_t or int32_t), wide enough for every point.
template <class Count>
void AccumulateTortuosity(const double* G, const double* E, double* sum, Count* count,
                          std::int64_t begin, std::int64_t end, std::int64_t u);

// Marks a phase voxel the point's geodesic map did not reach, in a packed map: a
// tortuosity is a quotient of distances, never negative.
constexpr double kNotReached = -1.0;

// Packs the point's tortuosity at the phase voxels of [begin, end) into out, in voxel
// order: VoxelTortuosity of G and E where G reached, kNotReached elsewhere. out may be E
// itself: the packing reads each value before it writes, and never writes ahead.
// Returns false when a voxel outside the phase holds a geodesic distance (none can).
bool PackTortuosity(const double* G, const double* E, const unsigned char* phase,
                    std::int64_t begin, std::int64_t end, double* out);

// The same additions as AccumulateTortuosity from a packed map: voxels [0, n) of sum and
// count with their phase, packed holding one value per phase voxel, seed the seed's
// voxel in this range (or any value outside [0, n)).
template <class Count>
void AccumulatePacked(const double* packed, const unsigned char* phase, double* sum, Count* count,
                      std::int64_t n, std::int64_t seed);

}  // namespace tort
