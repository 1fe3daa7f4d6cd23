// The input stage of a measurement: an 8-bit image becomes the phase (and the sample
// mask), checked, cropped to what matters, with the phase's centre of mass.
#pragma once

#include <cstdint>

#include "analysis/crop.hpp"
#include "common/refusal.hpp"
#include "image/containers.hpp"
#include "measure/levels.hpp"

namespace tort {

struct MeasureInput {
    Volume<unsigned char> phase;          // 255 in the phase of interest, 0 elsewhere
    Volume<unsigned char> mask;           // 255 inside the sample, when hasMask
    bool hasMask = false;                 // the image has a sample mask (three or four levels)
    bool is2D = false;                    // the image came from a 2D raster
    std::int32_t W = 0, H = 0, Z = 0;     // size as loaded
    CropBox box;                          // the crop, in the coordinates as loaded
    double cx = 0.0, cy = 0.0, cz = 0.0;  // centre of mass of the phase, cropped coordinates
    LevelInterpretation levels;           // what the grey levels were taken to mean
};

// The levels are counted and read (after the user's choice of the phase, if any), then
// the grey-level check and the size check run on the image as loaded (8 bits). A
// refusal names the check that failed: its kind is ZeroDimension or TooBig for the size.
Checked<MeasureInput> CheckInput(Volume<unsigned char> image, bool is2D,
                                 const PhaseChoice& choice = {});

// True for the refusals of the size check (the others come from the grey levels).
bool IsSizeRefusal(const Refusal& refusal);

// The centre of mass of the phase, then the crop to the bounding box of the phase (of
// the sample when there is one); the centre is moved into cropped coordinates.
void CentreAndCrop(MeasureInput& input);

}  // namespace tort
