// The end of a measurement: the mean map, the M-coefficients, the M-scalar and the half
// length of its confidence interval.
#pragma once

#include <cstdint>
#include <optional>

#include "image/containers.hpp"
#include "tortuosity/m_scalar_interval.hpp"

namespace tort {

struct FinalStatistics {
    Array<double> mCoefficients;     // M-coefficient of each point (0 for a point without pairs)
    Array<double> inverted;          // 1 / M-coefficient, 0 where it is 0: the report's values
    Array<double> distanceToCentre;  // distance of each point to the phase's centre of mass
    double mScalar = 0.0;
    double mScalarWithPairsOnly = 0.0;  // over the points with pairs (inside the phase) only
    double halfLength = 0.0;            // of the confidence interval of the inverted coefficients
    std::int32_t pointsWithPairs = 0;   // points whose coefficient is not 0
    // The interval of the M-scalar of the points with pairs, those points resampled
    // (BootstrapMScalar); none with fewer than kFewestIntervalPoints of them.
    std::optional<MScalarInterval> interval;

    // The M-scalar to quote: that of the points with pairs; none when no point has one.
    std::optional<double> Headline() const {
        return pointsWithPairs > 0 ? std::optional<double>(mScalarWithPairsOnly) : std::nullopt;
    }
};

}  // namespace tort
