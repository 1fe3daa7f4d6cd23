// Where a map of values is high: its mean and spread plane by plane along each axis, and
// the largest connected clusters of the voxels above a percentile of its values. For the
// mean tortuosity map, where the medium winds most (measure/detail/regions.hpp finds them).
// Every sum runs in raster order (x fastest), so the numbers are the same on every
// machine, with any threads and any split of the volume.
#pragma once

#include <cstdint>
#include <vector>

#include "image/axis.hpp"
#include "image/containers.hpp"

namespace tort {

// The values of one plane across an axis: the voxels that hold one (not 0), their mean
// and population standard deviation (sum of squared deviations from the mean, over the
// count); mean and sd are 0 on a plane without a value.
struct PlaneSpread {
    std::int64_t voxels = 0;
    double mean = 0.0;
    double sd = 0.0;
};

struct AxisSpread {
    Axis axis = Axis::X;
    std::vector<PlaneSpread> planes;  // plane 0 first
};

// A connected cluster of voxels above the threshold: its voxels, its centre (the mean of
// their coordinates, in the map's own coordinates), the mean and the largest of its values.
struct Cluster {
    std::int64_t voxels = 0;
    double x = 0.0, y = 0.0, z = 0.0;
    double mean = 0.0;
    double max = 0.0;
};

struct Regions {
    std::int32_t percentile = 0;
    double threshold = 0.0;   // the nearest-rank percentile of the values; clusters lie above it
    std::int64_t valued = 0;  // voxels that hold a value (not 0)
    std::int32_t clusterCount = 0;  // clusters above the threshold, all sizes
    std::vector<AxisSpread> axes;   // the axes with more than one plane, x, y, z
    // The largest clusters, largest first (a tie: the one whose first voxel comes first).
    std::vector<Cluster> clusters;
};

// The clusters listed at most, and the percentile a door takes unless told.
inline constexpr std::int32_t kListedClusters = 10;
inline constexpr std::int32_t kDefaultRegionsPercentile = 99;

}  // namespace tort
