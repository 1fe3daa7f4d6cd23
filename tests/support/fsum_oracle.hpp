// The correctly rounded sum of doubles by another road than ExactSum's: the terms kept as
// non-overlapping partials (two-sum, each partial exact), then rounded from the top with
// the half-way case settled by the partials below (as Python's math.fsum does). Finite
// terms whose sum stays finite only.
#pragma once

#include <cmath>
#include <vector>

namespace tort::testing {

inline double FsumOracle(const std::vector<double>& terms) {
    std::vector<double> partials;
    for (double x : terms) {
        std::size_t i = 0;
        for (double y : partials) {
            if (std::fabs(x) < std::fabs(y)) std::swap(x, y);
            const double hi = x + y;
            const double lo = y - (hi - x);
            if (lo != 0.0) partials[i++] = lo;
            x = hi;
        }
        partials.resize(i);
        partials.push_back(x);
    }
    std::size_t n = partials.size();
    if (n == 0) return 0.0;
    double hi = partials[--n], lo = 0.0;
    while (n > 0) {
        const double x = hi, y = partials[--n];
        hi = x + y;
        lo = y - (hi - x);
        if (lo != 0.0) break;
    }
    // hi + lo is the rounding of the top two; the partials below decide a half-way lo.
    if (n > 0 && ((lo < 0.0 && partials[n - 1] < 0.0) || (lo > 0.0 && partials[n - 1] > 0.0))) {
        const double y = lo * 2.0, x = hi + y;
        if (y == x - hi) hi = x;
    }
    return hi;
}

}  // namespace tort::testing
