/*
 * Ties each integer weight set to its user-facing name and its three step costs in one table, and
 * answers lookups in both directions. A name is found by scanning the table, a set by using its
 * enum value as an index. The two real sets need no table and are compared directly.
 */
#include "distance/weight_sets.hpp"

#include <array>

#include "distance/detail/chamfer_weights.hpp"

namespace tort {

namespace {

struct NamedSet {
    IntegerWeights set;
    std::string_view name;
    ChamferWeights<std::int32_t> costs;
};

// Rows must stay in the order of the IntegerWeights enumerators, because Entry indexes by enum
// value: W345 has value 4, so row 4 must hold {3, 4, 5}.
constexpr std::array<NamedSet, 9> kIntegerSets{{
    {IntegerWeights::W294150, "294150", {29, 41, 50}},
    {IntegerWeights::W123, "123", {1, 2, 3}},
    {IntegerWeights::W111, "111", {1, 1, 1}},
    {IntegerWeights::W122, "122", {1, 2, 2}},
    {IntegerWeights::W345, "345", {3, 4, 5}},
    {IntegerWeights::W357, "357", {3, 5, 7}},
    {IntegerWeights::W5711, "5711", {5, 7, 11}},
    {IntegerWeights::W579, "579", {5, 7, 9}},
    {IntegerWeights::W7911, "7911", {7, 9, 11}},
}};

const NamedSet& Entry(IntegerWeights weights) {
    return kIntegerSets[static_cast<std::size_t>(weights)];
}

}  // namespace

std::optional<RealWeights> RealWeightsNamed(std::string_view name) {
    if (name == "Euclidean") return RealWeights::Euclidean;
    if (name == "EuclideanApprox") return RealWeights::EuclideanApprox;
    return std::nullopt;
}

std::optional<IntegerWeights> IntegerWeightsNamed(std::string_view name) {
    for (const NamedSet& s : kIntegerSets)
        if (s.name == name) return s.set;
    return std::nullopt;
}

std::string_view NameOf(RealWeights weights) {
    return weights == RealWeights::Euclidean ? "Euclidean" : "EuclideanApprox";
}

std::string_view NameOf(IntegerWeights weights) {
    return Entry(weights).name;
}

ChamferWeights<std::int32_t> CostsOf(IntegerWeights weights) {
    return Entry(weights).costs;
}

}  // namespace tort
