// Small drawing steps shared by the rendered map and the histogram picture.
#pragma once

#include <string>

#include "tools/fda/lut.hpp"
#include "tools/fda/png_io.hpp"

namespace tort::fdatool {

// White paper, as a figure is printed.
constexpr Rgb kBackgroundColour = {255, 255, 255};
constexpr Rgb kTextColour = {0, 0, 0};

// Fills the w x h rectangle whose top-left corner is (x0, y0); the part outside the
// image is skipped.
void FillRect(RgbImage& img, int x0, int y0, int w, int h, Rgb colour);

// A value as the pictures label it: four significant digits, short enough to sit beside
// a colour bar or under an axis.
std::string TickText(double v);

}  // namespace tort::fdatool
