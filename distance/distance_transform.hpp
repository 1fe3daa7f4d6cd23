// Chamfer distance transforms by forward and backward raster sweeps: the path length
// from the seeds to every voxel through a domain (the non-zero voxels of a volume), or
// through the whole volume when no domain is given, in the steps of steps.hpp.
//
// Exactness: the map is the fixed point of the chamfer recurrence reached by in-place
// sweeps, or the state after maxPairs pairs when it is cut off there (the outcome then
// says the last pair still lowered a value: distances may be too long, or 0 beyond the
// front). Only minima and correctly rounded sums are taken, so every build of the sweep
// code and any number of threads give the same bits.
// Cost: each pair is two passes over the volume, each voxel taking the minimum of 13
// neighbour sums (49 with 5x5x5 steps, 145 with 7x7x7); passes skip the rows that the
// last sweeps prove unchanged. Voxels are indexed in 64 bits.
#pragma once

#include <cstdint>

#include "common/executor.hpp"
#include "common/refusal.hpp"
#include "common/stop_flag.hpp"
#include "distance/seeds.hpp"
#include "distance/steps.hpp"
#include "distance/sweep_code.hpp"
#include "distance/sweep_outcome.hpp"
#include "distance/weight_sets.hpp"
#include "image/volume_view.hpp"

namespace tort {

// T: double or std::int32_t, the element of the map.
template <class T>
struct TransformOptions {
    typename WeightsOf<T>::type weights = WeightsOf<T>::kDefault;
    std::int32_t maxPairs = 10;  // sweep pairs at most (at least one is done)
    // Shares the sweeps among the executor's threads (volumes of two or more planes and
    // rows), by bands of rows along the wavefront of the planes; nullptr: this thread.
    Executor* executor = nullptr;
    // Once set, the transform ends at the next sweep boundary and is refused as Stopped.
    const StopFlag* stop = nullptr;
    SweepCode code = SweepCode::Fastest;
    // Other than the default for the Euclidean lengths of a map of doubles only.
    Steps steps{};
};

// Fills map (of the seeds' size) with the distance of every voxel from the seeds: 0 at
// the seeds, outside the domain and where no path reaches. domain: empty for the whole
// volume. Returns the sweep pairs done and whether the last still lowered a value.
// Refused, leaving map untouched: SizeMismatch when the domain or the map differs from
// the seeds' size, or a single seed lies outside it; UnknownWeights (the name) for an
// integer set other than "294150" and "123" without a domain, the only two the
// unobstructed transform has ever offered; InvalidSteps (what is wrong) for steps that
// are not valid; StepsNeedEuclidean (the weights' name) for steps other than the
// default with the integer sets or EuclideanApprox; Stopped when a stop ended it (map is
// then no map). The weights are checked first, then the steps, then the sizes.
template <class T>
Checked<SweepOutcome> DistanceTransform(const Seeds& seeds, VolumeView<const unsigned char> domain,
                                        VolumeView<T> map, const TransformOptions<T>& options);
template <>
Checked<SweepOutcome> DistanceTransform(const Seeds&, VolumeView<const unsigned char>,
                                        VolumeView<double>, const TransformOptions<double>&);
template <>
Checked<SweepOutcome> DistanceTransform(const Seeds&, VolumeView<const unsigned char>,
                                        VolumeView<std::int32_t>,
                                        const TransformOptions<std::int32_t>&);

// The largest values a map holds before a sweep reaches them: never left in a finished map.
constexpr double kRealInfinity = 1.7976931348623157e+308;
constexpr std::int32_t kIntInfinity = 2147473647;

}  // namespace tort
