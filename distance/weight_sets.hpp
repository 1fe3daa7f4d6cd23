// The chamfer weight sets: the cost of a face, an edge and a vertex step. Maps of doubles
// take the real sets, maps of 32-bit integers the integer ones, so a set that does not
// suit its map does not compile.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tort {

// Euclidean: 1, sqrt 2, sqrt 3 in double precision. EuclideanApprox: the integer set
// 29-41-50 read in face steps (divided by 29).
enum class RealWeights { Euclidean, EuclideanApprox };

// Face, edge and vertex costs in the order of their names.
enum class IntegerWeights { W294150, W123, W111, W122, W345, W357, W5711, W579, W7911 };

// The names users give them: "Euclidean", "EuclideanApprox"; "294150", "123", "111",
// "122", "345", "357", "5711", "579", "7911" (exact, case-sensitive).
std::optional<RealWeights> RealWeightsNamed(std::string_view name);
std::optional<IntegerWeights> IntegerWeightsNamed(std::string_view name);
std::string_view NameOf(RealWeights weights);
std::string_view NameOf(IntegerWeights weights);

// The weights a map of T takes.
template <class T>
struct WeightsOf;
template <>
struct WeightsOf<double> {
    using type = RealWeights;
    static constexpr RealWeights kDefault = RealWeights::Euclidean;
};
template <>
struct WeightsOf<std::int32_t> {
    using type = IntegerWeights;
    static constexpr IntegerWeights kDefault = IntegerWeights::W294150;
};

}  // namespace tort
