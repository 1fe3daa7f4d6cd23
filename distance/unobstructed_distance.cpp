// DistanceRaster: the chamfer transform with the whole volume as domain.
#include <cstdint>
#include <string>

#include "distance/chamfer_sweeps.hpp"
#include "distance/distance_transform.hpp"
#include "distance/euclidean_approx.hpp"
#include "distance/weight_sets.hpp"

namespace tort {

Checked<SweepOutcome> DistanceRaster(const F3DTModel<unsigned char>& Start, F3DTModel<double>& Dist,
                                     std::int32_t nbIt, const std::string& choice, int threads,
                                     JoinPoint* join, const StopFlag* stop) {
    if (!IsRealChoice(choice)) return Refusal{Refusal::Kind::UnknownWeights, choice};
    Resize(Dist, Start.W, Start.H, Start.Z);
    if (choice == "EuclideanApprox") {
        F3DTModel<std::int32_t> approx;
        const Checked<SweepOutcome> outcome =
            DistanceRaster(Start, approx, nbIt, "294150", threads, join, stop);
        if (outcome) ConvertApproxMap(approx, Dist);
        return outcome;
    }
    return Finished(ChamferTransform(Start, nullptr, Dist, EuclideanWeights(), nbIt,
                                     SweepCode::Fastest, threads, join, stop));
}

Checked<SweepOutcome> DistanceRaster(const F3DTModel<unsigned char>& Start,
                                     F3DTModel<std::int32_t>& Dist, std::int32_t nbIt,
                                     const std::string& choice, int threads, JoinPoint* join,
                                     const StopFlag* stop) {
    // Only the two sets the unobstructed transform has ever offered.
    if (choice != "294150" && choice != "123")
        return Refusal{Refusal::Kind::UnknownWeights, choice};
    Resize(Dist, Start.W, Start.H, Start.Z);
    return Finished(ChamferTransform(Start, nullptr, Dist, *IntegerWeights(choice), nbIt,
                                     SweepCode::Fastest, threads, join, stop));
}

}  // namespace tort
