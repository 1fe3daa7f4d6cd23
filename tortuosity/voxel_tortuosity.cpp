#include "tortuosity/voxel_tortuosity.hpp"

namespace tort {

// Written with selects instead of branches, so that the random pattern of a porous
// medium costs no mispredictions: a voxel that is not reached keeps its bits (its old
// sum is selected, nothing is added to it).
template <class Count>
void AccumulateTortuosity(const double* G, const double* E, double* sum, Count* count,
                          std::int64_t begin, std::int64_t end, std::int64_t u) {
    for (std::int64_t w = begin; w < end; ++w) {
        const double g = G[w];
        const double e = E[w];
        const bool reached = g != 0.0;
        const double t = e != 0.0 ? g / e : 0.0;
        count[w] = static_cast<Count>(count[w] + (reached ? 1 : 0));
        sum[w] = reached ? sum[w] + t : sum[w];
    }
    if (u >= begin && u < end) {
        const double t = 1.0;  // the seed's own tortuosity
        count[u] = static_cast<Count>(count[u] + 1);
        sum[u] += t;
    }
}

bool PackTortuosity(const double* G, const double* E, const unsigned char* phase,
                    std::int64_t begin, std::int64_t end, double* out) {
    std::int64_t p = 0;
    for (std::int64_t w = begin; w < end; ++w) {
        const double g = G[w];
        const double e = E[w];
        if (phase[w] == 0) {
            if (g != 0.0) return false;
            continue;
        }
        out[p++] = g != 0.0 ? (e != 0.0 ? g / e : 0.0) : kNotReached;
    }
    return true;
}

template <class Count>
void AccumulatePacked(const double* packed, const unsigned char* phase, double* sum, Count* count,
                      std::int64_t n, std::int64_t seed) {
    for (std::int64_t w = 0; w < n; ++w) {
        if (phase[w] == 0) continue;
        const double v = *packed++;
        const bool reached = v >= 0.0;
        count[w] = static_cast<Count>(count[w] + (reached ? 1 : 0));
        sum[w] = reached ? sum[w] + v : sum[w];
    }
    if (seed >= 0 && seed < n) {
        const double t = 1.0;  // the seed's own tortuosity
        count[seed] = static_cast<Count>(count[seed] + 1);
        sum[seed] += t;
    }
}

#define TORT_COUNT_TYPE(Count)                                                           \
    template void AccumulateTortuosity(const double*, const double*, double*, Count*,    \
                                       std::int64_t, std::int64_t, std::int64_t);        \
    template void AccumulatePacked(const double*, const unsigned char*, double*, Count*, \
                                   std::int64_t, std::int64_t);
TORT_COUNT_TYPE(std::uint8_t)
TORT_COUNT_TYPE(std::uint16_t)
TORT_COUNT_TYPE(std::int32_t)
#undef TORT_COUNT_TYPE

}  // namespace tort
