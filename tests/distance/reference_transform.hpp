// A literal transcription of the sweep algorithm, kept deliberately naive (a bounds
// test per neighbour, 14 gathered candidates, the out-of-volume marker) as the yardstick
// the optimised transforms must match bit for bit.
#pragma once

#include <cstdint>

#include "image/containers.hpp"

namespace tort::testing {

// domain is nullptr for the unobstructed transform. Dist must have Start's size.
template <class T>
std::int32_t ReferenceTransform(const Volume<unsigned char>* domain,
                                const Volume<unsigned char>& Start, Volume<T>& Dist,
                                std::int32_t maxPairs, T a, T b, T c, T infinity) {
    const int W = Start.GetW();
    const int H = Start.GetH();
    const int Z = Start.GetZ();
    const int off[13][3] = {{-1, 0, 0},  {-1, 0, -1}, {-1, -1, -1}, {-1, -1, 0}, {-1, -1, 1},
                            {-1, 0, 1},  {-1, 1, 1},  {-1, 1, 0},   {-1, 1, -1}, {0, 0, -1},
                            {0, -1, -1}, {0, -1, 0},  {0, -1, 1}};
    const T wt[13] = {a, b, c, b, c, b, c, b, c, a, b, a, b};
    const T marker = T(-1);

    for (int z = 0; z < Z; ++z)
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                Dist(z, y, x) = Start(z, y, x) != 0 ? T(0) : infinity;

    auto update = [&](int z, int y, int x, int sign, bool& changed) {
        if (domain != nullptr && (*domain)(z, y, x) == 0) return;
        T cand[14];
        cand[0] = Dist(z, y, x);
        for (int k = 0; k < 13; ++k) {
            const int nz = z + sign * off[k][0];
            const int ny = y + sign * off[k][1];
            const int nx = x + sign * off[k][2];
            if (nz >= 0 && nz < Z && ny >= 0 && ny < H && nx >= 0 && nx < W)
                cand[k + 1] = Dist(nz, ny, nx) + wt[k];
            else
                cand[k + 1] = marker;
        }
        T best = cand[0];
        for (int k = 1; k < 14; ++k)
            if (cand[k] != marker && cand[k] < best) best = cand[k];
        if (best < Dist(z, y, x)) changed = true;
        Dist(z, y, x) = best;
    };

    std::int32_t pairs = 0;
    bool changed = false;
    do {
        changed = false;
        for (int z = 0; z < Z; ++z)
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    update(z, y, x, +1, changed);
        for (int z = Z - 1; z >= 0; --z)
            for (int y = H - 1; y >= 0; --y)
                for (int x = W - 1; x >= 0; --x)
                    update(z, y, x, -1, changed);
        ++pairs;
    } while (changed && pairs < maxPairs);

    for (int z = 0; z < Z; ++z)
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (Dist(z, y, x) == infinity) Dist(z, y, x) = T(0);
    return pairs;
}

// "EuclideanApprox" from a finished "294150" map.
inline void ReferenceApprox(const Volume<std::int32_t>& Approx, Volume<double>& Dist) {
    for (std::int64_t u = 0; u < Approx.size(); ++u) {
        const std::int32_t v = Approx(u);
        Dist(u) = (v == 0 || v == 2147473647) ? 0.0 : static_cast<double>(v) / 29.0;
    }
}

}  // namespace tort::testing
