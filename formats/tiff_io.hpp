// TIFF stacks: one page per slice, grey samples of 1, 8, 16, 32 or 64 bits, unsigned,
// signed or real. Sample values are read and written unchanged.
#pragma once

#include <string>
#include <vector>

#include "formats/raster.hpp"

namespace tort::formats {

// All pages of a TIFF file, in file order, as slices z = 0, 1, ...; a single page gives
// a 2D image. Every page must have the first page's size and sample type.
Raster ReadTiffStack(const std::string& fn);

// Single-page TIFF files, one slice each, in the given order.
Raster ReadTiffSlices(const std::vector<std::string>& files);

// One page per slice (a 2D image is one page). The raster holds u8, i32, f32 or f64
// samples, or u16. Replaces an existing file.
void WriteTiffStack(const Raster& r, const std::string& fn);

}  // namespace tort::formats
