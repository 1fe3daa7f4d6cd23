// The size of a voxel where an HDF5 file's metadata says so, with its unit: Data
// Exchange's objective resolution (the pixel at the sample), NeXus's detector pixel
// sizes of the dataset's entry. A pixel size the reading cannot trust (no unit, a unit
// that is no length, pixels that are not square) is not taken, and the note says why.
#pragma once

#include <optional>
#include <string>

#include "formats/detail/hdf5_volume.hpp"
#include "formats/image_shape.hpp"

namespace tort::formats::hdf5 {

struct VoxelSizeReading {
    std::optional<FileVoxelSize> size;
    std::string note;
};

VoxelSizeReading VoxelSizeOf(const Volume& v);

// The length in micrometres of value given in unit (UDUNITS spellings of metres and
// their parts, "microns", "um", "µm", "Angstrom"), scaled in decimal so that 6.5e-6 m is
// 6.5 exactly; nullopt for a unit that is no length.
std::optional<double> Micrometres(double value, const std::string& unit);

}  // namespace tort::formats::hdf5
