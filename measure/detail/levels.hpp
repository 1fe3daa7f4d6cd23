// The grey levels of an input counted and read.
#pragma once

#include <array>

#include "common/refusal.hpp"
#include "image/own_levels.hpp"
#include "image/volume_view.hpp"
#include "measure/levels.hpp"

namespace tort {

// One pass over the image.
LevelCounts CountLevels(VolumeView<const unsigned char> image);

// The level each grey level stands for in the program's convention: without an outside
// level, the phase becomes 255 and everything else 0; with one, outside becomes 0, the
// phase 128 and the rest of the sample 255. Every level stands for itself without a
// chosen phase.
using LevelTable = std::array<unsigned char, 256>;
LevelTable ChoiceTable(const PhaseChoice& choice);

// A choice of levels that names a level the image does not hold (listing those it
// holds), the same level as the phase and outside, an outside that leaves nothing in the
// sample but the phase, or a range of every level: each would measure something other
// than what was asked, or nothing. own: the image was read by its own levels, which then
// hold the choice.
MaybeRefusal RefusedChoice(const LevelCounts& counts, const PhaseChoice& choice,
                           const OwnLevels* own);

// How the counted levels are read, with or without a choice. For a level count the
// checks refuse, the phase is what the convention would take. own (optional): the image
// was read by its own levels, whose values the interpretation then names.
LevelInterpretation InterpretLevels(const LevelCounts& counts, const PhaseChoice& choice,
                                    const OwnLevels* own = nullptr);

}  // namespace tort
