// Which build of the sweep code runs a transform: the one for the baseline instruction
// set or, where the processor has them, the AVX2 or the AVX-512 one (see
// sweep_builds.hpp), for the reach of the steps and whether their weight classes merge.
#pragma once

#include "distance/detail/step_weights.hpp"
#include "distance/detail/sweep_builds.hpp"
#include "distance/sweep_code.hpp"

namespace tort::sweeps {

// Built for T = double and std::int32_t, with and without a domain.
template <class T, bool kGeodesic>
TransformFunction<T> ChooseTransformFunction(SweepCode code, const StepWeights<T>& weights);

}  // namespace tort::sweeps
