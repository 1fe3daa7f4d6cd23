// The glyphs of the pictures' font (font_glyphs.cpp, made by make_font.py).
#pragma once

namespace tort::fdatool {

struct FontGlyph {
    int code;              // Unicode code point
    int advance;           // of the pen, in 1/64 pixel
    int left, top;         // of the glyph's box from the pen on the baseline (top < 0: above)
    int width, height;     // of the box, in pixels
    const char* coverage;  // width x height hex digits, 0 (none) to f (full), row by row
};

extern const int kFontAscent;   // pixels above the baseline a line takes
extern const int kFontDescent;  // and below it
extern const FontGlyph kFontGlyphs[];
extern const int kFontGlyphCount;

}  // namespace tort::fdatool
