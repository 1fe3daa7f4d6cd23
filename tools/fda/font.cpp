/*
 * Draws text by looking up each character's 3 x 5 bit pattern and painting every set bit as a
 * square of scale x scale pixels. TextWidth and DrawText use the same advance of kGlyphW + 1 cells
 * per character, so callers can centre or right-align a text by measuring it first; a change to
 * the spacing must be made in both.
 */
#include "tools/fda/font.hpp"

#include <array>
#include <cstdint>

namespace tort::fdatool {

namespace {

// One table entry; Glyph searches the table by c, so the order of the entries does not matter.
struct GlyphRows {
    char c;
    std::array<std::uint8_t, kGlyphH> rows;
};

// Five rows of three bits each, the top row first, the left column in bit 2.
constexpr GlyphRows kGlyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 7, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 2, 2}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'.', {0, 0, 0, 0, 2}}, {'-', {0, 0, 7, 0, 0}},
    {'+', {0, 2, 7, 2, 0}}, {'A', {2, 5, 7, 5, 5}}, {'B', {6, 5, 6, 5, 6}}, {'C', {3, 4, 4, 4, 3}},
    {'D', {6, 5, 5, 5, 6}}, {'E', {7, 4, 6, 4, 7}}, {'F', {7, 4, 6, 4, 4}}, {'G', {3, 4, 5, 5, 3}},
    {'H', {5, 5, 7, 5, 5}}, {'I', {7, 2, 2, 2, 7}}, {'J', {1, 1, 1, 5, 2}}, {'K', {5, 5, 6, 5, 5}},
    {'L', {4, 4, 4, 4, 7}}, {'M', {5, 7, 7, 5, 5}}, {'N', {6, 5, 5, 5, 5}}, {'O', {2, 5, 5, 5, 2}},
    {'P', {6, 5, 6, 4, 4}}, {'Q', {2, 5, 5, 7, 3}}, {'R', {6, 5, 6, 5, 5}}, {'S', {3, 4, 2, 1, 6}},
    {'T', {7, 2, 2, 2, 2}}, {'U', {5, 5, 5, 5, 7}}, {'V', {5, 5, 5, 5, 2}}, {'W', {5, 5, 7, 7, 5}},
    {'X', {5, 5, 2, 5, 5}}, {'Y', {5, 5, 2, 2, 2}}, {'Z', {7, 1, 2, 4, 7}}, {'_', {0, 0, 0, 0, 7}},
    {':', {0, 2, 0, 2, 0}}, {'/', {1, 1, 2, 4, 4}}, {'=', {0, 7, 0, 7, 0}}, {',', {0, 0, 0, 2, 4}},
    {'(', {1, 2, 2, 2, 1}}, {')', {4, 2, 2, 2, 4}}, {'[', {3, 2, 2, 2, 3}}, {']', {6, 2, 2, 2, 6}},
    {'%', {5, 1, 2, 4, 5}}, {'#', {5, 7, 5, 7, 5}},
};

// A character without an entry gives five zero rows: nothing is painted, but DrawText still
// advances by a full cell, which is how a space works.
std::array<std::uint8_t, kGlyphH> Glyph(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const auto& g : kGlyphs)
        if (g.c == c) return g.rows;
    return {};
}

}  // namespace

int TextWidth(std::string_view text, int scale) {
    // Without this an empty text would get the width -scale, as the gap after the last character
    // is subtracted below. Two characters at scale 2 take 2 * 4 * 2 - 2 = 14 pixels.
    if (text.empty()) return 0;
    return static_cast<int>(text.size()) * (kGlyphW + 1) * scale - scale;
}

void DrawText(RgbImage& img, int x, int y, std::string_view text, int scale, Rgb colour) {
    for (std::size_t n = 0; n < text.size(); ++n) {
        const auto rows = Glyph(text[n]);
        const int x0 = x + static_cast<int>(n) * (kGlyphW + 1) * scale;
        for (int r = 0; r < kGlyphH; ++r)
            for (int c = 0; c < kGlyphW; ++c) {
                // Column 0 reads bit 2 and column 2 reads bit 0. The second row of '1' is 6,
                // binary 110, so its left and middle cells are painted.
                if (!((rows[r] >> (kGlyphW - 1 - c)) & 1)) continue;
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx) {
                        const int px = x0 + c * scale + dx, py = y + r * scale + dy;
                        // Tested per pixel, so a character that crosses the border keeps its
                        // visible part.
                        if (px < 0 || py < 0 || px >= img.W || py >= img.H) continue;
                        std::uint8_t* p = img.At(px, py);
                        p[0] = colour[0];
                        p[1] = colour[1];
                        p[2] = colour[2];
                    }
            }
    }
}

}  // namespace tort::fdatool
