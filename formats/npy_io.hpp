// NumPy .npy arrays in C order: (H, W) for an image, (Z, H, W) for a volume.
#pragma once

#include <string>

#include "formats/box_planes.hpp"
#include "formats/image_shape.hpp"
#include "formats/raster.hpp"

namespace tort::formats {

// Reads little-endian (or byte-sized) arrays of dtype b1 (as u8 0/1), u1, i1, u2, i2,
// u4, i4, u8, i8, f4 and f8. Fortran order, big-endian data, objects and other shapes
// are refused.
Raster ReadNpy(const std::string& fn);

// Writes format version 1.0 with dtype |u1, <i4, <f4 or <f8 (or <u2 for u16 samples).
void WriteNpy(const Raster& r, const std::string& fn);

// The shape of an array from its header, checked as ReadNpy checks it, and the file's
// length against the elements it announces; no element is read.
ImageShape ProbeNpy(const std::string& fn);

// The rows of a box of an array, a plane at a time: one read of each plane's rows at
// their offset. Returns the array's shape; throws FormatError as ReadNpy does, and for a
// box outside the array.
ImageShape ReadNpyBox(const std::string& fn, const RowBox& box, const PlaneRows& each);

}  // namespace tort::formats
