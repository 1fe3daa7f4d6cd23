#include "tools/fda/axis_ticks.hpp"

#include <cmath>

namespace tort::fdatool {

namespace {

// The multiples of step inside (lo, hi), away from both ends by at least `clearance`.
std::vector<double> InsideMultiples(double lo, double hi, double step, double clearance) {
    std::vector<double> values;
    const double first = std::ceil(lo / step);
    // A step is at least a hundredth of the range, so a bounded count of multiples
    // suffices (and stays bounded where k + 1 == k in double precision).
    for (int i = 0; i < 128 && values.size() <= 3; ++i) {
        const double v = (first + i) * step;
        if (v > hi) break;
        if (v - lo >= clearance && hi - v >= clearance) values.push_back(v);
    }
    return values;
}

}  // namespace

std::vector<double> AxisTicks(double lo, double hi, double clearance) {
    if (!(hi > lo)) return {lo};
    const double span = hi - lo;
    if (!std::isfinite(span)) return {lo, lo / 2 + hi / 2, hi};
    std::vector<double> best;
    // From steps of about a tenth of the range to about the whole range, keeping the
    // step with the most inside values (at most three).
    const double decade = std::pow(10.0, std::floor(std::log10(span)) - 1);
    for (int power = 0; power < 3; ++power)
        for (double m : {1.0, 2.0, 2.5, 5.0}) {
            const double step = m * decade * std::pow(10.0, power);
            std::vector<double> inside = InsideMultiples(lo, hi, step, clearance * span);
            if (inside.size() <= 3 && inside.size() > best.size()) best = std::move(inside);
        }
    if (best.empty()) best = {lo / 2 + hi / 2};
    std::vector<double> ticks{lo};
    ticks.insert(ticks.end(), best.begin(), best.end());
    ticks.push_back(hi);
    return ticks;
}

}  // namespace tort::fdatool
