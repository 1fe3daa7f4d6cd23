// DistanceRaster: the chamfer transform with the whole volume as domain.
#include <cstdint>
#include <string>

#include "distance/chamfer_sweeps.hpp"
#include "distance/distance_transform.hpp"
#include "distance/euclidean_approx.hpp"
#include "distance/weight_sets.hpp"

namespace tort {

// The real-valued overload settles the choice and the seeds before it touches the output, so a
// call refused by either check leaves Dist as it was. The type of Dist picks the overload, and
// with it the names that choice may hold.
Checked<SweepOutcome> DistanceRaster(const Seeds& seeds, Volume<double>& Dist,
                                     std::int32_t maxPairs, const std::string& choice, int threads,
                                     JoinPoint* join, const StopFlag* stop) {
    if (!IsRealChoice(choice)) return Refusal{Refusal::Kind::UnknownWeights, choice};
    if (!SeedsValid(seeds)) return Refusal{Refusal::Kind::SizeMismatch, {}};
    Resize(Dist, seeds.W, seeds.H, seeds.Z);
    // The approximate set runs the integer overload into a temporary map and then converts it. By
    // the set's definition an edge step of 41 reads as 41/29, about 1.414 face steps.
    if (choice == "EuclideanApprox") {
        Volume<std::int32_t> approx;
        const Checked<SweepOutcome> outcome =
            DistanceRaster(seeds, approx, maxPairs, "294150", threads, join, stop);
        // A refused integer run is passed on without conversion: Dist then has its new size but no
        // distances from this call.
        if (outcome) ConvertApproxMap(approx, Dist);
        return outcome;
    }
    return Finished(ChamferTransform(seeds, nullptr, Dist, EuclideanWeights(), maxPairs,
                                     SweepCode::Fastest, threads, join, stop));
}

Checked<SweepOutcome> DistanceRaster(const Seeds& seeds, Volume<std::int32_t>& Dist,
                                     std::int32_t maxPairs, const std::string& choice, int threads,
                                     JoinPoint* join, const StopFlag* stop) {
    // Only the two sets the unobstructed transform has ever offered.
    if (choice != "294150" && choice != "123")
        return Refusal{Refusal::Kind::UnknownWeights, choice};
    if (!SeedsValid(seeds)) return Refusal{Refusal::Kind::SizeMismatch, {}};
    Resize(Dist, seeds.W, seeds.H, seeds.Z);
    // The lookup's result is dereferenced without a test, which relies on the check above letting
    // only "294150" and "123" through. A name added there must also be one the lookup knows.
    return Finished(ChamferTransform(seeds, nullptr, Dist, *IntegerWeights(choice), maxPairs,
                                     SweepCode::Fastest, threads, join, stop));
}

Checked<SweepOutcome> DistanceRaster(const Volume<unsigned char>& Start, Volume<double>& Dist,
                                     std::int32_t maxPairs, const std::string& choice, int threads,
                                     JoinPoint* join, const StopFlag* stop) {
    // The temporary Seeds lives until the inner call returns, so nothing may keep hold of it
    // afterwards.
    return DistanceRaster(Seeds::Of(Start), Dist, maxPairs, choice, threads, join, stop);
}

Checked<SweepOutcome> DistanceRaster(const Volume<unsigned char>& Start, Volume<std::int32_t>& Dist,
                                     std::int32_t maxPairs, const std::string& choice, int threads,
                                     JoinPoint* join, const StopFlag* stop) {
    return DistanceRaster(Seeds::Of(Start), Dist, maxPairs, choice, threads, join, stop);
}

}  // namespace tort
