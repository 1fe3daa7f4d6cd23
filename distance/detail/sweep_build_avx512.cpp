// The build of the sweep code for AVX-512 (see sweep_builds.hpp): its maps of doubles
// take the one-pass row kernel of sweep_row_avx512.hpp.
#include "distance/detail/sweep_builds.hpp"

#if defined(TORT_SWEEP_BUILDS)

namespace tort::sweeps {

namespace {

// GCC would keep the loops at 256 bits (its default for AVX-512 targets, against the
// clock drop of some processors); the row loops are loads, minima and stores, where
// twice the width pays.
#if defined(__clang__)
#define TORT_AVX512_TARGET \
    __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512dq"), min_vector_width(512)))
#else
#define TORT_AVX512_TARGET \
    __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512dq,prefer-vector-width=512")))
#endif

template <class T, bool kGeodesic, int R, bool kSymmetric>
TORT_AVX512_TARGET std::int32_t RunAvx512(const SweepVolume<T>& v, const StepWeights<T>& w,
                                          std::int32_t maxPairs, T infinity, const Workspace<T>& ws,
                                          Pipeline* pipe, int lane) {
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

#endif
