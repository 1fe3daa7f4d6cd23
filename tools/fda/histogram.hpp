// A histogram of a value distribution over equal bins from its minimum to its maximum,
// and its text form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/fda/value_distribution.hpp"

namespace tort::fdatool {

struct Histogram {
    // edges[k] .. edges[k + 1] is bin k: the lower edge included, the upper one left
    // to the next bin except for the last bin, which holds the maximum.
    std::vector<double> edges;
    std::vector<std::int64_t> counts;
};

// `bins` (at least 1) equal bins over [min, max]; a single value gives one bin.
Histogram MakeHistogram(const ValueDistribution& d, int bins);

// One line per bin: the range, the count, and a bar of '#' as long as the count
// relative to the fullest bin (at most 50, at least one for a bin that is not empty).
std::vector<std::string> HistogramLines(const Histogram& h);

}  // namespace tort::fdatool
