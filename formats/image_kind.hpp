// Which kind of image a path holds, told by the content rather than the extension, so
// that a TIFF named .dat or an .fda without extension is still read.
#pragma once

#include <string>

namespace tort::formats {

enum class ImageKind {
    Fda,     // anything else: the .fda loader decides by the code
    Tiff,    // classic or big TIFF, either byte order
    Png,     // the PNG signature
    Npy,     // the NumPy magic
    Hdf5,    // the HDF5 signature, a name of an HDF5 extension, or FILE:/dataset
    Slices,  // a folder, or a path that does not exist and has *, ? or [ in its file name
};

ImageKind RecogniseImage(const std::string& path);

// An image's file and, for an HDF5 file named as FILE:/path/to/dataset, the dataset
// (empty: none named). A path that exists is a file whole, whatever colons it holds.
struct ImagePath {
    std::string file;
    std::string dataset;
};

ImagePath SplitImagePath(const std::string& path);

// Whether the file carries HDF5's signature (at its start, or past a user block).
bool IsHdf5File(const std::string& file);

// The file of the image at path (SplitImagePath(path).file): what exists on disk.
std::string ImageFileOf(const std::string& path);

}  // namespace tort::formats
