/*
 * Finishes a measurement: divides the summed map by its counts, and derives coefficients, their
 * inverses, distances and the M-scalar from the pair tables. The coefficients come first, because
 * the later values are computed from them.
 */
#include "measure/statistics.hpp"

#include <cmath>
#include <utility>
#include <variant>

#include "common/parts.hpp"
#include "image/points_file.hpp"
#include "tortuosity/m_coefficients.hpp"

namespace tort {

F3DTModel<double> MeanMap(F3DTModel<double> sum, CountMap count, int threads) {
    double* s = sum.data();
    std::visit(
        [&](const auto& counts) {
            // The counter type is settled once by the visit, outside the voxel loop. Each part
            // writes only its own range, so the threads need no lock; a voxel with sum 6 and count
            // 4 becomes 1.5, one without counts keeps its sum.
            const auto* c = counts.data();
            ForParts(threads, sum.size(), [&](std::int64_t begin, std::int64_t end, int) {
                for (std::int64_t w = begin; w < end; ++w)
                    if (s[w] != 0.0 && c[w] != 0) s[w] /= c[w];
            });
        },
        count);
    return sum;
}

namespace {

FDTModel<double> DistancesFromCentre(const StartingPoints& points, const MeasureInput& in) {
    const std::int32_t N = points.nbStartPts;
    FDTModel<double> d(N);
    for (std::int32_t i = 0; i < N; ++i) {
        std::int32_t x = 0, y = 0, z = 0;
        XYZfromU(x, y, z, in.box.Wnew, in.box.Hnew, in.box.Znew, points.Index[i]);
        const double dy = y - in.cy, dx = x - in.cx, dz = z - in.cz;
        // Plain distance in voxels, with no voxel size applied: offsets 3, 4, 0 give 5.
        d[i] = std::sqrt(dy * dy + dx * dx + dz * dz);
    }
    return d;
}

}  // namespace

FinalStatistics ComputeStatistics(const PairTables& tables, const StartingPoints& points,
                                  const MeasureInput& input) {
    const std::int32_t N = points.nbStartPts;
    FinalStatistics f;
    Resize(f.MCoefVector, N);
    // The loop's tables are square by construction, so this refuses nothing.
    (void)MCoefficicents(tables.GeoDistTable, tables.EuclDistTable, f.MCoefVector);
    Resize(f.inverted, N);
    for (std::int32_t i = 0; i < N; ++i)
        f.inverted[i] = f.MCoefVector[i] != 0.0 ? 1.0 / f.MCoefVector[i] : 0.0;
    f.DistFromC = DistancesFromCentre(points, input);
    // No point, no M-scalar: 0.
    if (N > 0) MScalar(f.MCoefVector, f.DistFromC, f.mScalar);
    // Needs both vectors complete, so it stays after the inversion loop.
    f.halfLength = HalfLength(f.MCoefVector, f.inverted);
    return f;
}

}  // namespace tort
