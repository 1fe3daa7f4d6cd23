// The sweep machinery behind every chamfer transform: seeds at 0, everything else at
// infinity, then forward and backward raster sweeps over the half-mask of the steps, in
// place, until a pair changes nothing or maxPairs pairs are done; infinity left over
// becomes 0.
#pragma once

#include <cstdint>

#include "common/executor.hpp"
#include "common/stop_flag.hpp"
#include "distance/detail/chamfer_weights.hpp"
#include "distance/detail/join_point.hpp"
#include "distance/detail/step_weights.hpp"
#include "distance/seeds.hpp"
#include "distance/slab_transform.hpp"
#include "distance/steps.hpp"
#include "distance/sweep_code.hpp"
#include "distance/sweep_outcome.hpp"
#include "image/volume_view.hpp"

namespace tort {

// Runs the whole transform into map, of the seeds' size (the caller has checked the
// sizes). domain is nullptr for an unobstructed volume, otherwise a buffer of that size
// whose nonzero voxels form the domain (voxels outside it are never updated, but still
// feed their neighbours; a long step is taken only where the voxels it crosses are in
// it). Returns the number of sweep pairs done and whether the last pair still lowered a
// value (the map then stopped at maxPairs before it settled).
// executor (optional) shares the sweeps of a volume of two or more planes and rows among
// its threads, by bands of rows; a join point lets threads that become free take part in
// the sweeps still to come (up to its helpers). The map and the outcome are the same to
// the bit as with one thread. Once stop is set, the transform ends at the next sweep
// boundary with outcome.stopped (map then holds no map).
template <class T>
SweepOutcome SweepTransform(const Seeds& seeds, const unsigned char* domain, VolumeView<T> map,
                            const sweeps::StepWeights<T>& weights, std::int32_t maxPairs,
                            SweepCode code = SweepCode::Fastest, Executor* executor = nullptr,
                            JoinPoint* join = nullptr, const StopFlag* stop = nullptr);
template <>
SweepOutcome SweepTransform(const Seeds&, const unsigned char*, VolumeView<double>,
                            const sweeps::StepWeights<double>&, std::int32_t, SweepCode, Executor*,
                            JoinPoint*, const StopFlag*);
template <>
SweepOutcome SweepTransform(const Seeds&, const unsigned char*, VolumeView<std::int32_t>,
                            const sweeps::StepWeights<std::int32_t>&, std::int32_t, SweepCode,
                            Executor*, JoinPoint*, const StopFlag*);

// The transform of the 3x3x3 steps at a set's face, edge and vertex costs.
template <class T>
SweepOutcome ChamferTransform(const Seeds& seeds, const unsigned char* domain, VolumeView<T> map,
                              const ChamferWeights<T>& weights, std::int32_t maxPairs,
                              SweepCode code = SweepCode::Fastest, Executor* executor = nullptr,
                              JoinPoint* join = nullptr, const StopFlag* stop = nullptr) {
    return SweepTransform<T>(seeds, domain, map, sweeps::CubicWeights(weights), maxPairs, code,
                             executor, join, stop);
}

// A slab's own rows of its volumes, and the link to the slabs next to it.
struct SlabCut {
    std::int64_t rowBegin;
    std::int64_t rowEnd;
    SeamLink* link;
};

// The transform of one slab of a map split among workers (see slab_transform.hpp), by
// this thread and the executor's (optional); seeds.voxel may be -1 (the seed is another
// slab's).
SweepOutcome SlabSweepTransform(const Seeds& seeds, const unsigned char* domain,
                                VolumeView<double> map, const sweeps::StepWeights<double>& weights,
                                std::int32_t maxPairs, SweepCode code, Executor* executor,
                                const StopFlag* stop, const SlabCut& slab);

}  // namespace tort

namespace tort {

// The transform of a map of doubles with a real weight set: Euclidean directly in the
// given (valid) steps, EuclideanApprox (default steps only) through a "294150" integer
// map read in face steps.
SweepOutcome RealChamferTransform(const Seeds& seeds, const unsigned char* domain,
                                  VolumeView<double> map, RealWeights weights, const Steps& steps,
                                  std::int32_t maxPairs, SweepCode code, Executor* executor,
                                  JoinPoint* join, const StopFlag* stop);

}  // namespace tort
