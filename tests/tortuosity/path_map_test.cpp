#include "tortuosity/path_map.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tort
