// The sweep code built three times from the same source: for the baseline instruction
// set and, where the processor has them, for AVX2 and for AVX-512 (wider vectors, and
// compares into mask registers). The instruction set is a template parameter of the
// build (SweepConfig), which picks its row kernels at compile time; every helper of the
// sweeps is forced inline, so each build is one function compiled whole for its
// instruction set (the AVX-512 row kernel of doubles is a function of its own, with the
// same target).
//
// Exactness: the sweeps only compare, take minima and add, each an IEEE operation
// rounded the same whatever the vector width, and a minimum does not depend on the
// order its terms are taken in. The sweeps hold no product for a fused multiply-add to
// absorb, and the project builds with -ffp-contract=off besides, so every build gives
// the same bits.
#include "distance/detail/sweep_dispatch.hpp"

namespace tort::sweeps {

namespace {

// A whole transform by one thread, or with a pipeline one lane of a transform shared by
// two threads.
template <class C>
TORT_ALWAYS_INLINE std::int32_t RunTransform(const SweepVolume<typename C::T>& v,
                                             const StepWeights<typename C::T>& w,
                                             std::int32_t maxPairs, typename C::T infinity,
                                             const Workspace<typename C::T>& ws, Pipeline* pipe,
                                             int lane) {
    if (pipe != nullptr) return RunLane<C>(v, w, maxPairs, infinity, ws, *pipe, lane);
    return RunSerial<C>(v, w, maxPairs, infinity, ws);
}

template <class T, bool kGeodesic, int R, bool kSymmetric>
std::int32_t RunTransformBaseline(const SweepVolume<T>& v, const StepWeights<T>& w,
                                  std::int32_t maxPairs, T infinity, const Workspace<T>& ws,
                                  Pipeline* pipe, int lane) {
    return RunTransform<SweepConfig<T, kGeodesic, R, kSymmetric, Isa::kBaseline>>(
        v, w, maxPairs, infinity, ws, pipe, lane);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define TORT_SWEEP_BUILDS 1
#endif

#if defined(TORT_SWEEP_BUILDS)
template <class T, bool kGeodesic, int R, bool kSymmetric>
__attribute__((target("avx2"))) std::int32_t RunTransformAvx2(const SweepVolume<T>& v,
                                                              const StepWeights<T>& w,
                                                              std::int32_t maxPairs, T infinity,
                                                              const Workspace<T>& ws,
                                                              Pipeline* pipe, int lane) {
    return RunTransform<SweepConfig<T, kGeodesic, R, kSymmetric, Isa::kAvx2>>(
        v, w, maxPairs, infinity, ws, pipe, lane);
}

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
TORT_AVX512_TARGET std::int32_t RunTransformAvx512(const SweepVolume<T>& v, const StepWeights<T>& w,
                                                   std::int32_t maxPairs, T infinity,
                                                   const Workspace<T>& ws, Pipeline* pipe,
                                                   int lane) {
    return RunTransform<SweepConfig<T, kGeodesic, R, kSymmetric, Isa::kAvx512>>(
        v, w, maxPairs, infinity, ws, pipe, lane);
}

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

template <class T, bool kGeodesic, int R, bool kSymmetric>
TransformFunction<T> Build(SweepCode code) {
#if defined(TORT_SWEEP_BUILDS)
    if (code == SweepCode::Avx512) return RunTransformAvx512<T, kGeodesic, R, kSymmetric>;
    if (code == SweepCode::Avx2) return RunTransformAvx2<T, kGeodesic, R, kSymmetric>;
#endif
    return RunTransformBaseline<T, kGeodesic, R, kSymmetric>;
}

}  // namespace

template <class T, bool kGeodesic>
TransformFunction<T> ChooseTransformFunction(SweepCode code, const StepWeights<T>& weights) {
    // A named build the processor cannot execute runs as the baseline one.
    if (code == SweepCode::Fastest) code = tort::RunnableSweepCodes().back();
    if (!CanRun(code)) code = SweepCode::Baseline;
    if constexpr (std::is_same_v<T, double>) {
        const bool s = weights.symmetric;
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
