// With enough pairs a map is the shortest path through the steps: checked against a
// priority-queue search on the graph of the steps, built here from the rule itself
// (step_rule.hpp), on random porous volumes and packs of spheres, planar and not, in
// voxels of any size, through a domain and without one.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <queue>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "distance/distance_transform.hpp"
#include "outcome.hpp"
#include "step_rule.hpp"
#include "transforms.hpp"
#include "volumes.hpp"

namespace tort::testing {
namespace {

// Shortest path lengths from every seed; a path may leave a seed wherever it lies but
// enters only domain voxels, by steps whose crossed voxels are all in the domain
// (domain nullptr: every voxel, every step). Unreached voxels: -1.
std::vector<double> ShortestPaths(const Volume<unsigned char>* domain,
                                  const Volume<unsigned char>& start,
                                  const std::vector<RuleStep>& steps) {
    const int W = start.GetW(), H = start.GetH(), Z = start.GetZ();
    std::vector<double> best(static_cast<std::size_t>(start.size()), -1.0);
    using Item = std::pair<double, std::int64_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    for (std::int64_t u = 0; u < start.size(); ++u)
        if (start(u) != 0) {
            best[u] = 0.0;
            queue.push({0.0, u});
        }
    const auto in = [&](int z, int y, int x) {
        return domain == nullptr || (*domain)(z, y, x) != 0;
    };
    while (!queue.empty()) {
        const auto [d, u] = queue.top();
        queue.pop();
        if (d > best[u]) continue;
        const int x = static_cast<int>(u % W), y = static_cast<int>(u / W % H),
                  z = static_cast<int>(u / W / H);
        for (const RuleStep& s : steps) {
            const int nx = x + s.d.dx, ny = y + s.d.dy, nz = z + s.d.dz;
            if (nx < 0 || nx >= W || ny < 0 || ny >= H || nz < 0 || nz >= Z) continue;
            if (!in(nz, ny, nx)) continue;
            bool allowed = true;
            for (const RuleOffset& c : s.crossed)
                allowed = allowed && in(z + c.dz, y + c.dy, x + c.dx);
            if (!allowed) continue;
            const std::int64_t v = (static_cast<std::int64_t>(nz) * H + ny) * W + nx;
            const double nd = d + s.length;
            if (best[v] < 0.0 || nd < best[v]) {
                best[v] = nd;
                queue.push({nd, v});
            }
        }
    }
    return best;
}

void ExpectShortestPaths(const Volume<double>& dist, const std::vector<double>& want,
                         double relative) {
    for (std::int64_t u = 0; u < dist.size(); ++u) {
        SCOPED_TRACE(::testing::Message() << "voxel " << u);
        if (want[u] <= 0.0)
            ASSERT_EQ(dist(u), 0.0);
        else
            ASSERT_NEAR(dist(u), want[u], relative * want[u]);
    }
}

TEST(GeodesicAgainstShortestPaths, RandomPorousDomains) {
    std::mt19937 rng(4321);
    const std::vector<RuleStep> steps = RuleSteps(3, 1.0, 1.0, 1.0);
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
        SCOPED_TRACE(::testing::Message() << "case " << i);
        ExpectShortestPaths(dist, ShortestPaths(&domain, start, steps), 1e-12);
    }
}

// Solid spheres (discs in a plane) of radius r at random centres until the pores are
// down to the porosity.
Volume<unsigned char> Spheres(int W, int H, int Z, double r, double porosity, std::mt19937& rng) {
    auto v = FilledVolume(W, H, Z, 255);
    std::int64_t pore = v.size();
    std::uniform_real_distribution<double> at(0.0, 1.0);
    while (static_cast<double>(pore) > porosity * static_cast<double>(v.size())) {
        const double cx = W * at(rng), cy = H * at(rng), cz = Z == 1 ? 0.0 : Z * at(rng);
        for (int z = 0; z < Z; ++z)
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const double dx = x - cx, dy = y - cy, dz = z - cz;
                    if (dx * dx + dy * dy + dz * dz <= r * r && v(z, y, x) != 0) {
                        v(z, y, x) = 0;
                        --pore;
                    }
                }
    }
    return v;
}

// Converged maps in every neighbourhood and voxel shape, through porous media and
// packs of spheres, planar and not, with a domain and without, equal the shortest
// paths of the step graph up to the rounding of sums taken in other orders.
TEST(GeodesicAgainstShortestPaths, EveryNeighbourhoodAndVoxelShape) {
    struct Medium {
        const char* name;
        int W, H, Z;
        bool spheres;
        double porosity;
    };
    const Medium media[] = {{"porous 3D", 17, 14, 11, false, 0.6},
                            {"porous plane", 41, 37, 1, false, 0.55},
                            {"spheres 3D", 22, 19, 16, true, 0.55},
                            {"discs plane", 57, 44, 1, true, 0.5},
                            {"thin porous slab", 70, 9, 3, false, 0.7}};
    struct Voxel {
        double x, y, z;
    };
    const Voxel voxels[] = {{1.0, 1.0, 1.0}, {1.0, 1.0, 3.0}, {0.7, 1.3, 2.1}};
    std::mt19937 rng(8642);
    for (const Medium& m : media) {
        const Volume<unsigned char> domain = m.spheres
                                                 ? Spheres(m.W, m.H, m.Z, 3.2, m.porosity, rng)
                                                 : RandomDomain(m.W, m.H, m.Z, m.porosity, rng);
        auto start = FilledVolume(m.W, m.H, m.Z, 0);
        std::uniform_int_distribution<std::int64_t> voxel(0, start.size() - 1);
        for (int s = 0; s < 2; ++s)
            start(voxel(rng)) = 255;
        for (const int n : {3, 5, 7})
            for (const Voxel& v : voxels)
                for (const bool withDomain : {true, false}) {
                    SCOPED_TRACE(::testing::Message()
                                 << m.name << " " << n << "x" << n << "x" << n << " voxels " << v.x
                                 << "," << v.y << "," << v.z
                                 << (withDomain ? " domain" : " unobstructed"));
                    How how;
                    how.steps = {n, v.x, v.y, v.z};
                    Volume<double> dist;
                    const SweepOutcome o = Ran(Measured(withDomain ? &domain : nullptr,
                                                        Seeds::Of(start), dist, 10000, how));
                    ASSERT_FALSE(o.stillChanging);
                    ExpectShortestPaths(dist,
                                        ShortestPaths(withDomain ? &domain : nullptr, start,
                                                      RuleSteps(n, v.x, v.y, v.z)),
                                        1e-9);
                }
    }
}

}  // namespace
}  // namespace tort::testing
