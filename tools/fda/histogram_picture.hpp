// A histogram drawn as a picture: bars in the colours a render gives their values, and
// axes with ticks and values.
#pragma once

#include <string>

#include "tools/fda/histogram.hpp"
#include "tools/fda/lut.hpp"
#include "tools/fda/png_io.hpp"

namespace tort::fdatool {

// Bin k is coloured as the value at its middle would be rendered over [min, max].
RgbImage DrawHistogram(const Histogram& h, const std::string& title, Lut lut = Lut::Viridis);

}  // namespace tort::fdatool
