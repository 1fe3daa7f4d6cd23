// Reading a box of rows of any image LoadAnyImageUC loads (image/row_box.hpp), so that
// each process of a split run reads only its band of rows from disk: .fda and .npy files
// by offset, one read a plane; TIFF stacks and slices by page and strip; a PNG (2D) by
// its rows up to the box's last. The 8-bit voxels are LoadAnyImageUC's for the same
// voxels: the levels' summary of every box (SummariseBoxLevels), merged (MergeLevels),
// decides the reading of each box (LoadBoxUC).
#pragma once

#include <cstdint>
#include <string>

#include "common/refusal.hpp"
#include "formats/image_shape.hpp"
#include "formats/levels_summary.hpp"
#include "formats/raster.hpp"
#include "image/load_uc.hpp"
#include "image/own_levels.hpp"
#include "image/row_box.hpp"

namespace tort::formats {

// The stored samples of the box: a raster of W x box.Rows() x box.Planes() as the
// image's reader gives them (what LoadAnyImageUC converts). Refused as LoadAnyImageUC
// refuses the file for a fault met in reading the box, and FileUnreadable (naming the
// box and the size) for a box outside the image.
Checked<Raster> ReadBoxSamples(const std::string& path, const RowBox& box);

// The levels' summary of the box's samples for the user's choice of levels, read a
// plane at a time. Refused as ReadBoxSamples. An .fda file becomes 8 bits by the rules
// of its element type whatever its levels: its summary is the empty one, and its
// samples are not read (its header and the box are checked).
Checked<LevelsSummary> SummariseBoxLevels(const std::string& path, const RowBox& box,
                                          const OwnLevelChoice& choice);

// The box as LoadAnyImageUC loads those voxels, given the merged summary of the whole
// image and the same choice: a volume of W x box.Rows() x box.Planes(), the image's 2D
// flag, and the image's own levels when it is read by them. Refused as LoadAnyImageUC
// refuses the whole image for its levels (ReadingOfLevels), before anything is read, and
// as ReadBoxSamples for the file. Holds one plane's rows in the stored type at a time.
Checked<LoadedVolume<unsigned char>> LoadBoxUC(const std::string& path, const RowBox& box,
                                               const LevelsSummary& whole,
                                               const OwnLevelChoice& choice);

// Whether LoadAnyImageUC announces a conversion for the image of this shape and whole
// summary: samples other than 8-bit unsigned, not read by their own levels.
bool AnnouncesConversion(const ImageShape& shape, const LevelsSummary& whole);

// The bytes LoadBoxUC holds for the box: the 8-bit voxels and one plane's rows of
// stored samples (an interlaced PNG is decoded whole, beside).
std::int64_t BoxLoadBytes(const ImageShape& shape, const RowBox& box);

}  // namespace tort::formats
