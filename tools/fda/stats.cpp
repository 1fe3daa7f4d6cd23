/*
 * Gathers count, extremes, mean and a short list of distinct values in one pass over the elements.
 * Both ComputeStats overloads end in Compute, one for a raster of whichever element type and one
 * for plain bytes.
 */
#include "tools/fda/stats.hpp"

#include <algorithm>
#include <cmath>

namespace tort::fdatool {

namespace {

template <class T>
ValueStats Compute(const T* data, std::int64_t n) {
    ValueStats s;
    double sum = 0;
    std::vector<T> distinct;
    for (std::int64_t i = 0; i < n; ++i) {
        const T v = data[i];
        if constexpr (std::is_floating_point_v<T>) {
            // NaN is counted apart and skipped, since it would spoil the sum and, being unequal to
            // itself, look new each time.
            if (std::isnan(v)) {
                ++s.nanCount;
                continue;
            }
        }
        const double d = static_cast<double>(v);
        if (s.count == 0 || d < s.min) s.min = d;
        if (s.count == 0 || d > s.max) s.max = d;
        sum += d;
        ++s.count;
        if (!s.manyDistinct && std::find(distinct.begin(), distinct.end(), v) == distinct.end()) {
            // The list may fill up to kMaxListed; only one further new value sets the flag, which
            // ends the searching and leaves s.distinct empty.
            if (distinct.size() == kMaxListed)
                s.manyDistinct = true;
            else
                distinct.push_back(v);
        }
    }
    // With nothing counted the mean is 0 rather than a division by zero.
    s.mean = s.count ? sum / static_cast<double>(s.count) : 0.0;
    if (!s.manyDistinct) {
        std::sort(distinct.begin(), distinct.end());
        for (T v : distinct)
            s.distinct.push_back(static_cast<double>(v));
    }
    return s;
}

}  // namespace

ValueStats ComputeStats(const Raster& r) {
    return std::visit([](const auto& v) { return Compute(v.data(), v.size()); }, r.voxels);
}

ValueStats ComputeStats(const std::uint8_t* data, std::int64_t n) {
    return Compute(data, n);
}

}  // namespace tort::fdatool
