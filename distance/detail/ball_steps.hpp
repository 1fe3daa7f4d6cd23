// The steps of a ball (see steps.hpp): every offset without a common divisor whose length
// is at most the ball's radius (WithinBall), and the voxels each crosses.
#pragma once

#include <cstdint>
#include <vector>

#include "distance/steps.hpp"

namespace tort::sweeps {

// The voxels other than its ends whose interiors the segment from the centre of voxel 0
// to that of voxel d crosses, in the order the segment enters them. The segment leaves a
// voxel where one coordinate of t d reaches a half-integer, at t = (2k + 1) / (2 |d_i|)
// along axis i; where two or three axes do so at the same t it passes through an edge or a
// corner and goes on in the voxel diagonally across. The times are compared as fractions
// of integers: no rounding.
std::vector<VoxelOffset> CrossedByBallStep(const VoxelOffset& d);

// The steps of a valid ball, dx slowest, then dy, then dz (as StepList).
std::vector<Step> BallStepList(const Steps& steps);

}  // namespace tort::sweeps
