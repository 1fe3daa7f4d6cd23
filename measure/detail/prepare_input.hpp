// The input stage: the caller's image checked, cropped and its centre found.
#pragma once

#include <cstdint>
#include <optional>

#include "common/refusal.hpp"
#include "image/volume_view.hpp"
#include "measure/detail/levels.hpp"
#include "measure/input.hpp"
#include "measure/levels.hpp"
#include "measure/observer.hpp"

namespace tort {

// What the counts of an image's levels decide: how they are read, whether a sample mask
// is held, and what each level stands for in the phase and in the mask (255 or 0).
struct LevelDecision {
    LevelInterpretation levels;
    bool hasMask = false;
    LevelTable phase{}, mask{};
};

// The checks of PrepareInput on the counts of a W x H x Z image's levels, the observer's
// LevelsRead included: its refusals, in its order.
Checked<LevelDecision> DecideLevels(const LevelCounts& counts, std::int64_t W, std::int64_t H,
                                    std::int64_t Z, const PhaseChoice& choice,
                                    MeasureObserver* observer, const OwnLevels* own,
                                    bool minIsWhite, std::optional<std::int64_t> mostVoxels);

// The levels are counted and read (after the user's choice of the phase, if any), then
// checked (two levels: phase and background; three or four: a phase inside a sample) and
// the size checked; then the centre of mass of the phase and the crop to the bounding
// box of the phase (of the sample when there is one), the centre moved into cropped
// coordinates. The observer (optional) hears LevelsRead once the checks pass, then the
// stages PreProcessing, CentreOfMass and Cut. A refusal names the check that failed
// (IsSizeRefusal tells the size check's). Cost: one pass to count the levels, one for
// the centre and the box, one over the box to cut the phase (and the mask) out.
// own (optional): the image was read by its own levels, which the interpretation names.
// minIsWhite: the file says a viewer shows its level 0 white (noted in the levels).
// More than four levels are refused naming how many and their extremes (subject).
Checked<MeasureInput> PrepareInput(VolumeView<const unsigned char> voxels, bool is2D,
                                   const PhaseChoice& choice = {},
                                   MeasureObserver* observer = nullptr,
                                   const OwnLevels* own = nullptr, bool minIsWhite = false,
                                   std::optional<std::int64_t> mostVoxels = std::nullopt);

}  // namespace tort
