// The costs of a face, an edge and a vertex step of each weight set, as the sweeps use them.
#pragma once

#include <cstdint>

#include "distance/weight_sets.hpp"

namespace tort {

template <class T>
struct ChamferWeights {
    T face;
    T edge;
    T vertex;
};

ChamferWeights<std::int32_t> CostsOf(IntegerWeights weights);

}  // namespace tort
