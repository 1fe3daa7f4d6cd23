#include "analysis/center_of_mass.hpp"

#include <gtest/gtest.h>

#include "volumes.hpp"

namespace tort {
namespace {

using testing::Filled;

TEST(CenterOfMass, AveragesTheForegroundCoordinates) {
    auto I = Filled<unsigned char>(4, 2, 1, 0);
    I(0, 0, 0) = 255;
    I(0, 1, 3) = 1;  // any non-zero value counts
    double x = -1.0, y = -1.0, z = -1.0;
    EXPECT_TRUE(CenterOfMass(I, x, y, z));
    EXPECT_EQ(x, 1.5);
    EXPECT_EQ(y, 0.5);
    EXPECT_EQ(z, 0.0);
}

TEST(CenterOfMass, UnevenCountsAcrossSlicesDivideOnce) {
    auto I = Filled<unsigned char>(3, 3, 3, 0);
    I(0, 0, 1) = 255;
    I(1, 2, 2) = 255;
    I(2, 1, 0) = 255;
    double x = 0.0, y = 0.0, z = 0.0;
    EXPECT_TRUE(CenterOfMass(I, x, y, z));
    EXPECT_EQ(x, 3.0 / 3.0);
    EXPECT_EQ(y, 3.0 / 3.0);
    EXPECT_EQ(z, 3.0 / 3.0);

    I(2, 2, 2) = 255;
    EXPECT_TRUE(CenterOfMass(I, x, y, z));
    EXPECT_EQ(x, 5.0 / 4.0);
    EXPECT_EQ(y, 5.0 / 4.0);
    EXPECT_EQ(z, 5.0 / 4.0);
}

TEST(CenterOfMass, EmptyVolumeGivesTheOrigin) {
    const auto I = Filled<unsigned char>(5, 5, 5, 0);
    double x = 7.0, y = 7.0, z = 7.0;
    EXPECT_TRUE(CenterOfMass(I, x, y, z));
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    EXPECT_EQ(z, 0.0);
}

TEST(CenterOfMassCC, OneCentrePerLabel) {
    auto Label = Filled<std::int32_t>(6, 6, 2, 0);
    Label(0, 0, 0) = 1;
    Label(0, 0, 2) = 1;
    Label(1, 5, 5) = 2;
    Label(1, 0, 1) = 4;
    Label(1, 1, 2) = 4;
    Label(1, 1, 0) = 4;  // label 3 has no voxel
    FDTModel<double> x, y, z;
    EXPECT_TRUE(CenterOfMassCC(Label, 4, x, y, z));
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

TEST(CenterOfMassCC, NoLabelsGiveEmptyTables) {
    const auto Label = Filled<std::int32_t>(3, 3, 1, 0);
    FDTModel<double> x(5), y(5), z(5);
    EXPECT_TRUE(CenterOfMassCC(Label, 0, x, y, z));
    EXPECT_EQ(x.GetW(), 0);
    EXPECT_EQ(y.GetW(), 0);
    EXPECT_EQ(z.GetW(), 0);
}

}  // namespace
}  // namespace tort
