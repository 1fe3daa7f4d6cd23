// The end of a measurement computed: the mean map and the statistics of the points.
#pragma once

#include "common/executor.hpp"
#include "image/containers.hpp"
#include "measure/detail/count_map.hpp"
#include "measure/input.hpp"
#include "measure/point_result.hpp"
#include "measure/starting_points.hpp"
#include "measure/statistics.hpp"

namespace tort {

// The sum map becomes the mean map in place (a voxel reached by no point stays 0); the
// count map is released.
Volume<double> MeanMap(Volume<double> sum, CountMap count, Executor& executor);

// The executor's threads share the resamples of the interval.
FinalStatistics ComputeStatistics(const PairTables& tables, const StartingPoints& points,
                                  const MeasureInput& input, Executor& executor);

}  // namespace tort
