// PNG files: 2D grey images of 8 or 16 bits (values kept), and the RGB pictures the
// renderer makes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/raster.hpp"

namespace tort::formats {

// A grey PNG (1, 2, 4, 8 or 16 bits; the sample values, not rescaled) as a 2D raster of
// u8 (up to 8 bits) or u16 samples. Colour, palette and alpha images are refused.
Raster ReadPngGrey(const std::string& fn);

// A 2D raster of u8 or u16 samples as an 8- or 16-bit grey PNG.
void WritePngGrey(const Raster& r, const std::string& fn);

// An 8-bit RGB picture, row after row, three bytes per pixel.
struct RgbImage {
    std::int32_t W = 0, H = 0;
    std::vector<std::uint8_t> rgb;

    RgbImage() = default;
    RgbImage(std::int32_t w, std::int32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b);
    std::uint8_t* At(std::int32_t x, std::int32_t y) {
        return &rgb[(static_cast<std::size_t>(y) * W + x) * 3];
    }
    const std::uint8_t* At(std::int32_t x, std::int32_t y) const {
        return &rgb[(static_cast<std::size_t>(y) * W + x) * 3];
    }
};

void WritePngRgb(const RgbImage& img, const std::string& fn);
RgbImage ReadPngRgb(const std::string& fn);

}  // namespace tort::formats
