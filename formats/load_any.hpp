// The program's loader of any accepted image as 8 bits: .fda, TIFF, PNG, .npy, HDF5, or
// a folder or pattern of single-page TIFF or PNG slices. Nothing is printed; a refused image
// comes back as a Refusal, and std::bad_alloc passes through.
#pragma once

#include <functional>
#include <string>

#include "common/refusal.hpp"
#include "image/load_uc.hpp"

namespace tort::formats {

// Loads the image as LoadFdaAs8Bit loads the .fda file `fda convert` makes of it: the
// samples take the element type that conversion gives (8-bit unsigned stays u8, other
// integers become i32, reals keep their precision), then the 8-bit rules of that type.
// A single page, PNG or 2D array is a 2D image; several pages, a 3D array or slices a
// volume. announceConversion is called before any conversion of samples that are not
// 8-bit unsigned (for an .fda file before it is read, as the code tells).
// Refused: as LoadFdaAs8Bit for an .fda file (FileTypeNotAllowed, the path, for a file
// of no accepted kind, and so for a folder or pattern without TIFF slices);
// FileUnreadable with the reader's reason as subject for the other kinds, a sample that
// does not fit i32 included.
// An image of another kind whose samples are whole numbers not all within 0..255 is read
// by its own levels instead (image/own_levels.hpp), with the phase (and outside) level
// chosen in its own values; the refusals of ReadOwnLevels then stand.
Checked<LoadedVolume<unsigned char>> LoadAnyImageUC(
    const std::string& path, const std::function<void()>& announceConversion = {},
    const OwnLevelChoice& choice = {});

}  // namespace tort::formats
