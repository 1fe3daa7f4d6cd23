// The builds of the sweep code, one source file each so that they compile side by side:
// for the baseline instruction set and, on x86-64, for AVX2 and for AVX-512 (wider
// vectors, and compares into mask registers). The instruction set is a template
// parameter of the build (SweepConfig), which picks its row kernels at compile time;
// every helper of the sweeps is forced inline, so each build is one function compiled
// whole for its instruction set (the row kernel of doubles, sweep_row_simd.hpp, is a
// function of its own, compiled in the build's file for the same target).
//
// Exactness: the sweeps only compare, take minima and add, each an IEEE operation
// rounded the same whatever the vector width, and a minimum does not depend on the
// order its terms are taken in. The sweeps hold no product for a fused multiply-add to
// absorb, and the project builds with -ffp-contract=off besides, so every build gives
// the same bits.
#pragma once

#include <cstdint>

#include "distance/detail/lane_scheduler.hpp"
#include "distance/detail/step_weights.hpp"
#include "distance/detail/sweep_config.hpp"
#include "distance/detail/sweep_driver.hpp"

#if defined(__x86_64__) && defined(__GNUC__)
#define TORT_SWEEP_BUILDS 1
#endif

namespace tort::sweeps {

// A whole transform, or one lane of it when pipe is given.
template <class T>
using TransformFunction = std::int32_t (*)(const SweepVolume<T>&, const StepWeights<T>&,
                                           std::int32_t, T, const Workspace<T>&, Pipeline*, int);

// A whole transform by one thread, or with a pipeline one lane of a transform shared by
// several threads.
template <class C>
TORT_ALWAYS_INLINE std::int32_t RunTransform(const SweepVolume<typename C::T>& v,
                                             const StepWeights<typename C::T>& w,
                                             std::int32_t maxPairs, typename C::T infinity,
                                             const Workspace<typename C::T>& ws, Pipeline* pipe,
                                             int lane) {
    if (pipe != nullptr) return RunLane<C>(v, w, maxPairs, infinity, ws, *pipe, lane);
    return RunSerial<C>(v, w, maxPairs, infinity, ws);
}

// The function of each build, for T = double (every reach, classes merged or not) and
// std::int32_t (reach 1, classes merged), with and without a domain.
template <class T, bool kGeodesic, int R, bool kSymmetric>
TransformFunction<T> BaselineBuild();
#if defined(TORT_SWEEP_BUILDS)
template <class T, bool kGeodesic, int R, bool kSymmetric>
TransformFunction<T> Avx2Build();
template <class T, bool kGeodesic, int R, bool kSymmetric>
TransformFunction<T> Avx512Build();
#endif

// The explicit instantiations every build file makes of its Build function.
#define TORT_SWEEP_BUILD_INSTANCES(Build)                                           \
    template TransformFunction<double> Build<double, false, 1, true>();             \
    template TransformFunction<double> Build<double, false, 1, false>();            \
    template TransformFunction<double> Build<double, false, 2, true>();             \
    template TransformFunction<double> Build<double, false, 2, false>();            \
    template TransformFunction<double> Build<double, false, 3, true>();             \
    template TransformFunction<double> Build<double, false, 3, false>();            \
    template TransformFunction<double> Build<double, true, 1, true>();              \
    template TransformFunction<double> Build<double, true, 1, false>();             \
    template TransformFunction<double> Build<double, true, 2, true>();              \
    template TransformFunction<double> Build<double, true, 2, false>();             \
    template TransformFunction<double> Build<double, true, 3, true>();              \
    template TransformFunction<double> Build<double, true, 3, false>();             \
    template TransformFunction<std::int32_t> Build<std::int32_t, false, 1, true>(); \
    template TransformFunction<std::int32_t> Build<std::int32_t, true, 1, true>();

}  // namespace tort::sweeps
