// PNG files: 2D grey images of 8 or 16 bits (values kept), and the RGB pictures the
// renderer makes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/box_planes.hpp"
#include "formats/image_shape.hpp"
#include "formats/raster.hpp"

namespace tort::formats {

// A grey PNG (1, 2, 4, 8 or 16 bits; the sample values, not rescaled) as a 2D raster of
// u8 (up to 8 bits) or u16 samples. Colour, palette and alpha images are refused.
Raster ReadPngGrey(const std::string& fn);

// The shape of a grey PNG from its header, checked as ReadPngGrey checks it.
ImageShape ProbePngGrey(const std::string& fn);

// Rows [y0, y1) of a grey PNG into rows, a raster of W x (y1 - y0) x 1 of the samples
// ReadPngGrey gives: the rows are decoded in order up to y1 - 1 and no further (an
// interlaced image, whose passes each cross every row, is decoded whole). Returns the
// PNG's shape; throws FormatError as ReadPngGrey does, for rows outside the image, and
// when rows is not of the PNG's width and sample type (as a slice unlike the first).
ImageShape ReadPngGreyRows(const std::string& fn, std::int64_t y0, std::int64_t y1, Raster& rows);

// The box's rows of a grey PNG, a 2D image: plane 0 is its one plane.
ImageShape ReadPngGreyBox(const std::string& fn, const RowBox& box, const PlaneRows& each);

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
