/*
 * Lists the steps of a ball and, for each, the voxels its segment passes through. BallStepList
 * scans the box of the three reaches, and CrossedByBallStep walks each kept offset from one voxel
 * boundary to the next in integer arithmetic.
 */
#include "distance/detail/ball_steps.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace tort::sweeps {

// For dy = 1, dx = 2, x crosses at 1/4, y at 1/2 and x again at 3/4, so the result is (0,0,1),
// (0,1,1) in dz, dy, dx order.
std::vector<VoxelOffset> CrossedByBallStep(const VoxelOffset& d) {
    const std::int64_t a[3] = {std::abs(d.dz), std::abs(d.dy), std::abs(d.dx)};
    const std::int32_t sign[3] = {d.dz < 0 ? -1 : 1, d.dy < 0 ? -1 : 1, d.dx < 0 ? -1 : 1};
    std::int64_t crossings[3] = {0, 0, 0};  // half-integers passed along each axis
    std::int32_t at[3] = {0, 0, 0};
    std::vector<VoxelOffset> crossed;
    // Axis i's next time is (2 crossings[i] + 1) / (2 a[i]).
    const auto earlier = [&](int i, int j) {
        return (2 * crossings[i] + 1) * a[j] < (2 * crossings[j] + 1) * a[i];
    };
    const auto same = [&](int i, int j) {
        return (2 * crossings[i] + 1) * a[j] == (2 * crossings[j] + 1) * a[i];
    };
    for (;;) {
        int next = -1;
        for (int i = 0; i < 3; ++i)
            if (crossings[i] < a[i] && (next < 0 || earlier(i, next))) next = i;
        if (next < 0) break;
        bool moves[3] = {false, false, false};
        // All ties are found before a counter moves, since same() reads the counters of next.
        for (int i = 0; i < 3; ++i)
            moves[i] = crossings[i] < a[i] && same(i, next);
        for (int i = 0; i < 3; ++i)
            if (moves[i]) {
                at[i] += sign[i];
                ++crossings[i];
            }
        const VoxelOffset v{at[0], at[1], at[2]};
        if (!(v == d)) crossed.push_back(v);
    }
    return crossed;
}

std::vector<Step> BallStepList(const Steps& steps) {
    const std::int32_t rx = steps.ReachX(), ry = steps.ReachY(), rz = steps.ReachZ();
    std::vector<Step> list;
    for (std::int32_t dx = -rx; dx <= rx; ++dx)
        for (std::int32_t dy = -ry; dy <= ry; ++dy)
            for (std::int32_t dz = -rz; dz <= rz; ++dz) {
                const VoxelOffset o{dz, dy, dx};
                // An offset such as (0,2,2) is left out because two steps of (0,1,1) cover it.
                if ((dz == 0 && dy == 0 && dx == 0) ||
                    std::gcd(std::gcd(std::abs(dz), std::abs(dy)), std::abs(dx)) != 1)
                    continue;
                if (!WithinBall(steps, o)) continue;
                list.push_back({o, StepLength(steps, o), CrossedByBallStep(o)});
            }
    return list;
}

}  // namespace tort::sweeps
