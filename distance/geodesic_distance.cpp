// GeodesicDistanceRaster: the chamfer transform inside the domain I.
#include <cstdint>
#include <optional>
#include <string>

#include "distance/chamfer_sweeps.hpp"
#include "distance/distance_transform.hpp"
#include "distance/euclidean_approx.hpp"
#include "distance/weight_sets.hpp"

namespace tort {

namespace {

// The seeds carry their own size, so each side must match on its own: seeds of 4 x 6 over a domain
// of 6 x 4 have the same number of voxels and are still refused.
bool Fits(const Volume<unsigned char>& I, const Seeds& seeds) {
    return SeedsValid(seeds) && seeds.Z == I.Z && seeds.H == I.H && seeds.W == I.W;
}

}  // namespace

// The real-valued map takes one of two routes: EuclideanApprox runs the integer overload and
// rescales its result, and any other accepted choice sweeps in doubles directly. Dist is resized
// only after both checks, so a refusal by either leaves it as it was.
Checked<SweepOutcome> GeodesicDistanceRaster(const Volume<unsigned char>& I, const Seeds& seeds,
                                             Volume<double>& Dist, std::int32_t maxPairs,
                                             const std::string& choice, int threads,
                                             JoinPoint* join, const StopFlag* stop) {
    // The name is tested before the sizes, so a call wrong in both ways reports UnknownWeights.
    if (!IsRealChoice(choice)) return Refusal{Refusal::Kind::UnknownWeights, choice};
    if (!Fits(I, seeds)) return Refusal{Refusal::Kind::SizeMismatch, {}};
    Resize(Dist, seeds.W, seeds.H, seeds.Z);
    if (choice == "EuclideanApprox") {
        // The type of approx selects the integer overload below, so this call does not recurse
        // into itself. The pair limit, join point and stop flag all act on the integer sweeps.
        Volume<std::int32_t> approx;
        const Checked<SweepOutcome> outcome =
            GeodesicDistanceRaster(I, seeds, approx, maxPairs, "294150", threads, join, stop);
        // Convert only on success; otherwise Dist has its new size but no map, and the inner
        // refusal goes to the caller unchanged.
        if (outcome) ConvertApproxMap(approx, Dist);
        return outcome;
    }
    return Finished(ChamferTransform(seeds, I.data(), Dist, EuclideanWeights(), maxPairs,
                                     SweepCode::Fastest, threads, join, stop));
}

Checked<SweepOutcome> GeodesicDistanceRaster(const Volume<unsigned char>& I, const Seeds& seeds,
                                             Volume<std::int32_t>& Dist, std::int32_t maxPairs,
                                             const std::string& choice, int threads,
                                             JoinPoint* join, const StopFlag* stop) {
    // The lookup is also the validity check: an empty optional means that the name has no integer
    // weights.
    const std::optional<ChamferWeights<std::int32_t>> weights = IntegerWeights(choice);
    if (!weights) return Refusal{Refusal::Kind::UnknownWeights, choice};
    if (!Fits(I, seeds)) return Refusal{Refusal::Kind::SizeMismatch, {}};
    Resize(Dist, seeds.W, seeds.H, seeds.Z);
    return Finished(ChamferTransform(seeds, I.data(), Dist, *weights, maxPairs, SweepCode::Fastest,
                                     threads, join, stop));
}

// The type of Dist alone decides between this form and the integer one that follows.
Checked<SweepOutcome> GeodesicDistanceRaster(const Volume<unsigned char>& I,
                                             const Volume<unsigned char>& Start,
                                             Volume<double>& Dist, std::int32_t maxPairs,
                                             const std::string& choice, int threads,
                                             JoinPoint* join, const StopFlag* stop) {
    return GeodesicDistanceRaster(I, Seeds::Of(Start), Dist, maxPairs, choice, threads, join, stop);
}

Checked<SweepOutcome> GeodesicDistanceRaster(const Volume<unsigned char>& I,
                                             const Volume<unsigned char>& Start,
                                             Volume<std::int32_t>& Dist, std::int32_t maxPairs,
                                             const std::string& choice, int threads,
                                             JoinPoint* join, const StopFlag* stop) {
    return GeodesicDistanceRaster(I, Seeds::Of(Start), Dist, maxPairs, choice, threads, join, stop);
}

}  // namespace tort
