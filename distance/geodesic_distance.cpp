// GeodesicDistanceRaster: the chamfer transform inside the domain I.
#include <cstdint>
#include <optional>
#include <string>

#include "common/console.hpp"
#include "common/text.hpp"
#include "distance/chamfer_sweeps.hpp"
#include "distance/distance_transform.hpp"
#include "distance/euclidean_approx.hpp"
#include "distance/weight_sets.hpp"

namespace tort {

namespace {

// The transforms take no wait argument; the run's wait after an error is 0.
constexpr int kNoWait = 0;

bool SameSize(const F3DTModel<unsigned char>& I, const F3DTModel<unsigned char>& Start) {
    return Start.Z == I.Z && Start.H == I.H && Start.W == I.W;
}

}  // namespace

std::int32_t GeodesicDistanceRaster(const F3DTModel<unsigned char>& I,
                                    const F3DTModel<unsigned char>& Start, F3DTModel<double>& Dist,
                                    std::int32_t nbIt, const std::string& choice,
                                    bool* stillChanging, int threads, JoinPoint* join) {
    if (!AcceptRealChoice(choice)) return 0;
    if (!SameSize(I, Start)) {
        ErrorLine("ERROR: Dimensions of images Start and I are not equal", kNoWait);
        return -1;
    }
    Resize(Dist, Start.W, Start.H, Start.Z);
    if (choice == "EuclideanApprox") {
        F3DTModel<std::int32_t> approx;
        const std::int32_t pairs =
            GeodesicDistanceRaster(I, Start, approx, nbIt, "294150", stillChanging, threads, join);
        ConvertApproxMap(approx, Dist);
        return pairs;
    }
    return ChamferTransform(Start, I.data(), Dist, EuclideanWeights(), nbIt, SweepCode::Fastest,
                            stillChanging, threads, join);
}

std::int32_t GeodesicDistanceRaster(const F3DTModel<unsigned char>& I,
                                    const F3DTModel<unsigned char>& Start,
                                    F3DTModel<std::int32_t>& Dist, std::int32_t nbIt,
                                    const std::string& choice, bool* stillChanging, int threads,
                                    JoinPoint* join) {
    const std::optional<ChamferWeights<std::int32_t>> weights = IntegerWeights(choice);
    if (!weights) {
        ErrorLine(
            Format(
                "ERROR: Choice {0} does not correspond to any weights (choice = 294150, 123, 111, "
                "579, 7911)",
                choice),
            kNoWait);
        return 0;
    }
    if (!SameSize(I, Start)) {
        ErrorLine("ERROR: Dimensions of images Start and I are not equal", kNoWait);
        return 0;
    }
    Resize(Dist, Start.W, Start.H, Start.Z);
    return ChamferTransform(Start, I.data(), Dist, *weights, nbIt, SweepCode::Fastest,
                            stillChanging, threads, join);
}

}  // namespace tort
