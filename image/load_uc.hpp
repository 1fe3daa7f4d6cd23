// Loading any allowed .fda raster (image or volume, 8-bit, integer or real) as an
// 8-bit volume; a 2D image becomes a volume of depth 1 and sets img2D.
#pragma once

#include <cstdint>
#include <string>

#include "image/containers.hpp"

namespace tort {

// True for the eight codes the loaders accept: 200..203 and 300..303.
bool TestDataType(const std::int32_t& code, const int& sleepTime);

// Loads the raster in its stored type T; false without a message when the file's
// element type is not T.
template <class T>
bool LoadF23DT(const std::string& fnIN, F3DTModel<T>& I, bool& img2D, const int& sleepTime);

// Loads the raster as 8 bits. Integers keep their low 8 bits (value modulo 256).
// Reals are truncated toward zero and then reduced modulo 256 the same way
// (254.9 -> 254, 256.5 -> 0, -1.5 -> 255); a value that is not a number or is
// infinite gives 0.
bool LoadF23DT_UC(const std::string& fnIN, F3DTModel<unsigned char>& I, bool& img2D,
                  const int& sleepTime);

// The 8-bit value of one stored element, by the rules above.
unsigned char ToUnsignedChar(std::int32_t v);
unsigned char ToUnsignedChar(double v);

}  // namespace tort
