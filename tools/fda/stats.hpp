// Summary of a raster's values for `fda info`.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/fda/raster.hpp"

namespace tort::fdatool {

struct ValueStats {
    std::int64_t count = 0;     // values that are numbers
    std::int64_t nanCount = 0;  // values that are not
    double min = 0, max = 0, mean = 0;
    // The distinct values in increasing order when there are at most kMaxListed of
    // them (not-a-number left out); empty otherwise.
    std::vector<double> distinct;
    bool manyDistinct = false;
};

constexpr std::size_t kMaxListed = 16;

ValueStats ComputeStats(const Raster& r);
ValueStats ComputeStats(const std::uint8_t* data, std::int64_t n);

}  // namespace tort::fdatool
