// The values marked along a colour bar or a histogram axis.
#pragma once

#include <vector>

namespace tort::fdatool {

// lo, then round values strictly inside (lo, hi) one step apart, then hi: 3 to 5 values
// in increasing order. The step is 1, 2, 2.5 or 5 times a power of ten; inside values
// closer to an end than `clearance` times the range are dropped so their labels cannot
// run into the end labels. When no such step leaves one to three inside values, the
// middle of the range is the one inside value. lo == hi gives {lo}.
std::vector<double> AxisTicks(double lo, double hi, double clearance = 0.1);

}  // namespace tort::fdatool
