// The build of the sweep code for AVX2 (see sweep_builds.hpp).
#include "distance/detail/sweep_builds.hpp"

#if defined(TORT_SWEEP_BUILDS)

namespace tort::sweeps {

namespace {

// Only this function carries the AVX2 target, so the forced-inline sweep helpers get AVX2 code by
// being inlined here; calling it needs a processor with AVX2.
template <class T, bool kGeodesic, int R, bool kSymmetric>
__attribute__((target("avx2"))) std::int32_t RunAvx2(const SweepVolume<T>& v,
                                                     const StepWeights<T>& w, std::int32_t maxPairs,
                                                     T infinity, const Workspace<T>& ws,
                                                     Pipeline* pipe, int lane) {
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

#endif
