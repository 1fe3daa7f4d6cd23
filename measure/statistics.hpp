// The end of a measurement: the mean map, the M-coefficients, the M-scalar and the half
// length of its confidence interval.
#pragma once

#include <cstdint>
#include <optional>

#include "common/executor.hpp"
#include "image/containers.hpp"
#include "measure/input.hpp"
#include "measure/point_loop.hpp"
#include "measure/starting_points.hpp"
#include "tortuosity/m_scalar_interval.hpp"

namespace tort {

struct FinalStatistics {
    Array<double> mCoefficients;     // M-coefficient of each point (0 for a point without pairs)
    Array<double> inverted;          // 1 / M-coefficient, 0 where it is 0: the report's values
    Array<double> distanceToCentre;  // distance of each point to the phase's centre of mass
    double mScalar = 0.0;
    double mScalarWithPairsOnly = 0.0;  // over the points with pairs (inside the phase) only
    double halfLength = 0.0;            // of the confidence interval of the inverted coefficients
    // The interval of the M-scalar from the points resampled (BootstrapMScalar); none
    // with fewer than two points.
    std::optional<MScalarInterval> interval;
};

}  // namespace tort
