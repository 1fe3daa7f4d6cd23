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
// E (reference) into the sum and count maps, and returns the largest value added. A
// voxel the geodesic map did not reach (G = 0) is left as it was. The seed u, at
// geodesic distance 0, is the one reached voxel the pass itself leaves out: when it is
// in the range it adds its tortuosity 1 afterwards. Voxels are independent, so ranges
// may run on different threads; the largest of their maxima is the maximum of the whole.
// Exact: each voxel's sum gets one IEEE addition of the same quotient as
// VoxelTortuosity, whatever the range boundaries. Cost: one streaming pass. Count: the
// count map's element (uint8_t, uint16_t or int32_t), wide enough for every point.
template <class Count>
double AccumulateTortuosity(const double* G, const double* E, double* sum, Count* count,
                            std::int64_t begin, std::int64_t end, std::int64_t u);

}  // namespace tort
