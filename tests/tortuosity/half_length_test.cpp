/*
 * Checks HalfLength against a value worked by hand and at its smallest inputs, where too few
 * points leave no spread to estimate.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "common/text.hpp"
#include "tortuosity/m_coefficients.hpp"

namespace tort {
namespace {

FDTModel<double> Vec(std::initializer_list<double> values) {
    FDTModel<double> v(static_cast<std::int32_t>(values.size()));
    std::int32_t i = 0;
    for (double x : values)
        v[i++] = x;
    return v;
}

TEST(HalfLength, ZeroCoefficientsCountInTheMeanButNotInTheSums) {
    // M = 0.8, 0.5, 0: inverted 1.25, 2, 0; mean 3.25 / 3; deviations over the first two.
    const double h = HalfLength(Vec({0.8, 0.5, 0.0}), Vec({1.25, 2.0, 0.0}));
    const double m = 3.25 / 3.0;
    const double d = (1.25 - m) * (1.25 - m) + (2.0 - m) * (2.0 - m);
    EXPECT_NEAR(d, 0.8680555555555557, 1e-15);
    // The zero coefficient still counts as a point: n = 3 gives the divisor n - 1 = 2 and the root
    // of 3, though two deviations are summed.
    EXPECT_EQ(h, 2.0 * std::sqrt(d / 2.0) / std::sqrt(3.0));
    EXPECT_EQ(DoubleText(h, NumberStyle{}), "0.760725774312731");
}

TEST(HalfLength, NoPointGivesZeroAndOnePointIsNotANumber) {
    FDTModel<double> empty;
    Resize(empty, 0);
    EXPECT_EQ(HalfLength(empty, empty), 0.0);
    // With one point n - 1 is 0 and so is the deviation sum, hence 0 / 0.
    EXPECT_TRUE(std::isnan(HalfLength(Vec({0.9}), Vec({1.0 / 0.9}))));
    EXPECT_TRUE(std::isnan(HalfLength(Vec({0.0}), Vec({0.0}))));
}

}  // namespace
}  // namespace tort
