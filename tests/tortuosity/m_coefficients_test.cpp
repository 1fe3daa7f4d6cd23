/*
 * Checks the chain from distance tables to one number on inputs small enough to work by hand: a
 * coefficient per point, the scalar that combines them, and the half length of their interval.
 * Many expectations repeat the arithmetic as an expression and compare exactly, so even a change
 * in rounding can fail them.
 */
#include "tortuosity/m_coefficients.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "common/text.hpp"

namespace tort {
namespace {

Array<double> Vec(std::initializer_list<double> values) {
    Array<double> v(static_cast<std::int32_t>(values.size()));
    std::int32_t i = 0;
    for (double x : values)
        v[i++] = x;
    return v;
}

// Takes the n * n values row by row, so the first n are the distances from point 0.
Image<double> Table(std::int32_t n, std::initializer_list<double> values) {
    Image<double> t(n, n);
    std::int32_t i = 0;
    for (double x : values)
        t.Data[i++] = x;
    return t;
}

TEST(MCoefficient, WeightsEachRatioByTheInverseGeodesicDistance) {
    Array<double> m = Vec({0.0});
    const std::int32_t point = 0;
    MCoefficient(Vec({0.0, 2.0, 4.0}), Vec({0.0, 2.0, 2.0}), m, point);
    // The pair at distance 0 is left out, as its weight would be infinite. The others give (0.5 +
    // 0.125) / 0.75 = 5 / 6.
    EXPECT_DOUBLE_EQ(m[0], 5.0 / 6.0);
    EXPECT_EQ(m[0], (2.0 / (2.0 * 2.0) + 2.0 / (4.0 * 4.0)) / (1.0 / 2.0 + 1.0 / 4.0));

    // A zero reference distance adds nothing to the sum but its weight still counts.
    m[0] = 0.0;
    MCoefficient(Vec({2.0, 4.0}), Vec({0.0, 4.0}), m, point);
    EXPECT_EQ(m[0], (0.0 + 4.0 / 16.0) / (0.5 + 0.25));

    // No usable pair keeps the slot.
    m[0] = 0.0;
    MCoefficient(Vec({0.0, 0.0}), Vec({1.0, 1.0}), m, point);
    EXPECT_EQ(m[0], 0.0);
}

TEST(MCoefficients, OneCoefficientPerRowComputedAfresh) {
    const Image<double> geo = Table(3, {0, 2, 4, 2, 0, 3, 0, 0, 0});
    const Image<double> eucl = Table(3, {0, 2, 2, 2, 0, 3, 0, 0, 0});
    // Five stale nines for a table of three points: the result must shrink to three and keep none
    // of the old values.
    Array<double> m = Vec({9.0, 9.0, 9.0, 9.0, 9.0});
    MCoefficients(geo, eucl, m);
    ASSERT_EQ(m.W, 3);
    EXPECT_EQ(m[0], (2.0 / 4.0 + 2.0 / 16.0) / (0.5 + 0.25));
    // Row 1 gives (2 / 4 + 3 / 9) / (1 / 2 + 1 / 3) = 1, since both distances agree in each pair.
    EXPECT_EQ(m[1], 1.0);  // straight pairs
    EXPECT_EQ(m[2], 0.0);  // a point outside the phase

    const Image<double> one = Table(1, {0.0});
    MCoefficients(one, one, m);
    ASSERT_EQ(m.W, 1);
    EXPECT_EQ(m[0], 0.0);
}

TEST(MCoefficients, NonSquareTableIsRefusedWithZeros) {
    Image<double> geo(3, 2), eucl(3, 2);
    for (int i = 0; i < 6; ++i)
        geo.Data[i] = eucl.Data[i] = 1.0;
    Array<double> m = Vec({7.0});
    EXPECT_EQ(MCoefficients(geo, eucl, m), (Refusal{Refusal::Kind::TablesNotSquare, {}}));
    // A refused call still sizes the output to the table's width and clears it, so the old 7 does
    // not survive.
    ASSERT_EQ(m.W, 3);
    EXPECT_EQ(m[0], 0.0);
    EXPECT_EQ(m[2], 0.0);
}

TEST(MScalar, InverseOfTheDistanceWeightedMean) {
    double s = -1.0;
    MScalar(Vec({0.8, 0.5, 0.0}), Vec({1.0, 2.0, 4.0}), s);
    // The weights are 1, 0.5 and 0.25. The zero coefficient keeps its weight in the total, giving
    // 1.75 / 1.05 = 5 / 3.
    EXPECT_EQ(s, (1.0 + 0.5 + 0.25) / (0.8 / 1.0 + 0.5 / 2.0));
    EXPECT_DOUBLE_EQ(s, 5.0 / 3.0);

    // A weighted sum of zero yields 0 rather than a division by zero, and replaces the 5 / 3 left
    // in s.
    MScalar(Vec({0.0, 0.0}), Vec({1.0, 2.0}), s);
    EXPECT_EQ(s, 0.0);
    MScalar(Vec({1.0, 2.0}), Vec({0.0, 0.0}), s);
    EXPECT_EQ(s, 0.0);
    // The coefficient 3 lies at distance 0 and is skipped; the other two give 0.7 / 0.7 = 1.
    MScalar(Vec({1.0, 1.0, 3.0}), Vec({2.0, 5.0, 0.0}),
            s);  // the point on the centre takes no part
    EXPECT_EQ(s, 1.0);
}

// The half length of the confidence interval of the inverted coefficients.
TEST(HalfLength, ZeroCoefficientsCountInTheMeanButNotInTheSums) {
    // M = 0.8, 0.5, 0: inverted 1.25, 2, 0; mean 3.25 / 3; deviations over the first two.
    const double h = HalfLength(Vec({0.8, 0.5, 0.0}), Vec({1.25, 2.0, 0.0}));
    const double m = 3.25 / 3.0;
    const double d = (1.25 - m) * (1.25 - m) + (2.0 - m) * (2.0 - m);
    EXPECT_NEAR(d, 0.8680555555555557, 1e-15);
    // Here d / 2 divides by n - 1 and the last root is of n, with n = 3 including the zero
    // coefficient.
    EXPECT_EQ(h, 2.0 * std::sqrt(d / 2.0) / std::sqrt(3.0));
    EXPECT_EQ(DoubleText(h, NumberStyle{}), "0.760725774312731");
}

TEST(HalfLength, NoPointGivesZeroAndOnePointIsNotANumber) {
    Array<double> empty;
    Resize(empty, 0);
    EXPECT_EQ(HalfLength(empty, empty), 0.0);
    EXPECT_TRUE(std::isnan(HalfLength(Vec({0.9}), Vec({1.0 / 0.9}))));
    // A lone zero coefficient also counts as one point, so the result is 0 / 0 and not the 0 of
    // empty input.
    EXPECT_TRUE(std::isnan(HalfLength(Vec({0.0}), Vec({0.0}))));
}

}  // namespace
}  // namespace tort
