#include "common/exact_sum.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "support/fsum_oracle.hpp"

namespace tort {
namespace {

double Sum(const std::vector<double>& terms) {
    ExactSum s;
    for (const double t : terms)
        s.Add(t);
    return s.Rounded();
}

TEST(ExactSum, RoundsTheExactSumOnceToTheNearestTiesToEven) {
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double big = std::numeric_limits<double>::max();
    const double inf = std::numeric_limits<double>::infinity();
    const double u = std::ldexp(1.0, -53);  // half an ulp of 1
    struct Case {
        std::vector<double> terms;
        double sum;
    } cases[] = {
        {{}, 0.0},
        {{-0.0}, 0.0},
        {{1e300, 1.0, -1e300}, 1.0},                     // cancellation keeps the small term
        {{1.0, u}, 1.0},                                 // half-way: to the even 1
        {{1.0 + 2 * u, u}, 1.0 + 4 * u},                 // half-way: to the even neighbour above
        {{1.0, u, std::ldexp(1.0, -200)}, 1.0 + 2 * u},  // just past half-way: up
        {{1.0, u, -std::ldexp(1.0, -200)}, 1.0},         // just short of it: down
        {{-1.0, -u}, -1.0},
        {{tiny, tiny, tiny}, 3 * tiny},  // subnormals are exact
        {{std::ldexp(1.0, -1022), -tiny}, std::ldexp(1.0, -1022) - tiny},
        {{big, big, -big}, big},  // no overflow on the way
        {{big, big}, inf},
        {{-big, -big}, -inf},
        {{big, std::ldexp(1.0, 970)}, inf},  // half an ulp past the largest: infinity
        {{inf, 1.0}, inf},
        {{-inf, 1.0}, -inf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.terms));
        EXPECT_EQ(Sum(c.terms), c.sum);
    }
    EXPECT_TRUE(std::isnan(Sum({inf, -inf})));
    EXPECT_TRUE(std::isnan(Sum({1.0, std::numeric_limits<double>::quiet_NaN()})));
}

TEST(ExactSum, AnyOrderAndAnySplitGiveTheCorrectlyRoundedSum) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-1070, 1000);
    for (const int spread : {4, 60, 2000}) {
        std::vector<double> terms(5000);
        for (double& t : terms)
            t = std::ldexp(mantissa(rng), std::clamp(exponent(rng) % spread, -1070, 1000));
        const double want = testing::FsumOracle(terms);
        for (int order = 0; order < 3; ++order) {
            std::shuffle(terms.begin(), terms.end(), rng);
            EXPECT_EQ(Sum(terms), want) << spread;
            // In four parts, the parts added as sums, and through their carried limbs.
            ExactSum parts[4], whole;
            for (std::size_t i = 0; i < terms.size(); ++i)
                parts[(i * 7) % 4].Add(terms[i]);
            for (const ExactSum& p : parts)
                whole.Add(p);
            EXPECT_EQ(whole.Rounded(), want) << spread;
            const auto limbs = whole.CarriedLimbs();
            EXPECT_EQ(ExactSum::FromLimbs(limbs.data(), 0, ExactSum::kLimbs).Rounded(), want);
        }
    }
}

}  // namespace
}  // namespace tort
