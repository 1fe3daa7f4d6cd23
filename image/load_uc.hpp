// Loading any allowed .fda raster (image or volume, 8-bit, integer or real) as an
// 8-bit volume; a 2D image becomes a volume of depth 1 and sets is2D. Nothing is
// printed: a refused file comes back as a Refusal naming it, and std::bad_alloc passes
// through when memory cannot hold a raster the file really holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/refusal.hpp"
#include "image/containers.hpp"
#include "image/own_levels.hpp"

namespace tort {

// A raster as a volume, and whether the file held a 2D image; for an image read by its
// own levels (image/own_levels.hpp), what its 8-bit voxels stand for.
template <class T>
struct LoadedVolume {
    Volume<T> volume;
    bool is2D = false;
    std::optional<OwnLevels> ownLevels;
    bool minIsWhite = false;  // the file says a viewer shows its lowest value white
};

// Empty for the eight codes the loaders accept, 200..203 and 300..303; UnknownDataType
// for any other.
MaybeRefusal TestDataType(std::int32_t code);

// Loads the raster in its stored type T. Refused: UnknownDataType for a code no loader
// knows, FileTypeNotAllowed (the path) when the elements are not of type T,
// FileUnreadable (the path) when the file does not hold what its header announces.
template <class T>
Checked<LoadedVolume<T>> LoadFdaAsVolume(const std::string& fnIN);

// Whether LoadFdaAs8Bit converts the elements of a file of this code (the integer and
// real codes), so that a caller can say so before it loads.
constexpr bool ConvertsToUC(std::int32_t code) {
    return (code >= 201 && code <= 203) || (code >= 301 && code <= 303);
}

// Loads the raster as 8 bits. Integers keep their low 8 bits (value modulo 256).
// Reals are truncated toward zero and then reduced modulo 256 the same way
// (254.9 -> 254, 256.5 -> 0, -1.5 -> 255); a value that is not a number or is
// infinite gives 0. Refused: FileTypeNotAllowed (the path) for a missing file or a
// code other than the eight, FileUnreadable (the path) for a file cut short.
Checked<LoadedVolume<unsigned char>> LoadFdaAs8Bit(const std::string& fnIN);

// The 8-bit value of one stored element, by the rules above.
unsigned char ToUnsignedChar(std::int32_t v);
unsigned char ToUnsignedChar(double v);

}  // namespace tort
