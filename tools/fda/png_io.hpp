// The formats library's PNG files, seen from the tool: the renderer's RGB pictures.
#pragma once

#include "formats/png_io.hpp"
#include "tools/fda/raster.hpp"

namespace tort::fdatool {

using formats::ReadPngGrey;
using formats::ReadPngRgb;
using formats::RgbImage;
using formats::WritePngGrey;
using formats::WritePngRgb;

}  // namespace tort::fdatool
