// .fda files for the tool: the header checked with a precise message before the core's
// readers load the payload, and writing through the core's writers.
#pragma once

#include <cstdint>
#include <string>

#include "tools/fda/raster.hpp"

namespace tort::fdatool {

struct FdaHeader {
    std::int32_t code = 0;
    bool volume = false;
    bool colour = false;  // code 210: three 8-bit planes
    std::int64_t W = 0, H = 0, Z = 1;
    std::int64_t payloadBytes = 0;   // what the header announces
    std::int64_t trailingBytes = 0;  // bytes after the payload
};

// Reads and checks the header: a known code, no negative dimension, a payload as long
// as announced. Throws ToolError naming the fault.
FdaHeader ReadFdaHeader(const std::string& fn);

// "u8", "i32", "f32", "f64" or "rgb".
std::string CodeElementName(std::int32_t code);

// The raster of an .fda file of codes 200..203 or 300..303. A colour file is refused.
Raster ReadFda(const std::string& fn);

// The three planes of a code-210 file, as a volume of depth 3 (red, green, blue).
F3DTModel<std::uint8_t> ReadFdaColour(const std::string& fn);

// Writes an image code for a 2D raster, a volume code otherwise. The raster must hold
// an .fda element type. The caller has already dealt with an existing file.
void WriteFda(const Raster& r, const std::string& fn);

}  // namespace tort::fdatool
