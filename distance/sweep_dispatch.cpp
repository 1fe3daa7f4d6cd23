// The sweep code built twice from the same source: for the baseline instruction set and,
// where the processor has it, for AVX2 (wider vectors). Every helper of the sweeps is
// forced inline, so each build is one function compiled whole for its instruction set.
//
// Exactness: the sweeps only compare, take minima and add, each an IEEE operation
// rounded the same whatever the vector width; "avx2" brings no fused multiply-add, and
// the project builds with -ffp-contract=off, so both builds give the same bits.
#include "distance/sweep_dispatch.hpp"

namespace tort::sweeps {

namespace {

// A whole transform by one thread, or with a pipeline one lane of a transform shared by
// two threads.
template <class T, bool kGeodesic>
TORT_ALWAYS_INLINE std::int32_t RunTransform(const Volume<T>& v, const ChamferWeights<T>& w,
                                             std::int32_t nbIt, T infinity, const Workspace<T>& ws,
                                             Pipeline* pipe, int lane) {
    if (pipe != nullptr) return RunLane<T, kGeodesic>(v, w, nbIt, infinity, ws, *pipe, lane);
    return RunSerial<T, kGeodesic>(v, w, nbIt, infinity, ws);
}

template <class T, bool kGeodesic>
std::int32_t RunTransformBaseline(const Volume<T>& v, const ChamferWeights<T>& w, std::int32_t nbIt,
                                  T infinity, const Workspace<T>& ws, Pipeline* pipe, int lane) {
    return RunTransform<T, kGeodesic>(v, w, nbIt, infinity, ws, pipe, lane);
}

#if defined(__x86_64__) && defined(__GNUC__)
template <class T, bool kGeodesic>
__attribute__((target("avx2"))) std::int32_t RunTransformAvx2(const Volume<T>& v,
                                                              const ChamferWeights<T>& w,
                                                              std::int32_t nbIt, T infinity,
                                                              const Workspace<T>& ws,
                                                              Pipeline* pipe, int lane) {
    return RunTransform<T, kGeodesic>(v, w, nbIt, infinity, ws, pipe, lane);
}
#endif

}  // namespace

template <class T, bool kGeodesic>
TransformFunction<T> ChooseTransformFunction(SweepCode code) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (code == SweepCode::Fastest && __builtin_cpu_supports("avx2"))
        return RunTransformAvx2<T, kGeodesic>;
#else
    (void)code;
#endif
    return RunTransformBaseline<T, kGeodesic>;
}

template TransformFunction<double> ChooseTransformFunction<double, false>(SweepCode);
template TransformFunction<double> ChooseTransformFunction<double, true>(SweepCode);
template TransformFunction<std::int32_t> ChooseTransformFunction<std::int32_t, false>(SweepCode);
template TransformFunction<std::int32_t> ChooseTransformFunction<std::int32_t, true>(SweepCode);

}  // namespace tort::sweeps
