/*
 * Checks a choice of steps, measures how far they reach and lists them. StepsRefused is the gate:
 * the other functions divide by or multiply the sizes without checking them again. Ball membership
 * and ball reach both go through WithinBallSquared, so the reach along an axis agrees with the
 * offsets accepted on it. StepList hands balls to BallStepList and enumerates a cube's offsets
 * itself.
 */
#include "distance/steps.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "distance/detail/ball_steps.hpp"
#include "distance/detail/step_geometry.hpp"

namespace tort {

namespace {

bool GoodSize(double size) {
    return std::isfinite(size) && size > 0.0;
}

// The classic locale keeps the number's text the same whatever global locale the program runs
// under.
std::string Named(const char* what, double value) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << what << ' ' << value;
    return text.str();
}

}  // namespace

bool Steps::Valid() const {
    return !StepsRefused(*this).has_value();
}

// Reports the first fault only, in the order neighbourhood, ball, sizes. The neighbourhood is
// checked even when a ball takes its place.
MaybeRefusal StepsRefused(const Steps& steps) {
    const auto refused = [](std::string what) {
        return Refusal{Refusal::Kind::InvalidSteps, std::move(what)};
    };
    if (steps.neighbourhood != 3 && steps.neighbourhood != 5 && steps.neighbourhood != 7)
        return refused("neighbourhood " + std::to_string(steps.neighbourhood));
    // 0 means no ball and passes; 1 is refused.
    if (steps.ball != 0 && (steps.ball < 2 || steps.ball > kLargestBall))
        return refused("ball " + std::to_string(steps.ball));
    if (!GoodSize(steps.sizeX)) return refused(Named("sizeX", steps.sizeX));
    if (!GoodSize(steps.sizeY)) return refused(Named("sizeY", steps.sizeY));
    if (!GoodSize(steps.sizeZ)) return refused(Named("sizeZ", steps.sizeZ));
    return std::nullopt;
}

namespace {

// Squared lengths in units of the smallest size, cubed, against the ball's R^6 times the
// squared volume of a voxel in those units.
bool WithinBallSquared(const Steps& steps, double squared) {
    // Only the ratios of the sizes count, so scaling all three alike leaves the ball's steps
    // unchanged.
    const double smallest = std::min({steps.sizeX, steps.sizeY, steps.sizeZ});
    const double volume =
        (steps.sizeX / smallest) * (steps.sizeY / smallest) * (steps.sizeZ / smallest);
    const double r2 = static_cast<double>(steps.ball) * steps.ball;
    return squared * squared * squared <= r2 * r2 * r2 * (volume * volume);
}

// A ball's reach along an axis of the given size: the whole voxels within its radius.
std::int32_t BallReach(const Steps& steps, double size) {
    const double smallest = std::min({steps.sizeX, steps.sizeY, steps.sizeZ});
    const double unit = size / smallest;
    std::int32_t r = 0;
    while (WithinBallSquared(steps, (unit * (r + 1)) * (unit * (r + 1))))
        ++r;
    return r;
}

}  // namespace

bool WithinBall(const Steps& steps, const VoxelOffset& o) {
    const double smallest = std::min({steps.sizeX, steps.sizeY, steps.sizeZ});
    const double z = steps.sizeZ / smallest * o.dz;
    const double y = steps.sizeY / smallest * o.dy;
    const double x = steps.sizeX / smallest * o.dx;
    return WithinBallSquared(steps, z * z + y * y + x * x);
}

// The largest of the axes, enough to bound a step in any direction; ReachX, ReachY and ReachZ give
// the tighter limits.
std::int32_t Steps::Reach() const {
    if (!IsBall()) return (neighbourhood - 1) / 2;
    return std::max({ReachX(), ReachY(), ReachZ()});
}

std::int32_t Steps::ReachX() const {
    return IsBall() ? BallReach(*this, sizeX) : (neighbourhood - 1) / 2;
}

std::int32_t Steps::ReachY() const {
    return IsBall() ? BallReach(*this, sizeY) : (neighbourhood - 1) / 2;
}

std::int32_t Steps::ReachZ() const {
    return IsBall() ? BallReach(*this, sizeZ) : (neighbourhood - 1) / 2;
}

// Uses the sizes as given, not divided by the smallest as WithinBall does, so the length is in the
// sizes' own unit. Keep the order of the sum: rounding can depend on it.
double StepLength(const Steps& steps, const VoxelOffset& offset) {
    const double z = steps.sizeZ * offset.dz;
    const double y = steps.sizeY * offset.dy;
    const double x = steps.sizeX * offset.dx;
    return std::sqrt(z * z + y * y + x * x);
}

std::vector<Step> StepList(const Steps& steps) {
    if (steps.IsBall()) return sweeps::BallStepList(steps);
    const std::int32_t r = steps.Reach();
    std::vector<Step> list;
    for (std::int32_t dx = -r; dx <= r; ++dx)
        for (std::int32_t dy = -r; dy <= r; ++dy)
            for (std::int32_t dz = -r; dz <= r; ++dz) {
                const VoxelOffset o{dz, dy, dx};
                // Drops offsets that shorter steps already make up, such as (0, 0, 2), along with
                // the zero offset.
                if (!sweeps::IsStep(o, r)) continue;
                Step step{o, StepLength(steps, o), {}};
                const sweeps::CrossedVoxels crossed = sweeps::Crossed(o);
                // Only the first count entries of the crossed voxels are taken.
                step.crossed.assign(crossed.voxel.begin(), crossed.voxel.begin() + crossed.count);
                list.push_back(std::move(step));
            }
    return list;
}

}  // namespace tort
