#include "tortuosity/m_coefficients.hpp"

#include <algorithm>
#include <cmath>

namespace tort {

void MCoefficicent(const FDTModel<double>& GeoDistVector, const FDTModel<double>& EuclDistVector,
                   FDTModel<double>& MCoefVector, const std::int32_t& point) {
    const std::int32_t n = GeoDistVector.W;
    double w = 0.0;
    for (std::int32_t i = 0; i < n; ++i) {
        const double g = GeoDistVector[i];
        if (g == 0.0) continue;
        MCoefVector[point] += EuclDistVector[i] / (g * g);
        w += 1.0 / g;
    }
    if (w != 0.0) MCoefVector[point] /= w;
}

MaybeRefusal MCoefficicents(const F2DTModel<double>& GeoDistTable,
                            const F2DTModel<double>& EuclDistTable, FDTModel<double>& MCoefVector) {
    const std::int32_t W = GeoDistTable.W, H = GeoDistTable.H;
    if (W != H) {
        Resize(MCoefVector, W);
        std::fill_n(MCoefVector.data(), MCoefVector.size(), 0.0);
        return Refusal{Refusal::Kind::TablesNotSquare, {}};
    }
    Resize(MCoefVector, W);
    // The rows are re-used across points: only their values change.
    FDTModel<double> geoRow(H), euclRow(H);
    for (std::int32_t p = 0; p < W; ++p) {
        MCoefVector[p] = 0.0;
        for (std::int32_t q = 0; q < H; ++q) {
            geoRow[q] = GeoDistTable(p, q);
            euclRow[q] = EuclDistTable.Data[static_cast<std::int64_t>(EuclDistTable.W) * p + q];
        }
        MCoefficicent(geoRow, euclRow, MCoefVector, p);
    }
    return std::nullopt;
}

void MScalar(const FDTModel<double>& MCoefVector, const FDTModel<double>& DistFromC,
             double& MScalar) {
    MScalar = 0.0;
    double v = 0.0;
    const std::int32_t n = MCoefVector.W;
    for (std::int32_t i = 0; i < n; ++i) {
        const double d = DistFromC[i];
        if (d == 0.0) continue;
        const double m = MCoefVector[i];
        if (m != 0.0) MScalar += m / d;
        v += 1.0 / d;
    }
    if (MScalar != 0.0) MScalar = v / MScalar;
}

double HalfLength(const FDTModel<double>& MCoefVector, const FDTModel<double>& inverted) {
    const std::int32_t N = MCoefVector.W;
    if (N == 0) return 0.0;
    double s = 0.0;
    for (std::int32_t i = 0; i < N; ++i)
        if (MCoefVector[i] != 0.0) s += inverted[i];
    const double m = s / N;
    double d = 0.0;
    for (std::int32_t i = 0; i < N; ++i)
        if (inverted[i] != 0.0) d += (inverted[i] - m) * (inverted[i] - m);
    const double sd = std::sqrt(d / static_cast<double>(N - 1));
    return 2.0 * sd / std::sqrt(static_cast<double>(N));
}

}  // namespace tort
