/*
 * Turns the sums, counts and pair tables of the points into final results: a map divided voxel by
 * voxel, and per-point coefficients reduced to M-scalars, a half length and an interval. A
 * coefficient of 0 marks a point without pairs, and both the inverses and the bootstrap's smaller
 * tables test for it. The coefficients and the distances to the centre come first, because the
 * later statistics read them.
 */
#include "measure/detail/statistics.hpp"

#include <cmath>
#include <utility>
#include <variant>
#include <vector>

#include "common/parts.hpp"
#include "tortuosity/m_coefficients.hpp"

namespace tort {

Volume<double> MeanMap(Volume<double> sum, CountMap count, Executor& executor) {
    double* s = sum.data();
    // Visiting outside the loop settles the type of the counts once instead of at each voxel.
    std::visit(
        [&](const auto& counts) {
            const auto* c = counts.data();
            ForParts(executor, sum.size(), [&](std::int64_t begin, std::int64_t end, int) {
                // The test of the count prevents a division by zero; a sum of 6.0 over a count of
                // 4 becomes 1.5.
                for (std::int64_t w = begin; w < end; ++w)
                    if (s[w] != 0.0 && c[w] != 0) s[w] /= c[w];
            });
        },
        count);
    return sum;
}

namespace {

Array<double> DistancesFromCentre(const StartingPoints& points, const MeasureInput& in) {
    const std::int32_t N = points.count;
    Array<double> d(N);
    for (std::int32_t i = 0; i < N; ++i) {
        std::int32_t x = 0, y = 0, z = 0;
        VoxelCoordinates(x, y, z, in.box.W, in.box.H, in.box.Z, points.voxels[i]);
        // The centre is in cropped coordinates, so the voxel index was unfolded with the crop
        // box's sizes, not the loaded ones. No voxel size enters: offsets of 3, 4 and 0 give 5.
        const double dy = y - in.centre.y, dx = x - in.centre.x, dz = z - in.centre.z;
        d[i] = std::sqrt(dy * dy + dx * dx + dz * dz);
    }
    return d;
}

}  // namespace

FinalStatistics ComputeStatistics(const PairTables& tables, const StartingPoints& points,
                                  const MeasureInput& input, Executor& executor) {
    const std::int32_t N = points.count;
    FinalStatistics f;
    Resize(f.mCoefficients, N);
    // The loop's tables are square by construction, so this refuses nothing.
    (void)MCoefficients(tables.geodesic, tables.reference, f.mCoefficients);
    Resize(f.inverted, N);
    // A coefficient of 0 keeps 0 as its inverse instead of becoming infinite.
    for (std::int32_t i = 0; i < N; ++i)
        f.inverted[i] = f.mCoefficients[i] != 0.0 ? 1.0 / f.mCoefficients[i] : 0.0;
    f.distanceToCentre = DistancesFromCentre(points, input);
    // No point, no M-scalar: 0.
    if (N > 0) MScalar(f.mCoefficients, f.distanceToCentre, f.mScalar);
    f.mScalarWithPairsOnly = MScalarOfPointsWithPairs(f.mCoefficients, f.distanceToCentre);
    f.halfLength = HalfLength(f.mCoefficients, f.inverted);
    // Holds original point indices in increasing order; coefficients 1.5, 0, 2 give {0, 2}, so
    // g(1, 0) below is geodesic(2, 0). The tables and the distances must share this order.
    std::vector<std::int32_t> withPairs;
    for (std::int32_t i = 0; i < N; ++i)
        if (f.mCoefficients[i] != 0.0) withPairs.push_back(i);
    f.pointsWithPairs = static_cast<std::int32_t>(withPairs.size());
    if (f.pointsWithPairs >= kFewestIntervalPoints) {
        // A point without pairs has only zeros in its row and column of the geodesic
        // table: the others' coefficients add the same terms without them.
        const std::int32_t K = f.pointsWithPairs;
        Image<double> g(K, K), e(K, K);
        Array<double> d(K);
        for (std::int32_t a = 0; a < K; ++a) {
            d[a] = f.distanceToCentre[withPairs[static_cast<std::size_t>(a)]];
            for (std::int32_t b = 0; b < K; ++b) {
                g(a, b) = tables.geodesic(withPairs[static_cast<std::size_t>(a)],
                                          withPairs[static_cast<std::size_t>(b)]);
                e(a, b) = tables.reference(withPairs[static_cast<std::size_t>(a)],
                                           withPairs[static_cast<std::size_t>(b)]);
            }
        }
        f.interval = BootstrapMScalar(g, e, d, executor, kResamples, kResampleSeed, kIntervalLevel,
                                      ResampledStatistic::PointsWithPairs);
    }
    return f;
}

}  // namespace tort
