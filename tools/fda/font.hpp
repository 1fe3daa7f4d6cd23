// A tiny bitmap font (3 x 5 cells) for the titles, labels and numbers of the pictures:
// digits, capital letters (small letters are drawn as capitals, so "1e+05" reads
// "1E+05") and . - + _ : / = , ( ) [ ] % #; other characters are drawn blank.
#pragma once

#include <string_view>

#include "tools/fda/lut.hpp"
#include "tools/fda/png_io.hpp"

namespace tort::fdatool {

constexpr int kGlyphW = 3;
constexpr int kGlyphH = 5;

// Width in pixels of a text drawn with cells enlarged `scale` times (one empty column
// between characters).
int TextWidth(std::string_view text, int scale);

// Draws text with its top-left corner at (x, y); pixels outside the image are skipped.
void DrawText(RgbImage& img, int x, int y, std::string_view text, int scale, Rgb colour);

}  // namespace tort::fdatool
