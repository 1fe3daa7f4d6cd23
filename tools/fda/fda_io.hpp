// .fda files for the tool: the core's header check with a precise message, and the
// core's readers and writers for the tool's rasters.
#pragma once

#include <cstdint>
#include <string>

#include "image/fda_header.hpp"
#include "tools/fda/raster.hpp"

namespace tort::fdatool {

// The checked header of the file; throws ToolError naming the fault.
FdaHeader ReadFdaHeaderOrThrow(const std::string& fn);

// The raster of an .fda file of codes 200..203 or 300..303. A colour file is refused.
Raster ReadFda(const std::string& fn);

// Any image the program reads, recognised by its content: an .fda raster (ReadFda), a
// TIFF file, a folder or pattern of slices, a PNG or an .npy array, its samples as they
// are stored. Throws ToolError naming the file and the fault.
Raster ReadImage(const std::string& fn);

// The three planes of a code-210 file, as a volume of depth 3 (red, green, blue).
Volume<std::uint8_t> ReadFdaColour(const std::string& fn);

// Writes an image code for a 2D raster, a volume code otherwise. The raster must hold
// an .fda element type. The caller has already dealt with an existing file; one that
// appears meanwhile is not replaced.
void WriteFda(const Raster& r, const std::string& fn);

}  // namespace tort::fdatool
