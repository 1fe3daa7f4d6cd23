// The chamfer weight sets: a choice string names the cost of a face, an edge and a
// vertex step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tort {

template <class T>
struct ChamferWeights {
    T face;
    T edge;
    T vertex;
};

// "Euclidean": 1, sqrt 2, sqrt 3 in double precision. No other real choice has weights
// of its own ("EuclideanApprox" goes through the integer "294150").
ChamferWeights<double> EuclideanWeights();

// Whether choice names a real weight set: "Euclidean" or "EuclideanApprox".
bool IsRealChoice(const std::string& choice);

// The nine integer sets ("294150", "123", "111", "122", "345", "357", "5711", "579",
// "7911"), or nothing for any other choice (exact, case-sensitive comparison).
std::optional<ChamferWeights<std::int32_t>> IntegerWeights(const std::string& choice);

}  // namespace tort
