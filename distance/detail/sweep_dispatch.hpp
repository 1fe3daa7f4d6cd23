// Which build of the sweep code runs a transform: the one for the baseline instruction
// set or, where the processor has them, the AVX2 or the AVX-512 one; each built for
// every reach of the steps, and for weight classes merged or not.
#pragma once

#include <cstdint>

#include "distance/detail/chamfer_sweeps.hpp"
#include "distance/detail/lane_scheduler.hpp"
#include "distance/detail/step_weights.hpp"
#include "distance/detail/sweep_driver.hpp"

namespace tort::sweeps {

// A whole transform, or one lane of it when pipe is given.
template <class T>
using TransformFunction = std::int32_t (*)(const SweepVolume<T>&, const StepWeights<T>&,
                                           std::int32_t, T, const Workspace<T>&, Pipeline*, int);

// Built for T = double (every reach, classes merged or not) and std::int32_t (reach 1,
// classes merged), with and without a domain.
template <class T, bool kGeodesic>
TransformFunction<T> ChooseTransformFunction(SweepCode code, const StepWeights<T>& weights);

}  // namespace tort::sweeps
