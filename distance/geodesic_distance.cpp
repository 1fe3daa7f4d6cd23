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

bool SameSize(const F3DTModel<unsigned char>& I, const F3DTModel<unsigned char>& Start) {
    return Start.Z == I.Z && Start.H == I.H && Start.W == I.W;
}

}  // namespace

Checked<SweepOutcome> GeodesicDistanceRaster(const F3DTModel<unsigned char>& I,
                                             const F3DTModel<unsigned char>& Start,
                                             F3DTModel<double>& Dist, std::int32_t nbIt,
                                             const std::string& choice, int threads,
                                             JoinPoint* join, const StopFlag* stop) {
    if (!IsRealChoice(choice)) return Refusal{Refusal::Kind::UnknownWeights, choice};
    if (!SameSize(I, Start)) return Refusal{Refusal::Kind::SizeMismatch, {}};
    Resize(Dist, Start.W, Start.H, Start.Z);
    if (choice == "EuclideanApprox") {
        F3DTModel<std::int32_t> approx;
        const Checked<SweepOutcome> outcome =
            GeodesicDistanceRaster(I, Start, approx, nbIt, "294150", threads, join, stop);
        if (outcome) ConvertApproxMap(approx, Dist);
        return outcome;
    }
    return Finished(ChamferTransform(Start, I.data(), Dist, EuclideanWeights(), nbIt,
                                     SweepCode::Fastest, threads, join, stop));
}

Checked<SweepOutcome> GeodesicDistanceRaster(const F3DTModel<unsigned char>& I,
                                             const F3DTModel<unsigned char>& Start,
                                             F3DTModel<std::int32_t>& Dist, std::int32_t nbIt,
                                             const std::string& choice, int threads,
                                             JoinPoint* join, const StopFlag* stop) {
    const std::optional<ChamferWeights<std::int32_t>> weights = IntegerWeights(choice);
    if (!weights) return Refusal{Refusal::Kind::UnknownWeights, choice};
    if (!SameSize(I, Start)) return Refusal{Refusal::Kind::SizeMismatch, {}};
    Resize(Dist, Start.W, Start.H, Start.Z);
    return Finished(ChamferTransform(Start, I.data(), Dist, *weights, nbIt, SweepCode::Fastest,
                                     threads, join, stop));
}

}  // namespace tort
