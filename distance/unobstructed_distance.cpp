// DistanceRaster: the chamfer transform with the whole volume as domain.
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

}  // namespace

std::int32_t DistanceRaster(const F3DTModel<unsigned char>& Start, F3DTModel<double>& Dist,
                            std::int32_t nbIt, const std::string& choice, bool* stillChanging,
                            int threads, JoinPoint* join) {
    if (!AcceptRealChoice(choice)) return 0;
    Resize(Dist, Start.W, Start.H, Start.Z);
    if (choice == "EuclideanApprox") {
        F3DTModel<std::int32_t> approx;
        const std::int32_t pairs =
            DistanceRaster(Start, approx, nbIt, "294150", stillChanging, threads, join);
        ConvertApproxMap(approx, Dist);
        return pairs;
    }
    return ChamferTransform(Start, nullptr, Dist, EuclideanWeights(), nbIt, SweepCode::Fastest,
                            stillChanging, threads, join);
}

std::int32_t DistanceRaster(const F3DTModel<unsigned char>& Start, F3DTModel<std::int32_t>& Dist,
                            std::int32_t nbIt, const std::string& choice, bool* stillChanging,
                            int threads, JoinPoint* join) {
    if (choice != "294150" && choice != "123") {
        ErrorLine(
            Format("ERROR: Choice {0} does not correspond to any weights (choice = 294150, 123)",
                   choice),
            kNoWait);
        return 0;
    }
    Resize(Dist, Start.W, Start.H, Start.Z);
    return ChamferTransform(Start, nullptr, Dist, *IntegerWeights(choice), nbIt, SweepCode::Fastest,
                            stillChanging, threads, join);
}

}  // namespace tort
