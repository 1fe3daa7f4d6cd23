// M-coefficients of the starting points and the M-scalar of a run.
#pragma once

#include <cstdint>

#include "common/refusal.hpp"
#include "image/containers.hpp"

namespace tort {

// Coefficient of one point: (sum e_i / g_i^2) / (sum 1 / g_i) over the entries whose
// geodesic distance g_i is not exactly 0, accumulated into mCoefficients[point] in index
// order; the slot keeps its value when every g_i is 0.
void MCoefficient(const Array<double>& geodesicRow, const Array<double>& referenceRow,
                  Array<double>& mCoefficients, const std::int32_t& point);

// One coefficient per row of the pair tables. A geodesic table that is not square is
// refused, with an all-zero vector of its width.
MaybeRefusal MCoefficients(const Image<double>& geodesic, const Image<double>& reference,
                           Array<double>& mCoefficients);

// (sum 1 / d_i) / (sum m_i / d_i) over the points whose distance d_i to the centre of
// mass is not 0; 0 when the denominator is 0.
void MScalar(const Array<double>& mCoefficients, const Array<double>& distanceToCentre,
             double& MScalar);

// The same over the points with pairs only (coefficient not 0): the M-scalar of the
// points inside the phase, where MScalar counts a point without pairs with coefficient 0.
double MScalarOfPointsWithPairs(const Array<double>& mCoefficients,
                                const Array<double>& distanceToCentre);

// The half length 2 sd / sqrt(N) of the confidence interval of the inverted
// coefficients (those whose coefficient M is 0 are left out of the sums but counted in
// N); 0 without coefficients.
double HalfLength(const Array<double>& mCoefficients, const Array<double>& inverted);

}  // namespace tort
