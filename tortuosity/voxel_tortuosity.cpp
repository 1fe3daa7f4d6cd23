#include "tortuosity/voxel_tortuosity.hpp"

namespace tort {

// Written with selects instead of branches, so that the random pattern of a porous
// medium costs no mispredictions: a voxel that is not reached keeps its bits (its old
// sum is selected, nothing is added to it).
template <class Count>
double AccumulateTortuosity(const double* G, const double* E, double* sum, Count* count,
                            std::int64_t begin, std::int64_t end, std::int64_t u) {
    double maxTortuosity = 0.0;
    for (std::int64_t w = begin; w < end; ++w) {
        const double g = G[w];
        const double e = E[w];
        const bool reached = g != 0.0;
        const double t = e != 0.0 ? g / e : 0.0;
        count[w] = static_cast<Count>(count[w] + (reached ? 1 : 0));
        sum[w] = reached ? sum[w] + t : sum[w];
        maxTortuosity = reached && t > maxTortuosity ? t : maxTortuosity;
    }
    if (u >= begin && u < end) {
        const double t = 1.0;  // the seed's own tortuosity
        count[u] = static_cast<Count>(count[u] + 1);
        sum[u] += t;
        if (t > maxTortuosity) maxTortuosity = t;
    }
    return maxTortuosity;
}

template double AccumulateTortuosity(const double*, const double*, double*, std::uint8_t*,
                                     std::int64_t, std::int64_t, std::int64_t);
template double AccumulateTortuosity(const double*, const double*, double*, std::uint16_t*,
                                     std::int64_t, std::int64_t, std::int64_t);
template double AccumulateTortuosity(const double*, const double*, double*, std::int32_t*,
                                     std::int64_t, std::int64_t, std::int64_t);

}  // namespace tort
