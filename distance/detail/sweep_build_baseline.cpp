// The build of the sweep code for the baseline instruction set (see sweep_builds.hpp):
// on x86-64 its maps of doubles take the row kernel of sweep_row_simd.hpp in SSE2's two
// lanes.
#include "distance/detail/sweep_builds.hpp"

#if defined(TORT_SIMD_ROWS)
#include "distance/detail/sweep_row_simd.hpp"
#endif

namespace tort::sweeps {

#if defined(TORT_SIMD_ROWS)
template <>
struct RowKernel<Isa::kBaseline> : SimdRow<BaselineLanes> {};
#endif

namespace {

template <class T, bool kGeodesic, int R, bool kSymmetric>
std::int32_t RunBaseline(const SweepVolume<T>& v, const StepWeights<T>& w, std::int32_t maxPairs,
                         T infinity, const Workspace<T>& ws, Pipeline* pipe, int lane) {
    return RunTransform<SweepConfig<T, kGeodesic, R, kSymmetric, Isa::kBaseline>>(
        v, w, maxPairs, infinity, ws, pipe, lane);
}

}  // namespace

template <class T, bool kGeodesic, int R, bool kSymmetric>
TransformFunction<T> BaselineBuild() {
    return RunBaseline<T, kGeodesic, R, kSymmetric>;
}

TORT_SWEEP_BUILD_INSTANCES(BaselineBuild)

}  // namespace tort::sweeps
