#include "distance/weight_sets.hpp"

#include <array>
#include <cmath>
#include <string_view>

namespace tort {

namespace {

struct NamedWeights {
    std::string_view name;
    ChamferWeights<std::int32_t> weights;
};

constexpr std::array<NamedWeights, 9> kIntegerSets{{
    {"294150", {29, 41, 50}},
    {"123", {1, 2, 3}},
    {"111", {1, 1, 1}},
    {"122", {1, 2, 2}},
    {"345", {3, 4, 5}},
    {"357", {3, 5, 7}},
    {"5711", {5, 7, 11}},
    {"579", {5, 7, 9}},
    {"7911", {7, 9, 11}},
}};

}  // namespace

ChamferWeights<double> EuclideanWeights() {
    return {1.0, std::sqrt(2.0), std::sqrt(3.0)};
}

std::optional<ChamferWeights<std::int32_t>> IntegerWeights(const std::string& choice) {
    for (const NamedWeights& set : kIntegerSets) {
        if (set.name == choice) return set.weights;
    }
    return std::nullopt;
}

bool IsRealChoice(const std::string& choice) {
    return choice == "Euclidean" || choice == "EuclideanApprox";
}

}  // namespace tort
