/*
 * Scales an integer map to doubles in one flat pass, 58 becoming 2.0; testing kIntInfinity before
 * dividing keeps that marker from turning into a huge finite distance.
 */
#include "distance/euclidean_approx.hpp"

#include "distance/distance_transform.hpp"

namespace tort {

void ConvertApproxMap(const Volume<std::int32_t>& Approx, Volume<double>& Dist) {
    const std::int64_t count = Approx.size();
    const std::int32_t* src = Approx.data();
    double* dst = Dist.data();
    for (std::int64_t u = 0; u < count; ++u) {
        const std::int32_t v = src[u];
        dst[u] = (v == 0 || v == kIntInfinity) ? 0.0 : static_cast<double>(v) / 29.0;
    }
}

}  // namespace tort
