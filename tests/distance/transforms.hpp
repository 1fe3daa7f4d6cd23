// The transforms as the tests call them: a weight set by its name, as users give it, and
// the map sized here, as the callers of the transform size theirs. A name no set of the
// map's kind has is refused as the transform refuses an unsuited set. With a join point
// the transform runs through the internal entry the point maps use.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/executor.hpp"
#include "distance/detail/chamfer_sweeps.hpp"
#include "distance/detail/join_point.hpp"
#include "distance/distance_transform.hpp"
#include "image/containers.hpp"

namespace tort::testing {

struct How {
    int threads = 1;
    JoinPoint* join = nullptr;
    const StopFlag* stop = nullptr;
    SweepCode code = SweepCode::Fastest;
    Steps steps{};
};

namespace detail {

inline std::optional<RealWeights> Named(double*, const std::string& name) {
    return RealWeightsNamed(name);
}
inline std::optional<IntegerWeights> Named(std::int32_t*, const std::string& name) {
    return IntegerWeightsNamed(name);
}

template <class T>
Checked<SweepOutcome> Run(const Seeds& seeds, VolumeView<const unsigned char> domain,
                          Volume<T>& map, std::int32_t maxPairs, const std::string& weights,
                          const How& how) {
    const auto set = Named(static_cast<T*>(nullptr), weights);
    if (!set) return Refusal{Refusal::Kind::UnknownWeights, weights};
    // A map of another size is replaced only by a map the transform made: a refusal
    // leaves the caller's map as it was.
    if (seeds.Valid() && !seeds.Fit(VolumeView<T>(map))) {
        Volume<T> fresh;
        Resize(fresh, seeds.W, seeds.H, seeds.Z);
        const Checked<SweepOutcome> outcome = Run(seeds, domain, fresh, maxPairs, weights, how);
        if (outcome) map = std::move(fresh);
        return outcome;
    }
    std::unique_ptr<Executor> executor;
    if (how.threads > 1) executor = std::make_unique<Executor>(how.threads);
    if (how.join == nullptr)
        return DistanceTransform<T>(
            seeds, domain, map, {*set, maxPairs, executor.get(), how.stop, how.code, how.steps});
    SweepOutcome o;
    if constexpr (std::is_same_v<T, double>)
        o = RealChamferTransform(seeds, domain.data, map, *set, how.steps, maxPairs, how.code,
                                 executor.get(), how.join, how.stop);
    else
        o = ChamferTransform<T>(seeds, domain.data, map, CostsOf(*set), maxPairs, how.code,
                                executor.get(), how.join, how.stop);
    if (o.stopped) return Refusal{Refusal::Kind::Stopped, {}};
    return o;
}

}  // namespace detail

// The Euclidean lengths in how.steps, through domain (nullptr: unobstructed).
inline Checked<SweepOutcome> Measured(const Volume<unsigned char>* domain, const Seeds& seeds,
                                      Volume<double>& map, std::int32_t maxPairs, const How& how) {
    return detail::Run(seeds,
                       domain != nullptr ? VolumeView<const unsigned char>(*domain)
                                         : VolumeView<const unsigned char>(),
                       map, maxPairs, "Euclidean", how);
}

template <class T>
Checked<SweepOutcome> Geodesic(const Volume<unsigned char>& domain, const Seeds& seeds,
                               Volume<T>& map, std::int32_t maxPairs, const std::string& weights,
                               int threads = 1, JoinPoint* join = nullptr,
                               const StopFlag* stop = nullptr) {
    return detail::Run(seeds, domain, map, maxPairs, weights, How{threads, join, stop});
}
template <class T>
Checked<SweepOutcome> Geodesic(const Volume<unsigned char>& domain,
                               const Volume<unsigned char>& start, Volume<T>& map,
                               std::int32_t maxPairs, const std::string& weights, int threads = 1,
                               JoinPoint* join = nullptr, const StopFlag* stop = nullptr) {
    return Geodesic(domain, Seeds::Of(start), map, maxPairs, weights, threads, join, stop);
}
template <class T>
Checked<SweepOutcome> Unobstructed(const Seeds& seeds, Volume<T>& map, std::int32_t maxPairs,
                                   const std::string& weights, int threads = 1,
                                   JoinPoint* join = nullptr, const StopFlag* stop = nullptr) {
    return detail::Run(seeds, {}, map, maxPairs, weights, How{threads, join, stop});
}
template <class T>
Checked<SweepOutcome> Unobstructed(const Volume<unsigned char>& start, Volume<T>& map,
                                   std::int32_t maxPairs, const std::string& weights,
                                   int threads = 1, JoinPoint* join = nullptr,
                                   const StopFlag* stop = nullptr) {
    return Unobstructed(Seeds::Of(start), map, maxPairs, weights, threads, join, stop);
}

}  // namespace tort::testing
