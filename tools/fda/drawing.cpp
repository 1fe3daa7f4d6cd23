/*
 * Clips and fills rectangles straight in the pixel buffer and turns numbers into short labels.
 */
#include "tools/fda/drawing.hpp"

#include <algorithm>
#include <cstdio>

namespace tort::fdatool {

void FillRect(RgbImage& img, int x0, int y0, int w, int h, Rgb colour) {
    // The far edges come from the unclipped corner: x0 = -2 with w = 5 fills columns 0 to 2, not 0
    // to 4.
    const int x1 = std::min(x0 + w, img.W), y1 = std::min(y0 + h, img.H);
    for (int y = std::max(y0, 0); y < y1; ++y)
        for (int x = std::max(x0, 0); x < x1; ++x) {
            std::uint8_t* p = img.At(x, y);
            p[0] = colour[0];
            p[1] = colour[1];
            p[2] = colour[2];
        }
}

std::string TickText(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", v);
    return text;
}

}  // namespace tort::fdatool
