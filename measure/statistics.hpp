// The end of a measurement: the mean map, the M-coefficients, the M-scalar and the half
// length of its confidence interval.
#pragma once

#include <cstdint>

#include "common/executor.hpp"
#include "image/containers.hpp"
#include "measure/input.hpp"
#include "measure/point_loop.hpp"
#include "measure/starting_points.hpp"

namespace tort {

struct FinalStatistics {
    Array<double> mCoefficients;     // M-coefficient of each point (0 for a point without pairs)
    Array<double> inverted;          // 1 / M-coefficient, 0 where it is 0: the report's values
    Array<double> distanceToCentre;  // distance of each point to the phase's centre of mass
    double mScalar = 0.0;
    double mScalarWithPairsOnly = 0.0;  // over the points with pairs (inside the phase) only
    double halfLength = 0.0;            // of the confidence interval of the inverted coefficients
};

// The sum map becomes the mean map in place (a voxel reached by no point stays 0); the
// count map is released.
Volume<double> MeanMap(Volume<double> sum, CountMap count, Executor& executor);

FinalStatistics ComputeStatistics(const PairTables& tables, const StartingPoints& points,
                                  const MeasureInput& input);

}  // namespace tort
