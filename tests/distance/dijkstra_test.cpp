// With enough pairs the geodesic map is the shortest 26-connected path through the
// domain: checked against a priority-queue search on random porous volumes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <queue>
#include <random>
#include <utility>
#include <vector>

#include "distance/distance_transform.hpp"
#include "outcome.hpp"
#include "transforms.hpp"
#include "volumes.hpp"

namespace tort::testing {
namespace {

// Shortest path lengths from every seed; a path may leave a seed wherever it lies but
// enters only domain voxels. Unreached voxels: -1.
std::vector<double> ShortestPaths(const Volume<unsigned char>& domain,
                                  const Volume<unsigned char>& start) {
    const int W = start.GetW(), H = start.GetH(), Z = start.GetZ();
    std::vector<double> best(static_cast<std::size_t>(start.size()), -1.0);
    using Item = std::pair<double, std::int64_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    for (std::int64_t u = 0; u < start.size(); ++u)
        if (start(u) != 0) {
            best[u] = 0.0;
            queue.push({0.0, u});
        }
    const double step[4] = {0.0, 1.0, std::sqrt(2.0), std::sqrt(3.0)};
    while (!queue.empty()) {
        const auto [d, u] = queue.top();
        queue.pop();
        if (d > best[u]) continue;
        const int x = static_cast<int>(u % W), y = static_cast<int>(u / W % H),
                  z = static_cast<int>(u / W / H);
        for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy, nz = z + dz;
                    if (nx < 0 || nx >= W || ny < 0 || ny >= H || nz < 0 || nz >= Z) continue;
                    const std::int64_t v = (static_cast<std::int64_t>(nz) * H + ny) * W + nx;
                    if (v == u || domain(v) == 0) continue;
                    const double nd = d + step[std::abs(dx) + std::abs(dy) + std::abs(dz)];
                    if (best[v] < 0.0 || nd < best[v]) {
                        best[v] = nd;
                        queue.push({nd, v});
                    }
                }
    }
    return best;
}

TEST(GeodesicAgainstShortestPaths, RandomPorousDomains) {
    std::mt19937 rng(4321);
    for (int i = 0; i < 24; ++i) {
        const int W = 6 + i % 9, H = 5 + i % 7, Z = i % 4 == 0 ? 1 : 4 + i % 6;
        const double porosity = 0.45 + 0.1 * (i % 6);
        const auto domain = RandomDomain(W, H, Z, porosity, rng);
        auto start = FilledVolume(W, H, Z, 0);
        std::uniform_int_distribution<std::int64_t> voxel(0, start.size() - 1);
        for (int s = 0; s <= i % 3; ++s)
            start(voxel(rng)) = 255;  // inside or outside the domain

        Volume<double> dist;
        const std::int32_t pairs = Pairs(Geodesic(domain, start, dist, 10000, "Euclidean"));
        ASSERT_LT(pairs, 10000);
        const std::vector<double> want = ShortestPaths(domain, start);
        for (std::int64_t u = 0; u < dist.size(); ++u) {
            SCOPED_TRACE(::testing::Message() << "case " << i << " voxel " << u);
            if (want[u] <= 0.0)
                ASSERT_EQ(dist(u), 0.0);
            else
                ASSERT_NEAR(dist(u), want[u], 1e-12 * want[u]);
        }
    }
}

}  // namespace
}  // namespace tort::testing
