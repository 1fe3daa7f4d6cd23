// "EuclideanApprox": a "294150" integer map read in face-step units.
#pragma once

#include <cstdint>

#include "image/containers.hpp"

namespace tort {

// Writes into Dist (already of Approx's size) every value of Approx divided by 29.0;
// 0 and integer infinity both give 0.0.
void ConvertApproxMap(const Volume<std::int32_t>& Approx, Volume<double>& Dist);

}  // namespace tort
