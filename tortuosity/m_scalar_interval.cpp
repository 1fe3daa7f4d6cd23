#include "tortuosity/m_scalar_interval.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "common/parts.hpp"
#include "tortuosity/m_coefficients.hpp"

namespace tort {

namespace {

// A uniform index below n from the engine's raw 64-bit draws: rejection keeps it exactly
// uniform, and unlike the standard distributions it is the same on every library.
std::int32_t Below(std::mt19937_64& engine, std::uint64_t n) {
    const std::uint64_t limit =
        std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % n;
    std::uint64_t x = engine();
    while (x >= limit)
        x = engine();
    return static_cast<std::int32_t>(x % n);
}

// Each pair's two terms of a coefficient, e / g^2 and 1 / g, 0 where g is 0: computed
// once, they are the very doubles MCoefficient adds, so a resample's coefficient is the
// same bits as MCoefficient on the resampled tables.
struct PairTerms {
    std::vector<double> weighted;  // e / g^2
    std::vector<double> inverse;   // 1 / g
    std::vector<bool> skipped;     // g == 0
};

PairTerms TermsOf(const Image<double>& geodesic, const Image<double>& reference) {
    const std::size_t n = static_cast<std::size_t>(geodesic.size());
    PairTerms t{std::vector<double>(n), std::vector<double>(n), std::vector<bool>(n)};
    for (std::size_t k = 0; k < n; ++k) {
        const double g = geodesic.Data[static_cast<std::int64_t>(k)];
        t.skipped[k] = g == 0.0;
        t.weighted[k] = g == 0.0 ? 0.0 : reference.Data[static_cast<std::int64_t>(k)] / (g * g);
        t.inverse[k] = g == 0.0 ? 0.0 : 1.0 / g;
    }
    return t;
}

double ResampledMScalar(const PairTerms& terms, const Array<double>& distanceToCentre,
                        std::int32_t N, std::uint64_t seed, ResampledStatistic statistic) {
    std::mt19937_64 engine(seed);
    std::vector<std::int32_t> drawn(static_cast<std::size_t>(N));
    for (std::int32_t& i : drawn)
        i = Below(engine, static_cast<std::uint64_t>(N));
    Array<double> m(N), d(N);
    for (std::int32_t p = 0; p < N; ++p) {
        const std::int32_t i = drawn[static_cast<std::size_t>(p)];
        const std::size_t row = static_cast<std::size_t>(i) * static_cast<std::size_t>(N);
        d[p] = distanceToCentre[i];
        // MCoefficient's sums, in the order of the resampled row.
        double sum = 0.0, w = 0.0;
        for (const std::int32_t j : drawn) {
            const std::size_t k = row + static_cast<std::size_t>(j);
            if (terms.skipped[k]) continue;
            sum += terms.weighted[k];
            w += terms.inverse[k];
        }
        m[p] = w != 0.0 ? sum / w : sum;
    }
    if (statistic == ResampledStatistic::PointsWithPairs) return MScalarOfPointsWithPairs(m, d);
    double mScalar = 0.0;
    MScalar(m, d, mScalar);
    return mScalar;
}

// The value of nearest rank p (0 < p <= 1) of sorted values: the smallest that at least
// p of them do not exceed. (1 - 0.95) / 2 is a hair above 0.025 in doubles: the margin
// keeps a rank that is whole in decimals whole.
double NearestRank(const std::vector<double>& sorted, double p) {
    const auto n = static_cast<double>(sorted.size());
    const auto rank = static_cast<std::size_t>(std::max(1.0, std::ceil(p * n - 1e-9)));
    return sorted[std::min(rank, sorted.size()) - 1];
}

}  // namespace

std::optional<MScalarInterval> BootstrapMScalar(const Image<double>& geodesic,
                                                const Image<double>& reference,
                                                const Array<double>& distanceToCentre,
                                                Executor& executor, std::int32_t resamples,
                                                std::uint64_t seed, double level,
                                                ResampledStatistic statistic) {
    const std::int32_t N = geodesic.W;
    if (N < 2 || geodesic.H != N || resamples < 1) return std::nullopt;
    const PairTerms terms = TermsOf(geodesic, reference);
    std::vector<double> values(static_cast<std::size_t>(resamples));
    ForParts(
        executor, resamples,
        [&](std::int64_t begin, std::int64_t end, int) {
            for (std::int64_t r = begin; r < end; ++r)
                values[static_cast<std::size_t>(r)] = ResampledMScalar(
                    terms, distanceToCentre, N, seed + static_cast<std::uint64_t>(r), statistic);
        },
        1);
    // The M-scalar of points with pairs is 0 only when none has one: no value then.
    if (statistic == ResampledStatistic::PointsWithPairs)
        values.erase(std::remove(values.begin(), values.end(), 0.0), values.end());
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    return MScalarInterval{NearestRank(values, (1.0 - level) / 2.0),
                           NearestRank(values, (1.0 + level) / 2.0),
                           static_cast<std::int32_t>(values.size())};
}

}  // namespace tort
