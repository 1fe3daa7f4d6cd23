#include "tortuosity/axis_profile.hpp"

#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "image/containers.hpp"
#include "support/fsum_oracle.hpp"

namespace tort {
namespace {

struct Maps {
    Volume<double> geodesic;
    Volume<unsigned char> phase;
};

// A W x H x Z box whose phase is given by phase(x, y, z), with the map dist(x, y, z).
template <class Phase, class Dist>
Maps Make(std::int32_t W, std::int32_t H, std::int32_t Z, Phase&& phase, Dist&& dist) {
    Maps m{Volume<double>(W, H, Z), Volume<unsigned char>(W, H, Z)};
    std::int64_t w = 0;
    for (std::int32_t z = 0; z < Z; ++z)
        for (std::int32_t y = 0; y < H; ++y)
            for (std::int32_t x = 0; x < W; ++x, ++w) {
                const bool in = phase(x, y, z);
                m.phase.Data[w] = in ? 255 : 0;
                m.geodesic.Data[w] = in ? dist(x, y, z) : 0.0;
            }
    return m;
}

TEST(ProfileAlong, StraightChannelsGiveExactlyOneEitherWay) {
    // Channels along x at every other row: the distance from plane x = 0 is x.
    const auto channels = [](int, int y, int) { return y % 2 == 0; };
    const Maps forward = Make(9, 5, 3, channels, [](int x, int, int) { return double(x); });
    const AxisProfile f = ProfileAlong(forward.geodesic, forward.phase, Axis::X, true);
    ASSERT_TRUE(f.faceToFace.has_value());
    EXPECT_EQ(*f.faceToFace, 1.0);
    EXPECT_EQ(*f.slope, 1.0);
    ASSERT_EQ(f.planes.size(), 9u);
    for (std::size_t d = 0; d < 9; ++d) {
        EXPECT_EQ(f.planes[d].phase, 9);  // 3 rows of each of 3 planes
        EXPECT_EQ(f.planes[d].reached, 9);
        EXPECT_EQ(f.planes[d].mean, double(d));
        EXPECT_EQ(f.planes[d].sd, 0.0);
    }
    const Maps back = Make(9, 5, 3, channels, [](int x, int, int) { return 8.0 - x; });
    const AxisProfile b = ProfileAlong(back.geodesic, back.phase, Axis::X, false);
    EXPECT_EQ(*b.faceToFace, 1.0);
    EXPECT_EQ(*b.slope, 1.0);
    EXPECT_EQ(b.planes[8].mean, 8.0);  // the plane x = 0, the farthest from the inlet
}

TEST(ProfileAlong, MeansSpreadsAndTheOutletOverReachedVoxelsOnly) {
    // Along y in one plane: row y holds the distances given; 0 off the inlet is unreached.
    const std::vector<std::vector<double>> rows = {{0, 0, 0}, {2, 4, 0}, {0, 0, 0}, {6, 9, 3}};
    const Maps m = Make(
        3, 4, 1, [](int, int, int) { return true; },
        [&](int x, int y, int) {
            return rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
        });
    const AxisProfile p = ProfileAlong(m.geodesic, m.phase, Axis::Y, true);
    EXPECT_EQ(p.planes[0].reached, 3);  // the inlet, all at 0
    EXPECT_EQ(p.planes[1].reached, 2);
    EXPECT_EQ(p.planes[1].mean, 3.0);
    EXPECT_EQ(p.planes[1].sd, 1.0);
    EXPECT_EQ(p.planes[2].reached, 0);
    EXPECT_EQ(p.planes[2].phase, 3);
    EXPECT_EQ(p.planes[3].mean, 6.0);
    // (6 / 3 + 9 / 3 + 3 / 3) / 3
    EXPECT_EQ(*p.faceToFace, (6.0 / 3.0 + 9.0 / 3.0 + 3.0 / 3.0) / 3.0);
    // The line through (0, 0), (1, 3), (3, 6): the plane without a reached voxel is left out.
    EXPECT_DOUBLE_EQ(*p.slope, 27.0 / 14.0);
}

TEST(ProfileAlong, NoPathToTheOutletLeavesTheTortuosityUndefined) {
    // Along z: the phase fills every plane, but only plane 0 (the inlet) is reached.
    const Maps m = Make(
        2, 2, 4, [](int, int, int) { return true; }, [](int, int, int) { return 0.0; });
    const AxisProfile p = ProfileAlong(m.geodesic, m.phase, Axis::Z, true);
    EXPECT_FALSE(p.faceToFace.has_value());
    EXPECT_FALSE(p.slope.has_value());  // one plane reached
    EXPECT_EQ(p.planes[0].reached, 4);
    EXPECT_EQ(p.planes[3].reached, 0);
}

TEST(ProfileAlong, EverySumIsTheCorrectlyRoundedOneOfItsTerms) {
    // Distances of every size on a random phase: each plane's mean and spread, and the
    // outlet's value, from the terms' correctly rounded sums (the plain transcription).
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> value(1.0, 400.0);
    std::bernoulli_distribution in(0.6);
    const Maps m = Make(
        13, 7, 5, [&](int, int, int) { return in(rng); },
        [&](int, int, int) { return value(rng); });
    for (const bool first : {true, false}) {
        const AxisProfile p = ProfileAlong(m.geodesic, m.phase, Axis::Y, first, 0.7);
        const auto L = static_cast<int>(p.planes.size());
        std::vector<std::vector<double>> byPlane(static_cast<std::size_t>(L));
        std::vector<double> outlet;
        for (std::int64_t w = 0; w < m.geodesic.size(); ++w) {
            const auto y = static_cast<int>((w / 13) % 7);
            const int d = first ? y : L - 1 - y;
            if (m.phase.Data[w] == 0 || m.geodesic.Data[w] == 0.0) continue;
            byPlane[static_cast<std::size_t>(d)].push_back(m.geodesic.Data[w]);
            if (d == L - 1) outlet.push_back(m.geodesic.Data[w] / (6 * 0.7));
        }
        for (int d = 0; d < L; ++d) {
            const std::vector<double>& g = byPlane[static_cast<std::size_t>(d)];
            const PlaneValues& plane = p.planes[static_cast<std::size_t>(d)];
            ASSERT_EQ(plane.reached, static_cast<std::int64_t>(g.size()));
            const double mean = testing::FsumOracle(g) / static_cast<double>(g.size());
            std::vector<double> squares;
            for (const double v : g)
                squares.push_back((v - mean) * (v - mean));
            EXPECT_EQ(plane.mean, mean);
            EXPECT_EQ(plane.sd,
                      std::sqrt(testing::FsumOracle(squares) / static_cast<double>(g.size())));
        }
        EXPECT_EQ(*p.faceToFace, testing::FsumOracle(outlet) / static_cast<double>(outlet.size()));
    }
}

TEST(LocalTortuosity, DistanceOverPlanesFromTheInletOneOnItAndZeroElsewhere) {
    const Maps m = Make(
        4, 2, 1, [](int x, int y, int) { return !(x == 2 && y == 1); },
        [](int x, int y, int) { return y == 0 ? 1.5 * x : (x == 3 ? 0.0 : 2.0 * x); });
    Volume<double> out(4, 2, 1);
    Executor alone(1);
    LocalTortuosity(m.geodesic, m.phase, {}, Axis::X, true, out, alone);
    EXPECT_EQ(std::vector<double>(out.data(), out.data() + 8),
              (std::vector<double>{1.0, 1.5, 1.5, 1.5, 1.0, 2.0, 0.0, 0.0}));
    // From the last plane, in place, over a given reference.
    Volume<double> reference(4, 2, 1);
    for (std::int64_t w = 0; w < 8; ++w)
        reference.Data[w] = 0.5;
    Volume<double> map(4, 2, 1);
    std::copy_n(m.geodesic.data(), 8, map.data());
    LocalTortuosity(map, m.phase, reference, Axis::X, false, map, alone);
    EXPECT_EQ(std::vector<double>(map.data(), map.data() + 8),
              (std::vector<double>{0.0, 3.0, 6.0, 1.0, 0.0, 4.0, 0.0, 1.0}));
}

}  // namespace
}  // namespace tort
