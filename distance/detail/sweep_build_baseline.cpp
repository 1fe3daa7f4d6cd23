// The build of the sweep code for the baseline instruction set (see sweep_builds.hpp).
#include "distance/detail/sweep_builds.hpp"

namespace tort::sweeps {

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
