// "EuclideanApprox": a "294150" integer map read in face-step units.
#pragma once

#include <cstdint>

#include "image/volume_view.hpp"

namespace tort {

// Writes into map (of approx's size) every value of approx divided by 29.0; 0 and
// integer infinity both give 0.0.
void ConvertApproxMap(VolumeView<const std::int32_t> approx, VolumeView<double> map);

}  // namespace tort
