// The weights the sweeps add, by weight class (see stencil.hpp): the steps' lengths for
// maps of doubles, or an integer set's face, edge and vertex costs.
#pragma once

#include <array>
#include <cstdint>

#include "distance/detail/chamfer_weights.hpp"
#include "distance/detail/stencil.hpp"
#include "distance/steps.hpp"

namespace tort::sweeps {

template <class T>
struct StepWeights {
    std::int32_t reach = 1;  // 1, 2 or 3
    // Every class of the same |dz|, |dy| and |dx| in any order has one weight to the bit.
    bool symmetric = true;
    std::array<T, kClassIds> byClass{};  // by ClassOf(offset, symmetric)

    T Of(const VoxelOffset& o) const { return byClass[ClassOf(o, symmetric)]; }
    // The same-row step, along x.
    T Chain() const { return Of({0, 0, 1}); }
};

// The lengths of valid steps.
StepWeights<double> WeightsOf(const Steps& steps);

// The 3x3x3 steps at an integer set's costs (or the real ones).
template <class T>
StepWeights<T> CubicWeights(const ChamferWeights<T>& costs) {
    StepWeights<T> w;
    w.byClass[ClassOf({1, 0, 0}, true)] = costs.face;
    w.byClass[ClassOf({1, 1, 0}, true)] = costs.edge;
    w.byClass[ClassOf({1, 1, 1}, true)] = costs.vertex;
    return w;
}

}  // namespace tort::sweeps
