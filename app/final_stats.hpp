// The end of a run: mean map, M-coefficients, M-scalar, half length of the confidence
// interval, run time, and the final map.
#pragma once

#include "app/reporter.hpp"
#include "app/run_state.hpp"

namespace tort {

// The half length 2 sd / sqrt(N) of the inverted coefficients c (those whose
// coefficient M is 0 are left out of the sums but counted in N).
double HalfLength(const FDTModel<double>& MCoefVector, const FDTModel<double>& inverted);

// False when a wanted final map could not be written.
bool RunFinalStatistics(RunState& state, Reporter& out);

}  // namespace tort
