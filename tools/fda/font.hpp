// The font of the pictures' titles, labels and numbers: DejaVu Sans at one size, anti-
// aliased, read at print size (font_glyphs.cpp). Text is UTF-8; a character the font does
// not have is drawn as a blank of its width.
#pragma once

#include <string_view>

#include "tools/fda/lut.hpp"
#include "tools/fda/png_io.hpp"

namespace tort::fdatool {

// Pixels a line of text takes: above its baseline, and in all.
int TextAscent();
int TextHeight();

// Width in pixels of a line of text.
int TextWidth(std::string_view text);

// Draws text with the top-left corner of its line at (x, y), blended over what is there;
// pixels outside the image are skipped.
void DrawText(RgbImage& img, int x, int y, std::string_view text, Rgb colour);

}  // namespace tort::fdatool
