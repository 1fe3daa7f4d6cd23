// The console line of every refusal the library can return, in the program's words: the
// one place where a refusal becomes text, for every front door.
#pragma once

#include <string>
#include <vector>

#include "common/refusal.hpp"

namespace tort {

std::string RefusalLine(const Refusal& refusal);

// The order in which a front door writes coordinates: the points file's x;y;z, or the
// array indices (z, y, x) of the Python package.
enum class CoordinateOrder { XYZ, ZYX };

// Every line of a refusal: one for most, one per point for GivenPointsOutside.
std::vector<std::string> RefusalLines(const Refusal& refusal,
                                      CoordinateOrder order = CoordinateOrder::XYZ);

}  // namespace tort
