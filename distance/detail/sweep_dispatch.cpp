// The choice of a build of the sweep code for a transform.
#include "distance/detail/sweep_dispatch.hpp"

namespace tort::sweeps {

namespace {

#if defined(TORT_SWEEP_BUILDS)
// Asked at run time, so one binary adapts to the processor it runs on. A value outside the
// enumerators gets false, which ChooseTransformFunction turns into the baseline.
bool CanRun(SweepCode code) {
    switch (code) {
        case SweepCode::Fastest:
        case SweepCode::Baseline:
            return true;
        case SweepCode::Avx2:
            return __builtin_cpu_supports("avx2");
        case SweepCode::Avx512:
            // The checks also see whether the system saves the vector registers.
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
    }
    return false;
}
#else
bool CanRun(SweepCode code) {
    return code == SweepCode::Fastest || code == SweepCode::Baseline;
}
#endif

// Expects a code that has passed CanRun, as the processor is not tested again here. Whatever
// matches neither vector build, Fastest included, gets the baseline.
template <class T, bool kGeodesic, int R, bool kSymmetric>
TransformFunction<T> Build(SweepCode code) {
#if defined(TORT_SWEEP_BUILDS)
    if (code == SweepCode::Avx512) return Avx512Build<T, kGeodesic, R, kSymmetric>();
    if (code == SweepCode::Avx2) return Avx2Build<T, kGeodesic, R, kSymmetric>();
#endif
    return BaselineBuild<T, kGeodesic, R, kSymmetric>();
}

}  // namespace

template <class T, bool kGeodesic>
TransformFunction<T> ChooseTransformFunction(SweepCode code, const StepWeights<T>& weights) {
    // A named build the processor cannot execute runs as the baseline one.
    if (code == SweepCode::Fastest) code = tort::RunnableSweepCodes().back();
    // The fallback does not step down one level: on a processor with AVX2 but no AVX-512, a named
    // Avx512 becomes Baseline, while Fastest has already become Avx2.
    if (!CanRun(code)) code = SweepCode::Baseline;
    if constexpr (std::is_same_v<T, double>) {
        const bool s = weights.symmetric;
        // Turns the run-time reach into the template argument R, which sizes the kernel's arrays
        // and loops; a reach other than 2 or 3 runs as 1.
        switch (weights.reach) {
            case 2:
                return s ? Build<T, kGeodesic, 2, true>(code) : Build<T, kGeodesic, 2, false>(code);
            case 3:
                return s ? Build<T, kGeodesic, 3, true>(code) : Build<T, kGeodesic, 3, false>(code);
            default:
                return s ? Build<T, kGeodesic, 1, true>(code) : Build<T, kGeodesic, 1, false>(code);
        }
    } else {
        // The integer sets are 3x3x3 steps of cubic voxels.
        return Build<T, kGeodesic, 1, true>(code);
    }
}

// The template's body is visible in this source file only, so a further value type needs its own
// instantiation here to link.
template TransformFunction<double> ChooseTransformFunction<double, false>(
    SweepCode, const StepWeights<double>&);
template TransformFunction<double> ChooseTransformFunction<double, true>(
    SweepCode, const StepWeights<double>&);
template TransformFunction<std::int32_t> ChooseTransformFunction<std::int32_t, false>(
    SweepCode, const StepWeights<std::int32_t>&);
template TransformFunction<std::int32_t> ChooseTransformFunction<std::int32_t, true>(
    SweepCode, const StepWeights<std::int32_t>&);

}  // namespace tort::sweeps

namespace tort {

std::vector<SweepCode> RunnableSweepCodes() {
    std::vector<SweepCode> codes;
    // Keep this order, slowest first. Fastest is left out because it is resolved from this list.
    for (const SweepCode code : {SweepCode::Baseline, SweepCode::Avx2, SweepCode::Avx512})
        if (sweeps::CanRun(code)) codes.push_back(code);
    return codes;
}

const char* SweepCodeName(SweepCode code) {
    switch (code) {
        case SweepCode::Fastest:
            return "fastest";
        case SweepCode::Baseline:
            return "baseline";
        case SweepCode::Avx2:
            return "avx2";
        case SweepCode::Avx512:
            return "avx512";
    }
    return "?";
}

}  // namespace tort
