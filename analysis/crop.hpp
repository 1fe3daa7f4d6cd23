// Crop of the main image to the bounding box of what matters for the measurement.
#pragma once

#include <cstdint>

#include "image/containers.hpp"
#include "image/crop_box.hpp"

namespace tort {

// Replaces I (and M when tomo, the sample mask) by the smallest box holding every
// non-zero voxel of the reference volume: M when tomo, I otherwise (M is then neither
// read nor changed), and returns the box.
// A reference volume without any non-zero voxel leaves the volumes as they are and
// reports the whole volume as the box.
// Cost: one pass over the reference volume, then a copy; each volume is cropped into
// a fresh container that is then moved in, so the peak is one uncropped volume plus
// its cropped copy.
CropBox ReshapeCut(F3DTModel<unsigned char>& I, F3DTModel<unsigned char>& M, bool tomo);

}  // namespace tort
