// The geometry of the steps in whole numbers, at compile time: which offsets are steps,
// and the voxels a step crosses (see steps.hpp).
//
// Exactness of the crossings: the segment from the centre of voxel 0 to that of voxel d
// is t d for t in [0, 1]. It lies inside the open cube of voxel c when, along every axis
// i, |t d_i - c_i| < 1/2: an open interval of t for each axis with d_i != 0 (and c_i = 0
// for the others). c is crossed when the intersection of those intervals meets [0, 1],
// compared as fractions of integers, so with no rounding at all.
#pragma once

#include <array>
#include <cstdint>

#include "distance/steps.hpp"

namespace tort::sweeps {

constexpr std::int32_t Abs(std::int32_t v) {
    return v < 0 ? -v : v;
}

constexpr std::int32_t Gcd(std::int32_t a, std::int32_t b) {
    a = Abs(a);
    b = Abs(b);
    while (b != 0) {
        const std::int32_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// An offset of the steps of reach r (1, 2 or 3).
constexpr bool IsStep(const VoxelOffset& o, std::int32_t r) {
    return (o.dz != 0 || o.dy != 0 || o.dx != 0) && Abs(o.dz) <= r && Abs(o.dy) <= r &&
           Abs(o.dx) <= r && Gcd(Gcd(o.dz, o.dy), o.dx) == 1;
}

constexpr VoxelOffset Negated(const VoxelOffset& o) {
    return {-o.dz, -o.dy, -o.dx};
}

// At most |dz| + |dy| + |dx| - 1 voxels lie between the ends of a step of reach 3.
constexpr int kMaxCrossed = 8;

struct CrossedVoxels {
    int count = 0;
    std::array<VoxelOffset, kMaxCrossed> voxel{};
};

namespace geometry {

// num / den with den > 0.
struct Fraction {
    std::int64_t num;
    std::int64_t den;
};

constexpr bool Less(Fraction a, Fraction b) {
    return a.num * b.den < b.num * a.den;
}

// The open interval of t in which the segment is inside voxel c along an axis, or
// false when it never is.
struct Interval {
    Fraction lo, hi;
};

constexpr bool Inside(std::int32_t d, std::int32_t c, Interval& out) {
    if (d == 0) return c == 0;  // then every t
    const std::int64_t s = d > 0 ? 1 : -1;
    const std::int64_t den = 2 * Abs(d);
    out = {{2 * c * s - 1, den}, {2 * c * s + 1, den}};
    return true;
}

}  // namespace geometry

// The voxels other than its ends whose interiors the step to d crosses, ordered by the
// t at which the segment enters them (the open cubes are disjoint, so the order is
// strict).
constexpr CrossedVoxels Crossed(const VoxelOffset& d) {
    using geometry::Fraction;
    using geometry::Interval;
    using geometry::Less;
    CrossedVoxels out;
    std::array<Fraction, kMaxCrossed> entry{};
    auto lowOf = [](std::int32_t v) { return v < 0 ? v : 0; };
    auto highOf = [](std::int32_t v) { return v > 0 ? v : 0; };
    // A crossed voxel lies in the box between the ends.
    for (std::int32_t cz = lowOf(d.dz); cz <= highOf(d.dz); ++cz)
        for (std::int32_t cy = lowOf(d.dy); cy <= highOf(d.dy); ++cy)
            for (std::int32_t cx = lowOf(d.dx); cx <= highOf(d.dx); ++cx) {
                const VoxelOffset c{cz, cy, cx};
                if (c == VoxelOffset{} || c == d) continue;
                Fraction lo{0, 1}, hi{1, 1};
                bool possible = true;
                const std::int32_t ds[3] = {d.dz, d.dy, d.dx};
                const std::int32_t cs[3] = {cz, cy, cx};
                for (int i = 0; i < 3 && possible; ++i) {
                    Interval axis{{0, 1}, {1, 1}};
                    if (!geometry::Inside(ds[i], cs[i], axis)) {
                        possible = false;
                        break;
                    }
                    if (ds[i] == 0) continue;
                    if (Less(lo, axis.lo)) lo = axis.lo;
                    if (Less(axis.hi, hi)) hi = axis.hi;
                }
                if (!possible || !Less(lo, hi)) continue;
                // Inserted in the order of entry.
                int k = out.count++;
                for (; k > 0 && Less(lo, entry[k - 1]); --k) {
                    entry[k] = entry[k - 1];
                    out.voxel[k] = out.voxel[k - 1];
                }
                entry[k] = lo;
                out.voxel[k] = c;
            }
    return out;
}

}  // namespace tort::sweeps
