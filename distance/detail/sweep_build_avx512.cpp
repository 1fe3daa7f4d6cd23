// The build of the sweep code for AVX-512 (see sweep_builds.hpp): its maps of doubles
// take the row kernel of sweep_row_simd.hpp in eight lanes, with masks in mask registers.
#include "distance/detail/sweep_builds.hpp"

#if defined(TORT_SWEEP_BUILDS)

// The kernel and everything below are compiled for AVX-512. GCC would keep the loops at
// 256 bits (its default for AVX-512 targets, against the clock drop of some processors);
// the row loops are loads, minima and stores, where twice the width pays.
#if defined(__clang__)
// clang-format off
#pragma clang attribute push(__attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512dq"))), apply_to = function)
#pragma clang attribute push(__attribute__((min_vector_width(512))), apply_to = function)
// clang-format on
#else
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512bw,avx512vl,avx512dq,prefer-vector-width=512")
#endif

#include "distance/detail/sweep_row_simd.hpp"

namespace tort::sweeps {

template <>
struct RowKernel<Isa::kAvx512> : SimdRow<Avx512Lanes> {};

namespace {

template <class T, bool kGeodesic, int R, bool kSymmetric>
std::int32_t RunAvx512(const SweepVolume<T>& v, const StepWeights<T>& w, std::int32_t maxPairs,
                       T infinity, const Workspace<T>& ws, Pipeline* pipe, int lane) {
    return RunTransform<SweepConfig<T, kGeodesic, R, kSymmetric, Isa::kAvx512>>(
        v, w, maxPairs, infinity, ws, pipe, lane);
}

}  // namespace

template <class T, bool kGeodesic, int R, bool kSymmetric>
TransformFunction<T> Avx512Build() {
    return RunAvx512<T, kGeodesic, R, kSymmetric>;
}

TORT_SWEEP_BUILD_INSTANCES(Avx512Build)

}  // namespace tort::sweeps

#if defined(__clang__)
#pragma clang attribute pop
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
