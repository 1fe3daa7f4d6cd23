// TIFF stacks: one page per slice, grey samples of 1, 8, 16, 32 or 64 bits, unsigned,
// signed or real. Sample values are read and written unchanged.
#pragma once

#include <string>
#include <vector>

#include "formats/box_planes.hpp"
#include "formats/image_shape.hpp"
#include "formats/raster.hpp"

namespace tort::formats {

// All pages of a TIFF file, in file order, as slices z = 0, 1, ...; a single page gives
// a 2D image. Every page must have the first page's size and sample type.
Raster ReadTiffStack(const std::string& fn);

// Single-page TIFF files, one slice each, in the given order.
Raster ReadTiffSlices(const std::vector<std::string>& files);

// One page per slice (a 2D image is one page). The raster holds u8, i32, f32 or f64
// samples, or u16. Replaces an existing file.
void WriteTiffStack(const Raster& r, const std::string& fn);

// The shape of a TIFF stack from its directories alone: every page's, checked as
// ReadTiffStack checks it (a single page is a 2D image).
ImageShape ProbeTiffStack(const std::string& fn);

// The shape of single-page TIFF slices from each file's first directory, checked as
// ReadTiffSlices checks them.
ImageShape ProbeTiffSlices(const std::vector<std::string>& files);

// The rows of a box of a TIFF stack, a plane at a time: the first page's directory, then
// only the box's pages, and of each only the strips that hold the box's rows (a
// compressed strip is decoded from its start). Each page is checked against the first as
// ReadTiffStack checks it. Returns the stack's shape as the first page and the count of
// pages tell; throws FormatError as ReadTiffStack does, and for a box outside the stack.
ImageShape ReadTiffStackBox(const std::string& fn, const RowBox& box, const PlaneRows& each);

// The same for single-page TIFF slices: the first file's directory and the box's files.
ImageShape ReadTiffSlicesBox(const std::vector<std::string>& files, const RowBox& box,
                             const PlaneRows& each);

}  // namespace tort::formats
