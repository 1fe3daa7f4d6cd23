// The one entry of the chamfer transforms: checks up front, then the sweeps.
#include "distance/distance_transform.hpp"

#include <string>

#include "distance/detail/ball_transform.hpp"
#include "distance/detail/chamfer_sweeps.hpp"

namespace tort {

namespace {

// An invalid seed set is refused before its sizes are compared. An empty domain means the whole
// volume and skips the fit test, while W, H and Z are the map's and must match in every case.
MaybeRefusal SizesRefused(const Seeds& seeds, VolumeView<const unsigned char> domain,
                          std::int64_t W, std::int64_t H, std::int64_t Z) {
    if (!seeds.Valid() || seeds.W != W || seeds.H != H || seeds.Z != Z ||
        (!domain.empty() && !seeds.Fit(domain)))
        return Refusal{Refusal::Kind::SizeMismatch, {}};
    return std::nullopt;
}

// Valid steps, and the default ones unless the weights are the Euclidean lengths.
template <class Weights>
MaybeRefusal StepsRefusedFor(const Steps& steps, Weights weights, bool euclidean) {
    // Validity comes first, so steps that are invalid and also not the default are refused for
    // being invalid, whatever the weights.
    if (MaybeRefusal refused = StepsRefused(steps)) return refused;
    if (!euclidean && !steps.IsDefault())
        return Refusal{Refusal::Kind::StepsNeedEuclidean, std::string(NameOf(weights))};
    return std::nullopt;
}

// Turns a stopped run into a refusal, so a caller never receives a half-swept map as a result. A
// run cut off by maxPairs still succeeds and reports that through the outcome.
Checked<SweepOutcome> Finished(const SweepOutcome& outcome) {
    if (outcome.stopped) return Refusal{Refusal::Kind::Stopped, {}};
    return outcome;
}

}  // namespace

template <>
Checked<SweepOutcome> DistanceTransform(const Seeds& seeds, VolumeView<const unsigned char> domain,
                                        VolumeView<double> map, const TransformOptions<double>& o) {
    // Both refusals come before any transform is called, which is what leaves the map untouched
    // when one is returned.
    if (MaybeRefusal refused =
            StepsRefusedFor(o.steps, o.weights, o.weights == RealWeights::Euclidean))
        return *refused;
    if (MaybeRefusal refused = SizesRefused(seeds, domain, map.W, map.H, map.Z)) return *refused;
    // The ball search takes no weights, maxPairs or code, so those options have no effect on this
    // branch.
    if (o.steps.IsBall())
        return Finished(BallTransform(seeds, domain.data, map, o.steps, o.stop, o.executor));
    return Finished(RealChamferTransform(seeds, domain.data, map, o.weights, o.steps, o.maxPairs,
                                         o.code, o.executor, nullptr, o.stop));
}

template <>
Checked<SweepOutcome> DistanceTransform(const Seeds& seeds, VolumeView<const unsigned char> domain,
                                        VolumeView<std::int32_t> map,
                                        const TransformOptions<std::int32_t>& o) {
    // Only the two sets the unobstructed transform has ever offered.
    if (domain.empty() && o.weights != IntegerWeights::W294150 && o.weights != IntegerWeights::W123)
        return Refusal{Refusal::Kind::UnknownWeights, std::string(NameOf(o.weights))};
    // Passing false refuses any steps but the default, since the integer sweep below takes its
    // costs from the weights alone and is never given the steps.
    if (MaybeRefusal refused = StepsRefusedFor(o.steps, o.weights, false)) return *refused;
    if (MaybeRefusal refused = SizesRefused(seeds, domain, map.W, map.H, map.Z)) return *refused;
    return Finished(ChamferTransform(seeds, domain.data, map, CostsOf(o.weights), o.maxPairs,
                                     o.code, o.executor, nullptr, o.stop));
}

}  // namespace tort
