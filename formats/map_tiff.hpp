// A map the program wrote (an .fda file) as a TIFF file that viewers show to scale: one
// page per plane, uncompressed, with the voxel size and its unit in the tags ImageJ and
// Fiji read (X and Y resolution, and "spacing" and "unit" in an ImageJ description), which
// tifffile and napari read too.
//
// Written here rather than through libtiff so that the bytes are the same on every
// system and for every door (a run split over processes writes its .fda by slabs; this
// copies the finished file's elements as they lie): the pages' elements are the .fda
// payload itself, little-endian, one strip per page, the pages one after another.
#pragma once

#include <cstdio>
#include <string>

namespace tort::formats {

struct TiffScale {
    double sizeX = 1.0, sizeY = 1.0, sizeZ = 1.0;  // a voxel's size along x, y and z
    std::string unit;                              // "nm", "um", "mm", "cm", "m", or none
};

// Writes the .fda image or volume at fdaPath (u8, i32, f32 or f64) as TIFF into out,
// streaming its elements; BigTIFF beyond what classic TIFF addresses. False when the .fda
// file cannot be read or out written.
bool WriteFdaAsTiff(const std::string& fdaPath, std::FILE* out, const TiffScale& scale);

// ImageJ's name of a unit ("micron" for um), as its description writes it.
std::string ImageJUnit(const std::string& unit);

}  // namespace tort::formats
