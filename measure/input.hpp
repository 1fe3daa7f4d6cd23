// The input stage of a measurement: the caller's 8-bit image, read where it lies, becomes
// the phase (and the sample mask) cropped to what matters, with the phase's centre of
// mass. The caller's voxels are never copied beyond the cropped box, nor changed.
#pragma once

#include <cstdint>

#include "common/refusal.hpp"
#include "image/centre.hpp"
#include "image/containers.hpp"
#include "image/crop_box.hpp"
#include "image/volume_view.hpp"
#include "measure/levels.hpp"

namespace tort {

class MeasureObserver;

struct MeasureInput {
    Volume<unsigned char> phase;       // 255 in the phase of interest, 0 elsewhere
    Volume<unsigned char> mask;        // 255 inside the sample, when hasMask
    bool hasMask = false;              // the image has a sample mask (three or four levels)
    bool is2D = false;                 // the image came from a 2D raster
    std::int32_t W = 0, H = 0, Z = 0;  // size as loaded
    CropBox box;                       // the crop, in the coordinates as loaded
    Centre centre;                     // of mass of the phase, in cropped coordinates
    LevelInterpretation levels;        // what the grey levels were taken to mean

    // The mask, or nothing when the reference distance is unobstructed.
    VolumeView<const unsigned char> MaskOrNone() const {
        return hasMask ? VolumeView<const unsigned char>(mask) : VolumeView<const unsigned char>();
    }
};

// True for the refusals of the size check (the others come from the grey levels).
bool IsSizeRefusal(const Refusal& refusal);

}  // namespace tort
