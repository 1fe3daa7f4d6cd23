// The input stage of a measurement: the caller's 8-bit image, read where it lies, becomes
// the phase (and the sample mask) cropped to what matters, with the phase's centre of
// mass. The caller's voxels are never copied beyond the cropped box, nor changed.
#pragma once

#include <cstdint>

#include "analysis/center_of_mass.hpp"
#include "common/refusal.hpp"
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

// The levels are counted and read (after the user's choice of the phase, if any), then
// checked (two levels: phase and background; three or four: a phase inside a sample) and
// the size checked; then the centre of mass of the phase and the crop to the bounding
// box of the phase (of the sample when there is one), the centre moved into cropped
// coordinates. The observer (optional) hears LevelsRead once the checks pass, then the
// stages PreProcessing, CentreOfMass and Cut. A refusal names the check that failed
// (IsSizeRefusal tells the size check's). Cost: one pass to count the levels, one for
// the centre and the box, one over the box to cut the phase (and the mask) out.
// own (optional): the image was read by its own levels, which the interpretation names.
Checked<MeasureInput> PrepareInput(VolumeView<const unsigned char> voxels, bool is2D,
                                   const PhaseChoice& choice = {},
                                   MeasureObserver* observer = nullptr,
                                   const OwnLevels* own = nullptr);

// True for the refusals of the size check (the others come from the grey levels).
bool IsSizeRefusal(const Refusal& refusal);

}  // namespace tort
