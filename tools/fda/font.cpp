/*
 * Measures and draws single lines of UTF-8 text from the glyph table. TextWidth and DrawText
 * decode with the same CodePoints and move the pen by the same Advance, so layout and drawing
 * agree. The pen counts 1/64 pixel and is rounded only where a glyph is placed, so rounding errors
 * do not add up along the line.
 */
#include "tools/fda/font.hpp"

#include <cstdint>
#include <vector>

#include "tools/fda/font_glyphs.hpp"

namespace tort::fdatool {

namespace {

// The code points of UTF-8 text; a byte that starts no sequence stands for itself.
std::vector<int> CodePoints(std::string_view text) {
    std::vector<int> codes;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        // The mask keeps the payload bits of the lead byte. For C2 B5, extra is 1, C2 & 1F is 2,
        // and 2 << 6 | 35 gives B5, the micro sign.
        int code = extra == 0 ? b : b & (0x3F >> extra);
        std::size_t k = 1;
        // Text cut off inside a sequence ends the loop early; k then counts the bytes really used,
        // so i never passes the end.
        for (; k <= static_cast<std::size_t>(extra) && i + k < text.size(); ++k)
            code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        codes.push_back(code);
        i += k;
    }
    return codes;
}

const FontGlyph* GlyphOf(int code) {
    for (int g = 0; g < kFontGlyphCount; ++g)
        if (kFontGlyphs[g].code == code) return &kFontGlyphs[g];
    return nullptr;
}

// A character the font lacks takes the room of a digit.
int Advance(const FontGlyph* g) {
    // Looked up once, on first use. The glyph table must contain '0', since its advance is read
    // without a check.
    static const FontGlyph* const zero = GlyphOf('0');
    return g ? g->advance : zero->advance;
}

int Level(char digit) {
    return digit <= '9' ? digit - '0' : digit - 'a' + 10;
}

}  // namespace

int TextAscent() {
    return kFontAscent;
}

int TextHeight() {
    return kFontAscent + kFontDescent;
}

int TextWidth(std::string_view text) {
    int pen = 0;  // in 1/64 pixel
    for (const int code : CodePoints(text))
        pen += Advance(GlyphOf(code));
    // Rounds up, so 65 units take 2 pixels.
    return (pen + 63) / 64;
}

void DrawText(RgbImage& img, int x, int y, std::string_view text, Rgb colour) {
    const int baseline = y + kFontAscent;
    int pen = 0;
    for (const int code : CodePoints(text)) {
        const FontGlyph* g = GlyphOf(code);
        if (g != nullptr) {
            const int x0 = x + (pen + 32) / 64 + g->left, y0 = baseline + g->top;
            for (int r = 0; r < g->height; ++r)
                for (int c = 0; c < g->width; ++c) {
                    const int a = Level(g->coverage[r * g->width + c]);
                    const int px = x0 + c, py = y0 + r;
                    if (a == 0 || px < 0 || py < 0 || px >= img.W || py >= img.H) continue;
                    std::uint8_t* p = img.At(px, py);
                    // Coverage a runs from 0 to 15 and weighs the colour against the pixel; adding
                    // 7 rounds to nearest. Black on white at a = 5 gives (255 * 10 + 7) / 15 =
                    // 170.
                    for (int k = 0; k < 3; ++k)
                        p[k] =
                            static_cast<std::uint8_t>((p[k] * (15 - a) + colour[k] * a + 7) / 15);
                }
        }
        pen += Advance(g);
    }
}

}  // namespace tort::fdatool
