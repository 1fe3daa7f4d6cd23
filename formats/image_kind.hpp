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
    Slices,  // a folder, or a path that does not exist and has *, ? or [ in its file name
};

ImageKind RecogniseImage(const std::string& path);

}  // namespace tort::formats
