// An image whose values do not all fit 0..255 (16-bit labels, say) is read by its own
// levels, never folded modulo 256: two levels, one of them 0, are solid and phase; with
// a chosen phase (and outside) level, in the image's own values, that level is the phase
// and every other one solid (or the rest of the sample). Any other image is refused,
// naming its levels. The 8-bit voxels then follow the program's convention, and this
// says what they stand for.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/refusal.hpp"

namespace tort {

struct OwnLevelChoice {
    std::optional<std::int64_t> phase;
    std::optional<std::int64_t> outside;  // only with a phase
};

struct OwnLevels {
    std::vector<std::int64_t> found;      // the image's levels, increasing
    std::vector<std::int64_t> phase;      // those taken as the phase
    std::optional<std::int64_t> outside;  // the level outside the sample, if any
    bool chosen = false;                  // the phase was chosen by the user
    // The 8-bit value each found level becomes.
    std::vector<unsigned char> code;
};

// The most levels a refusal lists.
constexpr std::size_t kListedLevels = 8;

// The 8-bit value a level becomes, by the program's convention: without a chosen phase
// (two levels, 0 and the phase) 0 stays 0 and the phase is 255; with a phase alone, the
// phase 255 and the rest 0; with an outside level, outside 0, the phase 128 and the rest
// of the sample 255.
constexpr unsigned char CodeOf(std::int64_t level, const OwnLevelChoice& choice) {
    if (!choice.phase) return level == 0 ? 0 : 255;
    if (!choice.outside) return level == *choice.phase ? 255 : 0;
    return level == *choice.outside ? 0 : level == *choice.phase ? 128 : 255;
}

// How the distinct levels of an image (increasing; at most kListedLevels + 1 are needed
// to refuse) are read. Refused: LevelsAboveByte (subject: the levels, "..." after the
// listed ones) without a choice for anything but {0, v}; LevelAbsent (subject: the level)
// for a chosen level the image does not hold.
Checked<OwnLevels> ReadOwnLevels(const std::vector<std::int64_t>& levels, bool more,
                                 const OwnLevelChoice& choice);

}  // namespace tort
