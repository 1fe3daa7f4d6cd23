// An interval for the M-scalar that accounts for the pairs its coefficients share: the
// points are resampled with replacement, every coefficient is recomputed on the resampled
// pair tables, and the interval is the middle of the resampled M-scalars (a percentile
// bootstrap over the points). No new distance map is needed.
#pragma once

#include <cstdint>
#include <optional>

#include "common/executor.hpp"
#include "image/containers.hpp"

namespace tort {

inline constexpr std::int32_t kResamples = 1000;
inline constexpr std::uint64_t kResampleSeed = 20261213;
inline constexpr double kIntervalLevel = 0.95;
inline constexpr const char* kIntervalMethod =
    "percentile bootstrap over the points: the points resampled with replacement, the "
    "coefficients and the M-scalar recomputed on each resample's pair tables";

// Below this many points (with pairs) no interval is given: a resample of fewer points
// draws the same few again and again, and its percentiles say little.
inline constexpr std::int32_t kFewestIntervalPoints = 10;

struct MScalarInterval {
    double lower = 0.0;
    double upper = 0.0;
    std::int32_t resamples = 0;  // the resamples the bounds come from
};

// Which M-scalar a resample computes: MScalar (a point without pairs counts with
// coefficient 0), or MScalarOfPointsWithPairs (such a point is left out; a resample in
// which no point has a pair has none, and is left out of the percentiles).
enum class ResampledStatistic { AllPoints, PointsWithPairs };

// The tables are N x N (row i from point i), distanceToCentre per point. Resample r draws
// N point indices uniformly from a Mersenne twister (std::mt19937_64) seeded with
// seed + r, takes the rows and columns of the drawn points in the order drawn (a point
// drawn twice meets itself at geodesic distance 0, which the coefficients skip), and
// computes MCoefficients and MScalar on them. The bounds are the nearest-rank
// percentiles (1 - level) / 2 and (1 + level) / 2 of the resampled M-scalars. Resamples
// are independent: the executor's threads share them, and every number is the same
// bits with any number of threads. None with fewer than two points.
// Cost: 2 N^2 divisions and 3 N^2 doubles once, then resamples x N^2 additions.
std::optional<MScalarInterval> BootstrapMScalar(
    const Image<double>& geodesic, const Image<double>& reference,
    const Array<double>& distanceToCentre, Executor& executor, std::int32_t resamples = kResamples,
    std::uint64_t seed = kResampleSeed, double level = kIntervalLevel,
    ResampledStatistic statistic = ResampledStatistic::AllPoints);

}  // namespace tort
