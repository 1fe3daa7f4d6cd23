// A set of single-page TIFF slices, or of PNG slices, given as a folder or a file-name
// pattern.
#pragma once

#include <string>
#include <vector>

#include "common/refusal.hpp"
#include "formats/box_planes.hpp"
#include "formats/image_shape.hpp"
#include "formats/raster.hpp"

namespace tort::formats {

// True for a folder or a path whose file name holds *, ? or [.
bool IsSliceSet(const std::string& path);

// The .tif/.tiff/.png files of a folder, or the files matching the pattern (wildcards in
// the file name only), sorted by NaturalLess; empty when there is none. Throws
// FormatError when the folder cannot be listed.
std::vector<std::string> FindSlices(const std::string& path);

// The refusal of a folder or pattern that holds no slice, naming it.
Refusal NoSlicesIn(const std::string& path);

// The same, but none found throws FormatError too.
std::vector<std::string> ListSlices(const std::string& path);

// The slices stacked into a volume, in the order given: TIFF pages when the first file
// is a TIFF, grey PNG images when it is a PNG. Every slice must have the first one's
// size and sample type; FormatError names the first that has not.
Raster ReadSlices(const std::vector<std::string>& files);

// The slices' shape from each one's header, checked as ReadSlices checks them; no sample
// is read.
ImageShape ProbeSlices(const std::vector<std::string>& files);

// The box's rows of the slices, a plane at a time: only the first slice's header and the
// box's slices are read, each checked against the first as ReadSlices checks it.
ImageShape ReadSlicesBox(const std::vector<std::string>& files, const RowBox& box,
                         const PlaneRows& each);

// Name order in which runs of digits compare as numbers: slice2 before slice10;
// equal numbers with more leading zeros come first, so the order is total.
bool NaturalLess(const std::string& a, const std::string& b);

}  // namespace tort::formats
