// The build of the sweep code for AVX2 (see sweep_builds.hpp): its maps of doubles take
// the row kernel of sweep_row_simd.hpp in four lanes.
#include "distance/detail/sweep_builds.hpp"

#if defined(TORT_SWEEP_BUILDS)

// The kernel and everything below are compiled for AVX2.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "distance/detail/sweep_row_simd.hpp"

namespace tort::sweeps {

template <>
struct RowKernel<Isa::kAvx2> : SimdRow<Avx2Lanes> {};

namespace {

template <class T, bool kGeodesic, int R, bool kSymmetric>
std::int32_t RunAvx2(const SweepVolume<T>& v, const StepWeights<T>& w, std::int32_t maxPairs,
                     T infinity, const Workspace<T>& ws, Pipeline* pipe, int lane) {
    return RunTransform<SweepConfig<T, kGeodesic, R, kSymmetric, Isa::kAvx2>>(
        v, w, maxPairs, infinity, ws, pipe, lane);
}

}  // namespace

// Has no target attribute itself: it only returns the pointer, without running the sweep.
template <class T, bool kGeodesic, int R, bool kSymmetric>
TransformFunction<T> Avx2Build() {
    return RunAvx2<T, kGeodesic, R, kSymmetric>;
}

// The header only declares Avx2Build, so a combination absent from this list fails at link time.
TORT_SWEEP_BUILD_INSTANCES(Avx2Build)

}  // namespace tort::sweeps

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
