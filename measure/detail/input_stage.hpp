// The input stage: each slab reads only rows of the image, first an even share of them to
// count the levels and find the centre and the crop (integer sums and extremes, reduced
// over the slabs), then its slab of the cropped volume with the halo rows its steps reach.
// Every slab decides as the whole image would: one slab reads it all.
#pragma once

#include <cstdint>
#include <optional>

#include "common/comm.hpp"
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

// The checks of the input stage on the counts of a W x H x Z image's levels, in their
// order: the levels (two: phase and background; three or four: a phase inside a sample)
// after the user's choice of the phase, if any, then the size. own (optional): the image
// was read by its own levels, which the interpretation names. More than four levels are
// refused naming how many and their extremes (subject).
Checked<LevelDecision> DecideLevels(const LevelCounts& counts, std::int64_t W, std::int64_t H,
                                    std::int64_t Z, const PhaseChoice& choice, const OwnLevels* own,
                                    bool minIsWhite, std::optional<std::int64_t> mostVoxels);

// Columns [minX, maxX] of rows [firstRow, firstRow + rows) of a box of rows, each level
// rewritten by the table.
Volume<unsigned char> CutOut(VolumeView<const unsigned char> box, const LevelTable& table,
                             std::int64_t minX, std::int64_t maxX, std::int64_t firstRow,
                             std::int64_t rows);

// Every slab of comm calls it with the same arguments. The observer (the reporting
// process's; silent elsewhere) hears LevelsRead once the checks pass (false declines them
// for every slab: LevelsDeclined), then the stages PreProcessing, CentreOfMass and Cut.
// Refusals: a dimension beyond 32 bits (TooBig), DecideLevels's, decided the same at
// every slab; the reader's for a box that cannot be read (at a slab that could read its
// own box, FileUnreadable naming no file); SettingRefused when the slabs would own fewer
// rows than the steps reach (IsSizeRefusal tells the size check's). The reader is
// released once the slab's rows are cut out.
Checked<MeasureInput> PrepareInput(VolumeReader& reader, Comm& comm, const PhaseChoice& choice,
                                   MeasureObserver& observer, std::int64_t haloRows,
                                   std::optional<std::int64_t> mostVoxels);

}  // namespace tort
