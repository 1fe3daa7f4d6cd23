#include "tortuosity/path_map.hpp"

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "distance/distance_transform.hpp"

namespace tort {
namespace {

struct Scene {
    Volume<double> map;
    Volume<unsigned char> phase;
    Scene(int W, int H, int Z) : map(W, H, Z), phase(W, H, Z) {
        for (std::int64_t i = 0; i < map.size(); ++i) {
            map.Data[i] = 0.0;
            phase.Data[i] = 255;
        }
    }
    std::int32_t U(int x, int y, int z) const {
        return static_cast<std::int32_t>((z * map.H + y) * map.W + x);
    }
};

std::vector<std::int32_t> Marked(const Volume<unsigned char>& path) {
    std::vector<std::int32_t> out;
    for (std::int64_t i = 0; i < path.size(); ++i) {
        EXPECT_TRUE(path.Data[i] == 0 || path.Data[i] == 255);
        if (path.Data[i]) out.push_back(static_cast<std::int32_t>(i));
    }
    return out;
}

TEST(PathMap, StartOnAZeroIsASingleVoxelEvenOutsideThePhase) {
    Scene v(4, 3, 2);
    v.map.Data[5] = 3.0;
    v.phase.Data[7] = 0;
    Volume<unsigned char> path;
    const std::int32_t start = 7;
    PathMap(path, v.map, v.phase, start);
    EXPECT_EQ(path.W, 4);
    EXPECT_EQ(path.Z, 2);
    EXPECT_EQ(Marked(path), std::vector<std::int32_t>{7});
}

TEST(PathMap, CorridorIsWalkedToTheSeed) {
    Scene v(8, 3, 1);
    for (int i = 0; i < v.map.size(); ++i)
        v.phase.Data[i] = 0;
    for (int x = 0; x < 8; ++x) {
        v.phase.Data[v.U(x, 1, 0)] = 255;
        v.map.Data[v.U(x, 1, 0)] = x;
    }
    Volume<unsigned char> path;
    const std::int32_t start = v.U(5, 1, 0);
    PathMap(path, v.map, v.phase, start);
    EXPECT_EQ(Marked(path), (std::vector<std::int32_t>{v.U(0, 1, 0), v.U(1, 1, 0), v.U(2, 1, 0),
                                                       v.U(3, 1, 0), v.U(4, 1, 0), v.U(5, 1, 0)}));
}

TEST(PathMap, OpenPlaneGoesAlongTheDiagonal) {
    Scene v(5, 5, 1);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            const int p = std::max(x, y), q = std::min(x, y);
            v.map.Data[v.U(x, y, 0)] = (p - q) + q * std::sqrt(2.0);
        }
    Volume<unsigned char> path;
    const std::int32_t start = v.U(2, 2, 0);
    PathMap(path, v.map, v.phase, start);
    EXPECT_EQ(Marked(path), (std::vector<std::int32_t>{v.U(0, 0, 0), v.U(1, 1, 0), v.U(2, 2, 0)}));
}

TEST(PathMap, TiesGoToTheSmallerDxThenDyThenDz) {
    // Every neighbour of the centre is equally low except where noted; the first visited
    // in (dx, dy, dz) order wins.
    Scene v(3, 3, 3);
    for (int i = 0; i < 27; ++i)
        v.map.Data[i] = 5.0;
    const std::int32_t centre = v.U(1, 1, 1);
    v.map.Data[centre] = 9.0;
    v.map.Data[v.U(2, 0, 0)] = 1.0;
    v.map.Data[v.U(0, 2, 2)] = 1.0;  // dx = -1: visited first
    v.map.Data[v.U(0, 2, 0)] = 1.0;  // dx = -1, dy = +1, dz = -1: before dz = +1
    Volume<unsigned char> path;
    PathMap(path, v.map, v.phase, centre);
    EXPECT_EQ(Marked(path), (std::vector<std::int32_t>{v.U(0, 2, 0), centre}));
}

TEST(PathMap, NeverClimbsOrCrossesAPlateauNorLeavesThePhase) {
    Scene v(5, 1, 1);
    const double values[] = {0.0, 1.0, 2.0, 2.0, 3.0};
    for (int x = 0; x < 5; ++x)
        v.map.Data[x] = values[x];
    Volume<unsigned char> path;
    const std::int32_t start = 3;
    PathMap(path, v.map, v.phase, start);
    EXPECT_EQ(Marked(path), std::vector<std::int32_t>{3});  // a plateau ends the walk

    v.phase.Data[1] = 0;  // the lower voxel is outside the phase
    const std::int32_t start2 = 2;
    PathMap(path, v.map, v.phase, start2);
    EXPECT_EQ(Marked(path), std::vector<std::int32_t>{2});
}

// The walk of the 3x3x3 steps as it always was, written out: the lowest of the 27 voxels
// around in dx, dy, dz order, while strictly lower.
std::vector<std::int64_t> WalkOf26(const Volume<double>& map, const Volume<unsigned char>& phase,
                                   std::int32_t start) {
    const int W = map.W, H = map.H, Z = map.Z;
    int x = start % W, y = start / W % H, z = start / W / H;
    std::vector<std::int64_t> walked{start};
    for (;;) {
        int bx = x, by = y, bz = z;
        double best = map(z, y, x);
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dz = -1; dz <= 1; ++dz) {
                    const int nx = x + dx, ny = y + dy, nz = z + dz;
                    if (nx < 0 || nx >= W || ny < 0 || ny >= H || nz < 0 || nz >= Z) continue;
                    if (phase(nz, ny, nx) == 0) continue;
                    if (map(nz, ny, nx) < best) {
                        best = map(nz, ny, nx);
                        bx = nx, by = ny, bz = nz;
                    }
                }
        if (bx == x && by == y && bz == z) return walked;
        x = bx, y = by, z = bz;
        walked.push_back((static_cast<std::int64_t>(z) * H + y) * W + x);
    }
}

