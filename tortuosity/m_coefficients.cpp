/*
 * Condenses tables of geodesic and reference distances into one coefficient per point, and the
 * coefficients into a single scalar. MCoefficients copies out each row and passes it to
 * MCoefficient. MScalar and MScalarOfPointsWithPairs both give the reciprocal of the mean
 * coefficient weighted by 1 / d, and HalfLength measures the spread of the inverted values.
 */
#include "tortuosity/m_coefficients.hpp"

#include <algorithm>
#include <cmath>

namespace tort {

void MCoefficient(const Array<double>& geodesicRow, const Array<double>& referenceRow,
                  Array<double>& mCoefficients, const std::int32_t& point) {
    const std::int32_t n = geodesicRow.W;
    double w = 0.0;
    for (std::int32_t i = 0; i < n; ++i) {
        const double g = geodesicRow[i];
        if (g == 0.0) continue;
        mCoefficients[point] += referenceRow[i] / (g * g);
        w += 1.0 / g;
    }
    // Distances 2 and 4 with references 1 and 2 give 0.375 / 0.75 = 0.5.
    if (w != 0.0) mCoefficients[point] /= w;
}

MaybeRefusal MCoefficients(const Image<double>& geodesic, const Image<double>& reference,
                           Array<double>& mCoefficients) {
    const std::int32_t W = geodesic.W, H = geodesic.H;
    if (W != H) {
        Resize(mCoefficients, W);
        std::fill_n(mCoefficients.data(), mCoefficients.size(), 0.0);
        return Refusal{Refusal::Kind::TablesNotSquare, {}};
    }
    Resize(mCoefficients, W);
    // The rows are re-used across points: only their values change.
    Array<double> geoRow(H), euclRow(H);
    for (std::int32_t p = 0; p < W; ++p) {
        // MCoefficient adds to the slot, so it must start at 0.
        mCoefficients[p] = 0.0;
        for (std::int32_t q = 0; q < H; ++q) {
            geoRow[q] = geodesic(p, q);
            euclRow[q] = reference.Data[static_cast<std::int64_t>(reference.W) * p + q];
        }
        MCoefficient(geoRow, euclRow, mCoefficients, p);
    }
    return std::nullopt;
}

void MScalar(const Array<double>& mCoefficients, const Array<double>& distanceToCentre,
             double& MScalar) {
    // The output serves as the running sum of m / d until the last line turns it into the result.
    MScalar = 0.0;
    double v = 0.0;
    const std::int32_t n = mCoefficients.W;
    for (std::int32_t i = 0; i < n; ++i) {
        const double d = distanceToCentre[i];
        if (d == 0.0) continue;
        const double m = mCoefficients[i];
        if (m != 0.0) MScalar += m / d;
        v += 1.0 / d;
    }
    if (MScalar != 0.0) MScalar = v / MScalar;
}

// With coefficients 0.5 and 0, both at distance 1, this gives 1 / 0.5 = 2, while MScalar also
// counts the second weight and gives 2 / 0.5 = 4.
double MScalarOfPointsWithPairs(const Array<double>& mCoefficients,
                                const Array<double>& distanceToCentre) {
    double sum = 0.0, weights = 0.0;
    const std::int32_t n = mCoefficients.W;
    for (std::int32_t i = 0; i < n; ++i) {
        const double d = distanceToCentre[i];
        const double m = mCoefficients[i];
        if (d == 0.0 || m == 0.0) continue;
        sum += m / d;
        weights += 1.0 / d;
    }
    return sum != 0.0 ? weights / sum : 0.0;
}

double HalfLength(const Array<double>& mCoefficients, const Array<double>& inverted) {
    const std::int32_t N = mCoefficients.W;
    if (N == 0) return 0.0;
    double s = 0.0;
    for (std::int32_t i = 0; i < N; ++i)
        if (mCoefficients[i] != 0.0) s += inverted[i];
    const double m = s / N;
    double d = 0.0;
    for (std::int32_t i = 0; i < N; ++i)
        if (inverted[i] != 0.0) d += (inverted[i] - m) * (inverted[i] - m);
    const double sd = std::sqrt(d / static_cast<double>(N - 1));
    // Inverted values 1 and 3, with nonzero coefficients, have mean 2 and sd sqrt(2), so the half
    // length is 2.
    return 2.0 * sd / std::sqrt(static_cast<double>(N));
}

}  // namespace tort
