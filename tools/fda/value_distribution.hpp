// The distribution of a raster's values for `fda stats`: count, extremes, mean,
// standard deviation and percentiles over the non-zero voxels or over all of them.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/fda/raster.hpp"

namespace tort::fdatool {

enum class VoxelSelection {
    NonZero,  // 0 marks the solid or unreached voxels of a mean tortuosity map
    All,
};

struct ValueDistribution {
    std::int64_t voxels = 0;         // in the raster
    std::int64_t nanCount = 0;       // not a number: left out
    std::int64_t infiniteCount = 0;  // +inf or -inf: left out, a mean could not hold them
    // The values summarised, in increasing order.
    std::vector<double> sorted;
    double min = 0, max = 0, mean = 0;
    // Population standard deviation (divided by the count, not the count less one).
    double sd = 0;

    std::int64_t count() const { return static_cast<std::int64_t>(sorted.size()); }
};

// Sums run in raster order in double precision, so the same file gives the same
// numbers on every machine.
ValueDistribution Distribute(const Raster& r, VoxelSelection selection);

// The nearest-rank percentile: the smallest summarised value that at least `percent`
// percent of the values do not exceed, i.e. sorted[ceil(percent / 100 * count) - 1]
// (the first value for 0). Always one of the values, never an interpolation; the median
// of an even count is the lower of the two middle values. percent in [0, 100]; the
// distribution must not be empty.
double Percentile(const ValueDistribution& d, int percent);

}  // namespace tort::fdatool
