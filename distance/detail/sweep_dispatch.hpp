// Which build of the sweep code runs a transform: the one for the baseline instruction
// set or, where the processor has them, the AVX2 or the AVX-512 one.
#pragma once

#include <cstdint>

#include "distance/detail/chamfer_sweeps.hpp"
#include "distance/detail/chamfer_weights.hpp"
#include "distance/detail/lane_scheduler.hpp"
#include "distance/detail/sweep_driver.hpp"

namespace tort::sweeps {

// A whole transform, or one lane of it when pipe is given.
template <class T>
using TransformFunction = std::int32_t (*)(const SweepVolume<T>&, const ChamferWeights<T>&,
                                           std::int32_t, T, const Workspace<T>&, Pipeline*, int);

// Built for T = double and std::int32_t, with and without a domain.
template <class T, bool kGeodesic>
TransformFunction<T> ChooseTransformFunction(SweepCode code);

}  // namespace tort::sweeps
