// Chamfer distance transforms by forward and backward raster sweeps.
//
// GeodesicDistanceRaster: path lengths from the seeds of Start through the domain I
// (nonzero voxels). DistanceRaster: the same with the whole volume as domain.
// Each returns the sweep pairs done (at least 1, at most max(1, maxPairs)) and whether the
// last pair still lowered a value: the map was then cut off at maxPairs pairs and may hold
// distances too long, or 0 beyond the front. A choice no overload knows is refused as
// Refusal::Kind::UnknownWeights (subject: the choice); I and Start of different sizes as
// Refusal::Kind::SizeMismatch (the choice is checked first). A refusal prints nothing and
// leaves Dist untouched.
// Cost: each pair is two passes over the volume, each voxel taking the minimum of 13
// neighbour sums; passes skip the rows that the last sweeps prove unchanged. Voxels are
// indexed in 64 bits, so volumes of 2^31 voxels or more are not refused.
// threads >= 2 shares one transform among that many threads (volumes of two or more
// planes and rows); join (optional) lets threads that become free take part in the
// sweeps still to come. The maps and outcomes are the same to the bit as with one
// thread: only minima and correctly rounded sums are taken, in any order.
// stop (optional): once set, the transform ends at the next sweep boundary and is
// refused as Refusal::Kind::Stopped; Dist then holds no valid map.
#pragma once

#include <cstdint>
#include <string>

#include "common/refusal.hpp"
#include "common/stop_flag.hpp"
#include "distance/chamfer_sweeps.hpp"
#include "distance/join_point.hpp"
#include "distance/sweep_outcome.hpp"
#include "image/containers.hpp"

namespace tort {

constexpr double kRealInfinity = 1.7976931348623157e+308;
constexpr std::int32_t kIntInfinity = 2147473647;

// Each transform also starts from Seeds (see chamfer_sweeps.hpp): the nonzero voxels of
// a volume, as Start, or a single voxel without a seed volume. A single voxel outside
// the size is refused as Refusal::Kind::SizeMismatch.
Checked<SweepOutcome> GeodesicDistanceRaster(const Volume<unsigned char>& I, const Seeds& seeds,
                                             Volume<double>& Dist, std::int32_t maxPairs,
                                             const std::string& choice, int threads = 1,
                                             JoinPoint* join = nullptr,
                                             const StopFlag* stop = nullptr);
Checked<SweepOutcome> GeodesicDistanceRaster(const Volume<unsigned char>& I, const Seeds& seeds,
                                             Volume<std::int32_t>& Dist, std::int32_t maxPairs,
                                             const std::string& choice, int threads = 1,
                                             JoinPoint* join = nullptr,
                                             const StopFlag* stop = nullptr);
Checked<SweepOutcome> DistanceRaster(const Seeds& seeds, Volume<double>& Dist,
                                     std::int32_t maxPairs, const std::string& choice,
                                     int threads = 1, JoinPoint* join = nullptr,
                                     const StopFlag* stop = nullptr);
Checked<SweepOutcome> DistanceRaster(const Seeds& seeds, Volume<std::int32_t>& Dist,
                                     std::int32_t maxPairs, const std::string& choice,
                                     int threads = 1, JoinPoint* join = nullptr,
                                     const StopFlag* stop = nullptr);

// Real variant: "Euclidean" (1, sqrt 2, sqrt 3) or "EuclideanApprox" ("294150" / 29).
Checked<SweepOutcome> GeodesicDistanceRaster(const Volume<unsigned char>& I,
                                             const Volume<unsigned char>& Start,
                                             Volume<double>& Dist, std::int32_t maxPairs,
                                             const std::string& choice, int threads = 1,
                                             JoinPoint* join = nullptr,
                                             const StopFlag* stop = nullptr);

// Integer variant: "294150", "123", "111", "122", "345", "357", "5711", "579", "7911".
Checked<SweepOutcome> GeodesicDistanceRaster(const Volume<unsigned char>& I,
                                             const Volume<unsigned char>& Start,
                                             Volume<std::int32_t>& Dist, std::int32_t maxPairs,
                                             const std::string& choice, int threads = 1,
                                             JoinPoint* join = nullptr,
                                             const StopFlag* stop = nullptr);

// Real variant: "Euclidean" or "EuclideanApprox".
Checked<SweepOutcome> DistanceRaster(const Volume<unsigned char>& Start, Volume<double>& Dist,
                                     std::int32_t maxPairs, const std::string& choice,
                                     int threads = 1, JoinPoint* join = nullptr,
                                     const StopFlag* stop = nullptr);

// Integer variant: "294150" or "123".
Checked<SweepOutcome> DistanceRaster(const Volume<unsigned char>& Start, Volume<std::int32_t>& Dist,
                                     std::int32_t maxPairs, const std::string& choice,
                                     int threads = 1, JoinPoint* join = nullptr,
                                     const StopFlag* stop = nullptr);

}  // namespace tort
