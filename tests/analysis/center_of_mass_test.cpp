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
    double x = -1.0, y = -1.0, z = -1.0;
    EXPECT_TRUE(CentreOfMass(I, x, y, z));
    EXPECT_EQ(x, 1.5);
    EXPECT_EQ(y, 0.5);
    EXPECT_EQ(z, 0.0);
}

TEST(CentreOfMass, UnevenCountsAcrossSlicesDivideOnce) {
    auto I = Filled<unsigned char>(3, 3, 3, 0);
    I(0, 0, 1) = 255;
    I(1, 2, 2) = 255;
    I(2, 1, 0) = 255;
    double x = 0.0, y = 0.0, z = 0.0;
    EXPECT_TRUE(CentreOfMass(I, x, y, z));
    EXPECT_EQ(x, 3.0 / 3.0);
    EXPECT_EQ(y, 3.0 / 3.0);
    EXPECT_EQ(z, 3.0 / 3.0);

    I(2, 2, 2) = 255;
    EXPECT_TRUE(CentreOfMass(I, x, y, z));
    EXPECT_EQ(x, 5.0 / 4.0);
    EXPECT_EQ(y, 5.0 / 4.0);
    EXPECT_EQ(z, 5.0 / 4.0);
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
    if (count > 0) {
        x /= count;
        y /= count;
        z /= count;
    }
}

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
        double x, y, z, px, py, pz;
        EXPECT_TRUE(CentreOfMass(I, x, y, z));
        PlainCenterOfMass(I, px, py, pz);
        EXPECT_EQ(x, px);
        EXPECT_EQ(y, py);
        EXPECT_EQ(z, pz);
    }
}

TEST(CentreOfMass, EmptyVolumeGivesTheOrigin) {
    const auto I = Filled<unsigned char>(5, 5, 5, 0);
    double x = 7.0, y = 7.0, z = 7.0;
    EXPECT_TRUE(CentreOfMass(I, x, y, z));
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    EXPECT_EQ(z, 0.0);
}

TEST(ParticleCentres, OneCentrePerLabel) {
    auto Label = Filled<std::int32_t>(6, 6, 2, 0);
    Label(0, 0, 0) = 1;
    Label(0, 0, 2) = 1;
    Label(1, 5, 5) = 2;
    Label(1, 0, 1) = 4;
    Label(1, 1, 2) = 4;
    Label(1, 1, 0) = 4;  // label 3 has no voxel
    Array<double> x, y, z;
    EXPECT_TRUE(ParticleCentres(Label, 4, x, y, z));
    ASSERT_EQ(x.GetW(), 4);
    ASSERT_EQ(y.GetW(), 4);
    ASSERT_EQ(z.GetW(), 4);
    const double ex[] = {1.0, 5.0, 0.0, 1.0};
    const double ey[] = {0.0, 5.0, 0.0, 2.0 / 3.0};
    const double ez[] = {0.0, 1.0, 0.0, 1.0};
    for (std::int32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(x[k], ex[k]) << "label " << k + 1;
        EXPECT_EQ(y[k], ey[k]) << "label " << k + 1;
        EXPECT_EQ(z[k], ez[k]) << "label " << k + 1;
    }
}

TEST(ParticleCentres, NoLabelsGiveEmptyTables) {
    const auto Label = Filled<std::int32_t>(3, 3, 1, 0);
    Array<double> x(5), y(5), z(5);
    EXPECT_TRUE(ParticleCentres(Label, 0, x, y, z));
    EXPECT_EQ(x.GetW(), 0);
    EXPECT_EQ(y.GetW(), 0);
    EXPECT_EQ(z.GetW(), 0);
}

}  // namespace
}  // namespace tort
