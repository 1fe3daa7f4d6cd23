#include "distance/detail/step_weights.hpp"

#include <bit>
#include <cstdint>

namespace tort::sweeps {

StepWeights<double> WeightsOf(const Steps& steps) {
    StepWeights<double> w;
    w.reach = steps.Reach();
    // Every offset of a class in any order of |dz|, |dy|, |dx| must give the same bits
    // for the classes to merge; the first one met sets them.
    std::array<bool, kClassIds> seen{};
    std::array<std::uint64_t, kClassIds> bits{};
    const std::int32_t r = w.reach;
    for (std::int32_t dz = -r; dz <= r; ++dz)
        for (std::int32_t dy = -r; dy <= r; ++dy)
            for (std::int32_t dx = -r; dx <= r; ++dx) {
                const VoxelOffset o{dz, dy, dx};
                if (!IsStep(o, r)) continue;
                const double length = StepLength(steps, o);
                w.byClass[ClassOf(o, false)] = length;
                const int merged = ClassOf(o, true);
                const auto b = std::bit_cast<std::uint64_t>(length);
                if (seen[merged] && bits[merged] != b) w.symmetric = false;
                seen[merged] = true;
                bits[merged] = b;
            }
    // The merged classes' ids are those of their offsets with |dz| >= |dy| >= |dx|, set
    // above.
    return w;
}

}  // namespace tort::sweeps
