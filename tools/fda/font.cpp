#include "tools/fda/font.hpp"

#include <array>
#include <cstdint>

namespace tort::fdatool {

namespace {

struct GlyphRows {
    char c;
    std::array<std::uint8_t, kGlyphH> rows;
};

// Five rows of three bits each, the top row first, the left column in bit 2.
constexpr GlyphRows kGlyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 7, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 2, 2}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'.', {0, 0, 0, 0, 2}}, {'-', {0, 0, 7, 0, 0}},
    {'+', {0, 2, 7, 2, 0}}, {'e', {0, 7, 7, 4, 7}},
};

std::array<std::uint8_t, kGlyphH> Glyph(char c) {
    for (const auto& g : kGlyphs)
        if (g.c == c) return g.rows;
    return {};
}

}  // namespace

int TextWidth(std::string_view text, int scale) {
    if (text.empty()) return 0;
    return static_cast<int>(text.size()) * (kGlyphW + 1) * scale - scale;
}

void DrawText(RgbImage& img, int x, int y, std::string_view text, int scale, Rgb colour) {
    for (std::size_t n = 0; n < text.size(); ++n) {
        const auto rows = Glyph(text[n]);
        const int x0 = x + static_cast<int>(n) * (kGlyphW + 1) * scale;
        for (int r = 0; r < kGlyphH; ++r)
            for (int c = 0; c < kGlyphW; ++c) {
                if (!((rows[r] >> (kGlyphW - 1 - c)) & 1)) continue;
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx) {
                        const int px = x0 + c * scale + dx, py = y + r * scale + dy;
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
