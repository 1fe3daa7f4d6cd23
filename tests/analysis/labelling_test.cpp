#include "analysis/labelling.hpp"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <random>
#include <vector>

#include "volumes.hpp"

namespace tort {
namespace {

using testing::Contents;
using testing::Filled;
using testing::MakeVolume;
using I32 = std::vector<std::int32_t>;

// Independent reference: breadth-first flood fill from each unlabelled foreground voxel
// met in raster order, over all 26 neighbours.
std::int32_t FloodFillLabels(const Volume<unsigned char>& I, std::vector<std::int32_t>& out) {
    const std::int64_t W = I.W, H = I.H, Z = I.Z;
    out.assign(static_cast<std::size_t>(W * H * Z), 0);
    std::int32_t n = 0;
    for (std::int64_t start = 0; start < W * H * Z; ++start) {
        if (I.Data[start] == 0 || out[start] != 0) continue;
        out[start] = ++n;
        std::deque<std::int64_t> queue{start};
        while (!queue.empty()) {
            const std::int64_t u = queue.front();
            queue.pop_front();
            const std::int64_t x = u % W, y = u / W % H, z = u / (W * H);
            for (std::int64_t dz = -1; dz <= 1; ++dz)
                for (std::int64_t dy = -1; dy <= 1; ++dy)
                    for (std::int64_t dx = -1; dx <= 1; ++dx) {
                        const std::int64_t a = x + dx, b = y + dy, c = z + dz;
                        if (a < 0 || a >= W || b < 0 || b >= H || c < 0 || c >= Z) continue;
                        const std::int64_t v = (c * H + b) * W + a;
                        if (I.Data[v] == 0 || out[v] != 0) continue;
                        out[v] = n;
                        queue.push_back(v);
                    }
        }
    }
    return n;
}

TEST(LabelParticles, WithoutForegroundEveryLabelIsZero) {
    const auto I = Filled<unsigned char>(4, 3, 2, 0);
    Volume<std::int32_t> Label;
    EXPECT_EQ(LabelParticles(I, Label), 0);
    EXPECT_EQ(Label.GetW(), 4);
    EXPECT_EQ(Label.GetH(), 3);
    EXPECT_EQ(Label.GetZ(), 2);
    EXPECT_EQ(Contents(Label), I32(24, 0));
}

TEST(LabelParticles, FullVolumeAndSingleVoxelAreOneParticle) {
    Volume<std::int32_t> Label = Filled<std::int32_t>(9, 9, 9, 42);  // stale contents
    const auto full = Filled<unsigned char>(5, 4, 3, 255);
    EXPECT_EQ(LabelParticles(full, Label), 1);
    EXPECT_EQ(Contents(Label), I32(60, 1));

    const auto one = MakeVolume<unsigned char>(1, 1, 1, {255});
    EXPECT_EQ(LabelParticles(one, Label), 1);
    EXPECT_EQ(Contents(Label), I32{1});
}

// Every one of the 26 neighbours of the centre of a 3 x 3 x 3 volume joins it, whichever
// of the two comes first in raster order; a voxel two steps away does not.
TEST(LabelParticles, TwentySixNeighboursJoinAndNothingFarther) {
    for (std::int32_t z = 0; z < 3; ++z)
        for (std::int32_t y = 0; y < 3; ++y)
            for (std::int32_t x = 0; x < 3; ++x) {
                if (x == 1 && y == 1 && z == 1) continue;
                auto I = Filled<unsigned char>(3, 3, 3, 0);
                I(1, 1, 1) = 255;
                I(z, y, x) = 255;
                Volume<std::int32_t> Label;
                EXPECT_EQ(LabelParticles(I, Label), 1) << x << "," << y << "," << z;
            }

    for (const std::array<std::int32_t, 3> far :
         {std::array{2, 0, 0}, std::array{0, 2, 0}, std::array{0, 0, 2}, std::array{2, 2, 2},
          std::array{2, 1, 0}}) {
        auto I = Filled<unsigned char>(3, 3, 3, 0);
        I(0, 0, 0) = 255;
        I(far[2], far[1], far[0]) = 255;
        Volume<std::int32_t> Label;
        EXPECT_EQ(LabelParticles(I, Label), 2) << far[0] << "," << far[1] << "," << far[2];
        EXPECT_EQ(Label(0), 1);
    }
}

TEST(LabelParticles, PlanarImagesUseEightConnectivity) {
    Volume<std::int32_t> Label;
    // Corner contact, both diagonals.
    EXPECT_EQ(LabelParticles(MakeVolume<unsigned char>(2, 2, 1, {255, 0, 0, 255}), Label), 1);
    EXPECT_EQ(LabelParticles(MakeVolume<unsigned char>(2, 2, 1, {0, 255, 255, 0}), Label), 1);
    EXPECT_EQ(Contents(Label), (I32{0, 1, 1, 0}));
    // A background gap between them.
    EXPECT_EQ(LabelParticles(MakeVolume<unsigned char>(3, 1, 1, {255, 0, 255}), Label), 2);
    EXPECT_EQ(Contents(Label), (I32{1, 0, 2}));
}

TEST(LabelParticles, VolumeCornerContactJoins) {
    auto I = Filled<unsigned char>(2, 2, 2, 0);
    I(0, 0, 0) = 255;
    I(1, 1, 1) = 255;
    Volume<std::int32_t> Label;
    EXPECT_EQ(LabelParticles(I, Label), 1);

    auto J = Filled<unsigned char>(2, 2, 2, 0);  // the other diagonal: (1,0,0) and (0,1,1)
    J(0, 0, 1) = 255;
    J(1, 1, 0) = 255;
    EXPECT_EQ(LabelParticles(J, Label), 1);
}

TEST(LabelParticles, ArmsMeetingFurtherOnAreOneParticleNumberedByItsFirstVoxel) {
    // A lone voxel first, then a comb whose three teeth start apart and join at the
    // bottom, and a voxel met between the teeth's starts and their junction.
    const auto I = MakeVolume<unsigned char>(9, 4, 1,
                                             {
                                                 1, 0, 1, 0, 1, 0, 1, 0, 0,  //
                                                 0, 0, 1, 0, 1, 0, 1, 0, 1,  //
                                                 0, 0, 1, 0, 1, 0, 1, 0, 0,  //
                                                 0, 0, 0, 1, 1, 1, 0, 0, 0,  //
                                             });
    Volume<std::int32_t> Label;
    EXPECT_EQ(LabelParticles(I, Label), 3);
    EXPECT_EQ(Contents(Label), (I32{
                                   1, 0, 2, 0, 2, 0, 2, 0, 0,  //
                                   0, 0, 2, 0, 2, 0, 2, 0, 3,  //
                                   0, 0, 2, 0, 2, 0, 2, 0, 0,  //
                                   0, 0, 0, 2, 2, 2, 0, 0, 0,  //
                               }));
}

TEST(LabelParticles, ArmsInDifferentSlicesMeetingLaterJoin) {
    // Two vertical arms at x = 0 and x = 3 in slice 0, joined only through slice 1.
    auto I = Filled<unsigned char>(4, 3, 2, 0);
    for (std::int32_t y = 0; y < 3; ++y) {
        I(0, y, 0) = 255;
        I(0, y, 3) = 255;
    }
    I(1, 2, 1) = 255;
    I(1, 2, 2) = 255;
    Volume<std::int32_t> Label;
    EXPECT_EQ(LabelParticles(I, Label), 1);
    for (std::int64_t u = 0; u < I.size(); ++u)
        EXPECT_EQ(Label(u), I(u) != 0 ? 1 : 0);
}

TEST(LabelParticles, ParticlesAreNumberedByTheSliceOfTheirFirstVoxel) {
    auto I = Filled<unsigned char>(4, 4, 6, 0);
    I(4, 0, 0) = 255;  // first voxel in slice 4
    I(5, 0, 0) = 255;
    I(0, 3, 3) = 255;  // first voxel in slice 0, at the far corner
    I(1, 3, 3) = 255;
    I(2, 0, 3) = 255;  // first voxel in slice 2
    Volume<std::int32_t> Label;
    EXPECT_EQ(LabelParticles(I, Label), 3);
    EXPECT_EQ(Label(0, 3, 3), 1);
    EXPECT_EQ(Label(1, 3, 3), 1);
    EXPECT_EQ(Label(2, 0, 3), 2);
    EXPECT_EQ(Label(4, 0, 0), 3);
    EXPECT_EQ(Label(5, 0, 0), 3);
}

TEST(LabelParticles, MatchesAFloodFillOnRandomVolumes) {
    std::mt19937 rng(12345);
    struct Shape {
        std::int32_t W, H, Z;
    };
    for (const Shape s : {Shape{23, 17, 1}, Shape{1, 19, 13}, Shape{13, 11, 9}, Shape{31, 7, 5}}) {
        for (const double density : {0.1, 0.3, 0.5, 0.7}) {
            std::bernoulli_distribution fg(density);
            Volume<unsigned char> I(s.W, s.H, s.Z);
            for (std::int64_t u = 0; u < I.size(); ++u)
                I.Data[u] = fg(rng) ? 255 : 0;

            std::vector<std::int32_t> expected;
            const std::int32_t n = FloodFillLabels(I, expected);
            Volume<std::int32_t> Label;
            EXPECT_EQ(LabelParticles(I, Label), n)
                << s.W << "x" << s.H << "x" << s.Z << " p=" << density;
            EXPECT_EQ(Contents(Label), expected)
                << s.W << "x" << s.H << "x" << s.Z << " p=" << density;
        }
    }
}

// One particle through the whole 256^3 volume: in every even slice a snake of full rows
// linked at alternate ends, the snakes linked through one voxel in each odd slice. A
// labelling whose memory grew with the particle's extent would exhaust the stack here.
TEST(LabelParticles, OneSerpentineParticleFillingALargeVolume) {
    constexpr std::int32_t N = 256;
    Volume<unsigned char> I(N, N, N);
    std::int64_t foreground = 0;
    for (std::int32_t z = 0; z < N; ++z)
        for (std::int32_t y = 0; y < N; ++y)
            for (std::int32_t x = 0; x < N; ++x) {
                bool on = false;
                if (z % 2 == 0) {
                    on = y % 2 == 0 || (y % 4 == 1 && x == N - 1) || (y % 4 == 3 && x == 0);
                } else {
                    on = x == 0 && y == 0;  // touches the first voxel of both neighbouring slices
                }
                I(z, y, x) = on ? 255 : 0;
                foreground += on ? 1 : 0;
            }

    Volume<std::int32_t> Label;
    EXPECT_EQ(LabelParticles(I, Label), 1);
    std::int64_t labelled = 0;
    std::int64_t wrong = 0;
    for (std::int64_t u = 0; u < I.size(); ++u) {
        labelled += Label.Data[u] == 1 ? 1 : 0;
        wrong += Label.Data[u] != (I.Data[u] != 0 ? 1 : 0) ? 1 : 0;
    }
    EXPECT_EQ(labelled, foreground);
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace tort
