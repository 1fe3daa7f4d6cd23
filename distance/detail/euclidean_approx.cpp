/*
 * Rescales a finished integer map into doubles, voxel by voxel.
 */
#include "distance/detail/euclidean_approx.hpp"

#include "distance/distance_transform.hpp"

namespace tort {

void ConvertApproxMap(VolumeView<const std::int32_t> approx, VolumeView<double> map) {
    const std::int64_t count = approx.size();
    for (std::int64_t u = 0; u < count; ++u) {
        const std::int32_t v = approx[u];
        // 58 becomes 2.0; without the test, infinity would come out as a large finite distance.
        map[u] = (v == 0 || v == kIntInfinity) ? 0.0 : static_cast<double>(v) / 29.0;
    }
}

}  // namespace tort
