// A set of single-page TIFF slices given as a folder or a file-name pattern.
#pragma once

#include <string>
#include <vector>

namespace tort::formats {

// True for a folder or a path whose file name holds *, ? or [.
bool IsSliceSet(const std::string& path);

// The .tif/.tiff files of a folder, or the files matching the pattern (wildcards in the
// file name only), sorted by NaturalLess; empty when there is none. Throws FormatError
// when the folder cannot be listed.
std::vector<std::string> FindSlices(const std::string& path);

// The same, but none found throws FormatError too.
std::vector<std::string> ListSlices(const std::string& path);

// Name order in which runs of digits compare as numbers: slice2 before slice10;
// equal numbers with more leading zeros come first, so the order is total.
bool NaturalLess(const std::string& a, const std::string& b);

}  // namespace tort::formats
