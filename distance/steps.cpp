/*
 * Checks step settings and lists the steps they allow. The rules live in StepsRefused alone, and
 * Valid only asks whether it objects. StepList does not check again: it walks the cube of offsets
 * within reach, keeps those IsStep accepts and attaches length and crossed voxels.
 */
#include "distance/steps.hpp"

#include <cmath>
#include <sstream>
#include <string>

#include "distance/detail/step_geometry.hpp"

namespace tort {

namespace {

bool GoodSize(double size) {
    // Infinity would pass the second test alone, hence isfinite.
    return std::isfinite(size) && size > 0.0;
}

std::string Named(const char* what, double value) {
    std::ostringstream text;
    // The classic locale keeps the decimal point a dot whatever the global locale is.
    text.imbue(std::locale::classic());
    text << what << ' ' << value;
    return text.str();
}

}  // namespace

bool Steps::Valid() const {
    return !StepsRefused(*this).has_value();
}

MaybeRefusal StepsRefused(const Steps& steps) {
    const auto refused = [](std::string what) {
        return Refusal{Refusal::Kind::InvalidSteps, std::move(what)};
    };
    if (steps.neighbourhood != 3 && steps.neighbourhood != 5 && steps.neighbourhood != 7)
        return refused("neighbourhood " + std::to_string(steps.neighbourhood));
    if (!GoodSize(steps.sizeX)) return refused(Named("sizeX", steps.sizeX));
    if (!GoodSize(steps.sizeY)) return refused(Named("sizeY", steps.sizeY));
    if (!GoodSize(steps.sizeZ)) return refused(Named("sizeZ", steps.sizeZ));
    return std::nullopt;
}

double StepLength(const Steps& steps, const VoxelOffset& offset) {
    const double z = steps.sizeZ * offset.dz;
    const double y = steps.sizeY * offset.dy;
    const double x = steps.sizeX * offset.dx;
    // With sizeZ 2 and the other sizes 1, the offset dz 1, dy 2, dx 1 gives sqrt(4 + 4 + 1) = 3.
    return std::sqrt(z * z + y * y + x * x);
}

std::vector<Step> StepList(const Steps& steps) {
    const std::int32_t r = steps.Reach();
    std::vector<Step> list;
    for (std::int32_t dx = -r; dx <= r; ++dx)
        for (std::int32_t dy = -r; dy <= r; ++dy)
            for (std::int32_t dz = -r; dz <= r; ++dz) {
                const VoxelOffset o{dz, dy, dx};
                if (!sweeps::IsStep(o, r)) continue;
                Step step{o, StepLength(steps, o), {}};
                const sweeps::CrossedVoxels crossed = sweeps::Crossed(o);
                // Only the first count entries of crossed.voxel belong to this step.
                step.crossed.assign(crossed.voxel.begin(), crossed.voxel.begin() + crossed.count);
                list.push_back(std::move(step));
            }
    return list;
}

}  // namespace tort
