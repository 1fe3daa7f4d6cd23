/*
 * Checks the foreground mean computed by CentreOfMass and the per-label means computed by
 * ParticleCentres. Volumes are built with Filled(W, H, Z, value) but indexed as (z, y, x), so the
 * order reverses between the two. Expected values come from hand-worked sums or, for random
 * volumes, from a plain triple loop, and are compared exactly, without tolerance.
 */
#include "analysis/center_of_mass.hpp"

#include <gtest/gtest.h>

#include <random>

#include "volumes.hpp"

namespace tort {
namespace {

using testing::Filled;

TEST(CentreOfMass, AveragesTheForegroundCoordinates) {
    auto I = Filled<unsigned char>(4, 2, 1, 0);
    I(0, 0, 0) = 255;
    I(0, 1, 3) = 1;  // any non-zero value counts
    const Centre c = CentreOfMass(I);
    EXPECT_EQ(c.x, 1.5);
    EXPECT_EQ(c.y, 0.5);
    EXPECT_EQ(c.z, 0.0);
}

TEST(CentreOfMass, UnevenCountsAcrossSlicesDivideOnce) {
    auto I = Filled<unsigned char>(3, 3, 3, 0);
    I(0, 0, 1) = 255;
    I(1, 2, 2) = 255;
    I(2, 1, 0) = 255;
    Centre c = CentreOfMass(I);
    EXPECT_EQ(c.x, 3.0 / 3.0);
    EXPECT_EQ(c.y, 3.0 / 3.0);
    EXPECT_EQ(c.z, 3.0 / 3.0);

    // Slice 2 now holds two voxels and the other slices one each. The x sum is 1 + 2 + 0 + 2 = 5
    // over 4 voxels, whereas averaging the slice means would give (1 + 2 + 1) / 3.
    I(2, 2, 2) = 255;
    c = CentreOfMass(I);
    EXPECT_EQ(c.x, 5.0 / 4.0);
    EXPECT_EQ(c.y, 5.0 / 4.0);
    EXPECT_EQ(c.z, 5.0 / 4.0);
}

// The voxel-by-voxel sums, term by term in raster order, as the centre is defined.
void PlainCenterOfMass(const Volume<unsigned char>& I, double& x, double& y, double& z) {
    x = y = z = 0.0;
    std::int32_t count = 0;
    for (std::int32_t k = 0; k < I.GetZ(); ++k)
        for (std::int32_t j = 0; j < I.GetH(); ++j)
            for (std::int32_t i = 0; i < I.GetW(); ++i)
                if (I(k, j, i) != 0) {
                    x += i;
                    y += j;
                    z += k;
                    ++count;
                }
    // With no foreground the zeros set above stay, which avoids 0 / 0.
    if (count > 0) {
        x /= count;
        y /= count;
        z /= count;
    }
}

// Exact equality is fair because the sums are whole numbers, at most 16800 voxels times a
// coordinate below 70, which a double holds exactly. Only the final division rounds, so the order
// of summing cannot matter.
TEST(CentreOfMass, SameBitsAsTheVoxelByVoxelSums) {
    std::mt19937 rng(99);
    for (int t = 0; t < 30; ++t) {
        const int W = std::uniform_int_distribution<int>(1, 70)(rng);
        const int H = std::uniform_int_distribution<int>(1, 20)(rng);
        const int Z = std::uniform_int_distribution<int>(1, 12)(rng);
        const double fill = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
        auto I = Filled<unsigned char>(W, H, Z, 0);
        std::bernoulli_distribution on(fill);
        for (std::int64_t u = 0; u < I.size(); ++u)
            I.Data[u] = on(rng) ? static_cast<unsigned char>(1 + rng() % 255) : 0;
        double px, py, pz;
        const Centre c = CentreOfMass(I);
        PlainCenterOfMass(I, px, py, pz);
        EXPECT_EQ(c.x, px);
        EXPECT_EQ(c.y, py);
        EXPECT_EQ(c.z, pz);
    }
}

TEST(CentreOfMass, EmptyVolumeGivesTheOrigin) {
    const auto I = Filled<unsigned char>(5, 5, 5, 0);
    const Centre c = CentreOfMass(I);
    EXPECT_EQ(c.x, 0.0);
    EXPECT_EQ(c.y, 0.0);
    EXPECT_EQ(c.z, 0.0);
}

TEST(ParticleCentres, OneCentrePerLabel) {
    auto labels = Filled<std::int32_t>(6, 6, 2, 0);
    labels(0, 0, 0) = 1;
    labels(0, 0, 2) = 1;
    labels(1, 5, 5) = 2;
    labels(1, 0, 1) = 4;
    labels(1, 1, 2) = 4;
    labels(1, 1, 0) = 4;  // label 3 has no voxel
    const std::vector<Centre> c = ParticleCentres(labels, 4);
    // Entry k belongs to label k + 1, and the size must hold before the loop indexes up to 3.
    // Label 4 has x = (1 + 2 + 0) / 3 = 1 and y = (0 + 1 + 1) / 3; the unused label 3 keeps its
    // slot, at the origin.
    ASSERT_EQ(c.size(), 4u);
    const double ex[] = {1.0, 5.0, 0.0, 1.0};
    const double ey[] = {0.0, 5.0, 0.0, 2.0 / 3.0};
    const double ez[] = {0.0, 1.0, 0.0, 1.0};
    for (std::int32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(c[k].x, ex[k]) << "label " << k + 1;
        EXPECT_EQ(c[k].y, ey[k]) << "label " << k + 1;
        EXPECT_EQ(c[k].z, ez[k]) << "label " << k + 1;
    }
}

TEST(ParticleCentres, NoLabelsGiveNoCentre) {
    const auto labels = Filled<std::int32_t>(3, 3, 1, 0);
    EXPECT_TRUE(ParticleCentres(labels, 0).empty());
}

}  // namespace
}  // namespace tort
