// The step rule built here from its words, apart from the library's tables: the offsets
// of a neighbourhood without a common divisor, their lengths, and the voxels a step
// crosses, found by walking the segment from one plane crossing to the next.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

namespace tort::testing {

struct RuleOffset {
    int dz, dy, dx;
    bool operator==(const RuleOffset&) const = default;
};

struct RuleStep {
    RuleOffset d;
    double length;
    std::vector<RuleOffset> crossed;  // in the order the segment meets them
};

// The voxel holding the point t d, for t = num / den strictly between two plane
// crossings (so no coordinate is a half-integer): each coordinate rounded to the
// nearest integer, in integers.
inline RuleOffset VoxelAt(std::int64_t num, std::int64_t den, const RuleOffset& d) {
    const auto nearest = [&](int di) {
        // round(num di / den) = floor((2 num di + den) / (2 den)), den > 0.
        const std::int64_t n = 2 * num * di + den, q = 2 * den;
        return static_cast<int>(n >= 0 ? n / q : -((-n + q - 1) / q));
    };
    return {nearest(d.dz), nearest(d.dy), nearest(d.dx)};
}

// The voxels other than the ends whose interiors the segment from 0 to d passes through:
// between two consecutive values of t where a coordinate crosses a half-integer the
// segment stays inside one voxel, found at the middle of that stretch.
inline std::vector<RuleOffset> CrossedByWalking(const RuleOffset& d) {
    std::vector<std::pair<std::int64_t, std::int64_t>> events{{0, 1}, {1, 1}};  // t = num/den
    for (const int di : {d.dz, d.dy, d.dx})
        for (int k = 0; k < std::abs(di); ++k)
            events.push_back({2 * k + 1, 2 * std::abs(di)});
    const auto less = [](const auto& a, const auto& b) {
        return a.first * b.second < b.first * a.second;
    };
    std::sort(events.begin(), events.end(), less);
    std::vector<RuleOffset> crossed;
    for (std::size_t k = 0; k + 1 < events.size(); ++k) {
        const auto [a, p] = events[k];
        const auto [b, q] = events[k + 1];
        if (!less(events[k], events[k + 1])) continue;  // the same t twice
        // (a/p + b/q) / 2
        const RuleOffset v = VoxelAt(a * q + b * p, 2 * p * q, d);
        if (v == RuleOffset{0, 0, 0} || v == d) continue;
        if (crossed.empty() || !(crossed.back() == v)) crossed.push_back(v);
    }
    return crossed;
}

// Every step of a neighbourhood (3, 5 or 7) with the voxel sizes given.
inline std::vector<RuleStep> RuleSteps(int neighbourhood, double sizeX, double sizeY,
                                       double sizeZ) {
    const int r = neighbourhood / 2;
    std::vector<RuleStep> steps;
    for (int dz = -r; dz <= r; ++dz)
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                if (std::gcd(std::gcd(std::abs(dz), std::abs(dy)), std::abs(dx)) != 1) continue;
                const RuleOffset d{dz, dy, dx};
                const double z = sizeZ * dz, y = sizeY * dy, x = sizeX * dx;
                steps.push_back({d, std::sqrt(z * z + y * y + x * x), CrossedByWalking(d)});
            }
    return steps;
}

}  // namespace tort::testing
