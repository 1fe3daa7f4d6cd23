// HDF5 files as synchrotrons write them (Data Exchange, NeXus, any file with one 3D
// dataset), read by HDF5's own library, compressed ones through its filter plugins. A
// path names the file (its volume found by the conventions, see
// formats/detail/hdf5_volume.hpp) or FILE:/path/to/dataset. A 3D dataset (z, y, x) is a
// volume, a 2D one (y, x) an image; 8- to 64-bit integers and 32- or 64-bit reals, values
// unchanged. Every fault throws FormatError naming the file, the dataset and what is
// wrong. A build without HDF5 (Windows) refuses every HDF5 file in those words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/box_planes.hpp"
#include "formats/image_shape.hpp"
#include "formats/raster.hpp"

namespace tort::formats {

// Whether this build reads HDF5 files.
bool ReadsHdf5();

Raster ReadHdf5(const std::string& path);

// The shape, sample type, dataset and voxel size from the file's metadata alone, checked
// as ReadHdf5 checks them: no value of the volume is read.
ImageShape ProbeHdf5(const std::string& path);

// The rows of a box, a plane at a time: only the chunks (or the bytes) of the box's
// rows, each chunk decoded once. Returns the shape; throws as ReadHdf5, and for a box
// outside the volume.
ImageShape ReadHdf5Box(const std::string& path, const RowBox& box, const PlaneRows& each);

// How the dataset is stored, for a person: "/exchange/data, chunks 1 x 64 x 64, filters
// blosc (32001)", and the frames an image_key chose.
std::vector<std::string> DescribeHdf5(const std::string& path);

}  // namespace tort::formats