std::vector<std::int64_t> Walked(const Volume<double>& map, const Volume<unsigned char>& phase,
                                 std::int32_t start, const Steps& steps) {
    std::vector<std::int64_t> walked;
    WalkDown(map, phase, start, steps, [&](std::int64_t u) { walked.push_back(u); });
    return walked;
}

// With the default steps the walk looks at the same neighbours in the same order and
// marks the same voxels as it always did: random maps with many ties, random phases.
TEST(PathMap, TheDefaultStepsWalkAsTheWalkOf26Neighbours) {
    std::mt19937 rng(99);
    for (int i = 0; i < 200; ++i) {
        const int W = 3 + i % 7, H = 2 + i % 5, Z = i % 3 == 0 ? 1 : 2 + i % 4;
        Scene v(W, H, Z);
        std::uniform_int_distribution<int> level(0, 6);
        std::bernoulli_distribution in(0.8);
        for (std::int64_t u = 0; u < v.map.size(); ++u) {
            v.map.Data[u] = level(rng);
            v.phase.Data[u] = in(rng) ? 255 : 0;
        }
        const auto start = static_cast<std::int32_t>(rng() % v.map.size());
        SCOPED_TRACE(::testing::Message() << "case " << i);
        EXPECT_EQ(Walked(v.map, v.phase, start, Steps{}), WalkOf26(v.map, v.phase, start));
        std::vector<std::int64_t> defaulted;
        WalkDown(v.map, v.phase, start, [&](std::int64_t u) { defaulted.push_back(u); });
        EXPECT_EQ(defaulted, WalkOf26(v.map, v.phase, start));
    }
}

// A longer step marks the voxels it crosses, in the order met, between its ends: from
// (x, y) = (2, 4) to (1, 2) through (2, 3) and (1, 3), then to the seed at (0, 0)
// through (1, 1) and (0, 1).
TEST(PathMap, ALongStepMarksTheVoxelsItCrosses) {
    Scene v(5, 5, 1);
    Volume<unsigned char> seed(5, 5, 1);
    for (std::int64_t u = 0; u < seed.size(); ++u)
        seed.Data[u] = u == 0 ? 255 : 0;
    const Steps steps{5, 1.0, 1.0, 1.0};
    ASSERT_TRUE(DistanceTransform<double>(
                    Seeds::Of(seed), v.phase, v.map,
                    {RealWeights::Euclidean, 10, nullptr, nullptr, SweepCode::Fastest, steps})
                    .ok());
    EXPECT_EQ(v.map.Data[v.U(1, 2, 0)], std::sqrt(5.0));
    EXPECT_EQ(Walked(v.map, v.phase, v.U(2, 4, 0), steps),
              (std::vector<std::int64_t>{v.U(2, 4, 0), v.U(2, 3, 0), v.U(1, 3, 0), v.U(1, 2, 0),
                                         v.U(1, 1, 0), v.U(0, 1, 0), v.U(0, 0, 0)}));
    Volume<unsigned char> path;
    PathMap(path, v.map, v.phase, v.U(2, 4, 0), steps);
    EXPECT_EQ(Marked(path).size(), 7u);
}

// Down a converged map of one seed, in every neighbourhood and voxel shape through a
// porous phase, the walk from any reached voxel is a line of voxels of the phase that
// touch one another, and ends at the seed.
TEST(PathMap, LongStepsWalkATouchingLineToTheSeed) {
    std::mt19937 rng(2024);
    const int W = 19, H = 17, Z = 9;
    Volume<unsigned char> phase(W, H, Z), seed(W, H, Z);
    std::bernoulli_distribution in(0.7);
    for (std::int64_t u = 0; u < phase.size(); ++u) {
        phase.Data[u] = in(rng) ? 255 : 0;
        seed.Data[u] = 0;
    }
    const std::int64_t s = (4 * H + 8) * W + 9;
    phase.Data[s] = 255;
    seed.Data[s] = 255;
    for (const Steps& steps : {Steps{5, 1.0, 1.0, 1.0}, Steps{7, 1.0, 1.0, 1.0},
                               Steps{5, 1.0, 1.0, 3.0}, Steps{7, 0.7, 1.3, 2.1}}) {
        Volume<double> map(W, H, Z);
        const Checked<SweepOutcome> o = DistanceTransform<double>(
            Seeds::Of(seed), phase, map,
            {RealWeights::Euclidean, 1000, nullptr, nullptr, SweepCode::Fastest, steps});
        ASSERT_TRUE(o.ok());
        ASSERT_FALSE(o->stillChanging);
        int walks = 0;
        for (std::int64_t u = 0; u < map.size(); u += 7) {
            if (map.Data[u] == 0.0) continue;
            ++walks;
            SCOPED_TRACE(::testing::Message() << steps.neighbourhood << " from " << u);
            const std::vector<std::int64_t> walked =
                Walked(map, phase, static_cast<std::int32_t>(u), steps);
            ASSERT_EQ(walked.back(), s);
            for (std::size_t k = 0; k < walked.size(); ++k) {
                ASSERT_NE(phase.Data[walked[k]], 0);
                if (k == 0) continue;
                const std::int64_t a = walked[k - 1], b = walked[k];
                EXPECT_LE(std::abs(a % W - b % W), 1);
                EXPECT_LE(std::abs(a / W % H - b / W % H), 1);
                EXPECT_LE(std::abs(a / W / H - b / W / H), 1);
                EXPECT_NE(a, b);
            }
        }
        EXPECT_GT(walks, 50);
    }
}

}  // namespace
}  // namespace tort
