// Where a map of values is high: its mean and spread plane by plane along each axis, and
// the largest connected clusters of the voxels above a percentile of its values; for the
// mean tortuosity map, where the medium winds most. Over a map split into slabs of rows
// (one process: the whole map), with the same numbers for any split: plane sums and
// cluster sums go round the slabs in the whole map's raster order (x fastest), the
// percentile is selected by integer counts of the values' bits, and the clusters are the
// slabs' parts joined across the seams (phase_parts.hpp).
#pragma once

#include <cstdint>
#include <vector>

#include "common/comm.hpp"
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

// The regions of a map whose 0 marks a voxel without a value (outside the phase, or not
// reached). percentile: 1 to 99; the threshold is the smallest value that at least that
// share of the values do not exceed, and a cluster joins the voxels strictly above it
// (26 neighbours, 8 in a single plane). A map without a value gives empty regions.
// Every slab calls it with its own rows of the map (W x rows x Z, the first of them row
// firstRow of a map of H rows); every slab returns the whole map's regions.
Regions FindRegions(const Volume<double>& own, std::int64_t firstRow, std::int64_t H,
                    std::int32_t percentile, Comm& comm, std::int32_t listed = kListedClusters);

// The k-th smallest (1-based) of the values other than 0 over every slab's `own`, chosen
// by counting the values' bits from the highest down (integer sums over the slabs); the
// slabs together hold at least k of them.
double KthValue(const Volume<double>& own, std::int64_t k, Comm& comm);

}  // namespace tort
