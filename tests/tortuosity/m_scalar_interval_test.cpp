#include "tortuosity/m_scalar_interval.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tortuosity/m_coefficients.hpp"

namespace tort {
namespace {

// Symmetric tables of n points with a zero diagonal, geodesic >= reference, optionally
// one point outside the phase (a zero row and column), and distances to a centre.
struct Tables {
    Image<double> geodesic, reference;
    Array<double> centre;
};

Tables RandomTables(std::int32_t n, std::uint64_t seed, bool pointOutside = true) {
    std::mt19937_64 engine(seed);
    std::uniform_real_distribution<double> length(1.0, 30.0), detour(1.0, 1.8);
    Tables t{Image<double>(n, n), Image<double>(n, n), Array<double>(n)};
    for (std::int32_t i = 0; i < n; ++i) {
        t.centre[i] = length(engine);
        for (std::int32_t j = i; j < n; ++j) {
            const bool none = i == j || (pointOutside && (i == n - 1 || j == n - 1));
            const double e = none ? 0.0 : length(engine);
            const double g = none ? 0.0 : e * detour(engine);
            t.reference(i, j) = t.reference(j, i) = e;
            t.geodesic(i, j) = t.geodesic(j, i) = g;
        }
    }
    return t;
}

// The plain transcription: draw the points, copy the resampled tables, and run the
// run's own MCoefficients and MScalar on them.
double PlainResample(const Tables& t, std::uint64_t seed) {
    const std::int32_t n = t.geodesic.W;
    std::mt19937_64 engine(seed);
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t limit = max - max % static_cast<std::uint64_t>(n);
    std::vector<std::int32_t> drawn(static_cast<std::size_t>(n));
    for (std::int32_t& i : drawn) {
        std::uint64_t x = engine();
        while (x >= limit)
            x = engine();
        i = static_cast<std::int32_t>(x % static_cast<std::uint64_t>(n));
    }
    Image<double> g(n, n), e(n, n);
    Array<double> d(n), m(n);
    for (std::int32_t p = 0; p < n; ++p) {
        d[p] = t.centre[drawn[p]];
        for (std::int32_t q = 0; q < n; ++q) {
            g(p, q) = t.geodesic(drawn[p], drawn[q]);
            e(p, q) = t.reference(drawn[p], drawn[q]);
        }
    }
    (void)MCoefficients(g, e, m);
    double mScalar = 0.0;
    MScalar(m, d, mScalar);
    return mScalar;
}

TEST(BootstrapMScalar, EachResampleIsTheRunsMScalarOnTheResampledTablesToTheBit) {
    const Tables t = RandomTables(9, 3);
    Executor alone(1);
    for (std::uint64_t seed = 100; seed < 140; ++seed) {
        const auto one = BootstrapMScalar(t.geodesic, t.reference, t.centre, alone, 1, seed);
        ASSERT_TRUE(one.has_value());
        const double plain = PlainResample(t, seed);
        EXPECT_EQ(one->lower, plain) << seed;
        EXPECT_EQ(one->upper, plain) << seed;
    }
}

TEST(BootstrapMScalar, TheBoundsAreNearestRankPercentilesOfTheResamples) {
    const Tables t = RandomTables(12, 8);
    Executor alone(1);
    std::vector<double> values;
    for (std::uint64_t r = 0; r < 40; ++r)
        values.push_back(PlainResample(t, 77 + r));
    std::sort(values.begin(), values.end());
    // Of 40 values, the 2.5th percentile is the first, the 97.5th the 39th.
    const auto interval = BootstrapMScalar(t.geodesic, t.reference, t.centre, alone, 40, 77);
    ASSERT_TRUE(interval.has_value());
    EXPECT_EQ(interval->lower, values[0]);
    EXPECT_EQ(interval->upper, values[38]);
    const auto middle = BootstrapMScalar(t.geodesic, t.reference, t.centre, alone, 40, 77, 0.5);
    EXPECT_EQ(middle->lower, values[9]);   // rank ceil(0.25 * 40) = 10
    EXPECT_EQ(middle->upper, values[29]);  // rank ceil(0.75 * 40) = 30
}

TEST(BootstrapMScalar, SameBitsWithAnyNumberOfThreads) {
    const Tables t = RandomTables(40, 11);
    Executor alone(1);
    const auto one = BootstrapMScalar(t.geodesic, t.reference, t.centre, alone);
    ASSERT_TRUE(one.has_value());
    EXPECT_LT(one->lower, one->upper);
    for (const int threads : {2, 3}) {
        Executor executor(threads);
        const auto many = BootstrapMScalar(t.geodesic, t.reference, t.centre, executor);
        EXPECT_EQ(many->lower, one->lower) << threads;
        EXPECT_EQ(many->upper, one->upper) << threads;
    }
}

TEST(BootstrapMScalar, StraightPairsGiveOneAndASinglePointNoInterval) {
    Tables t = RandomTables(6, 5, false);
    for (std::int64_t k = 0; k < t.geodesic.size(); ++k)
        t.geodesic.Data[k] = t.reference.Data[k];
    Executor alone(1);
    // Every coefficient is 1, whatever the points drawn (a resample of one point drawn
    // six times has no pair and counts as coefficient 0: the odds are 6 / 6^6).
    const auto interval = BootstrapMScalar(t.geodesic, t.reference, t.centre, alone);
    ASSERT_TRUE(interval.has_value());
    EXPECT_EQ(interval->lower, 1.0);
    EXPECT_EQ(interval->upper, 1.0);

    const Tables one = RandomTables(1, 5);
    EXPECT_FALSE(BootstrapMScalar(one.geodesic, one.reference, one.centre, alone).has_value());
}

}  // namespace
}  // namespace tort
