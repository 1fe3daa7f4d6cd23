/*
 * Sorts a raster's voxels into not-a-number, infinite and finite ones and summarises the finite
 * values the selection keeps. Collect appends them in raster order, and Distribute takes mean and
 * deviation in that order before sorting. Percentile then reads the sorted vector by rank, so it
 * needs the result of Distribute.
 */
#include "tools/fda/value_distribution.hpp"

#include <algorithm>
#include <cmath>

namespace tort::fdatool {

namespace {

template <class T>
void Collect(const T* data, std::int64_t n, VoxelSelection selection, ValueDistribution& d) {
    d.sorted.reserve(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        const double v = static_cast<double>(data[i]);
        if (std::isnan(v)) {
            ++d.nanCount;
        } else if (std::isinf(v)) {
            ++d.infiniteCount;
        } else if (selection == VoxelSelection::All || v != 0.0) {
            // A zero dropped by NonZero raises no counter, so voxels can exceed the three counts
            // added up.
            d.sorted.push_back(v);
        }
    }
}

}  // namespace

ValueDistribution Distribute(const Raster& r, VoxelSelection selection) {
    ValueDistribution d;
    d.voxels = r.Count();
    std::visit([&](const auto& v) { Collect(v.data(), v.size(), selection, d); }, r.voxels);
    if (d.sorted.empty()) return d;

    // Both sums over the values in raster order, before sorting.
    double sum = 0;
    for (double v : d.sorted)
        sum += v;
    const auto n = static_cast<double>(d.sorted.size());
    d.mean = sum / n;
    double squares = 0;
    for (double v : d.sorted)
        squares += (v - d.mean) * (v - d.mean);
    d.sd = std::sqrt(squares / n);

    std::sort(d.sorted.begin(), d.sorted.end());
    d.min = d.sorted.front();
    d.max = d.sorted.back();
    return d;
}

double Percentile(const ValueDistribution& d, int percent) {
    // ceil(percent * count / 100) in integers, so no rounding decides the rank.
    const std::int64_t rank = (static_cast<std::int64_t>(percent) * d.count() + 99) / 100;
    // With 4 values, percent 50 gives rank (200 + 99) / 100 = 2, hence index 1.
    return d.sorted[static_cast<std::size_t>(std::max<std::int64_t>(rank, 1) - 1)];
}

}  // namespace tort::fdatool
