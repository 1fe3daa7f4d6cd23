// The tool's rasters are the formats library's: its names, seen from the tool.
#pragma once

#include "formats/raster.hpp"

namespace tort::fdatool {

using formats::DefaultElementType;
using formats::ElementName;
using formats::ElementType;
using formats::IsElementType;
using formats::MakeRaster;
using formats::ParseElementType;
using formats::Raster;
using formats::SampleName;
using formats::Voxels;

}  // namespace tort::fdatool
