// Raw files: the elements alone, little-endian, x fastest, then y, then z.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/fda/raster.hpp"

namespace tort::fdatool {

// "W,H" (an image) or "W,H,Z" (a volume); throws ToolError otherwise.
std::vector<std::int64_t> ParseSize(const std::string& text);

// The file must hold exactly the announced elements.
Raster ReadRaw(const std::string& fn, const std::vector<std::int64_t>& size, ElementType type);

void WriteRaw(const Raster& r, const std::string& fn);

}  // namespace tort::fdatool
