// An image whose values do not all fit 0..255 (16-bit labels, say) is read by its own
// levels, never folded modulo 256: two levels, one of them 0, are solid and phase; with
// a chosen phase (and outside) level, in the image's own values, that level is the phase
// and every other one solid (or the rest of the sample). Any other image is refused,
// naming its levels. The 8-bit voxels then follow the program's convention, and this
// says what they stand for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/refusal.hpp"

namespace tort {

struct OwnLevelChoice {
    std::optional<std::int64_t> phase;
    std::optional<std::int64_t> outside;  // only with a phase
    // Instead of a phase level: the levels from first to second (inclusive) are the phase.
    std::optional<std::pair<std::int64_t, std::int64_t>> range = std::nullopt;
};

struct OwnLevels {
    std::vector<std::int64_t> found;      // the image's levels, increasing
    std::vector<std::int64_t> phase;      // those taken as the phase
    std::optional<std::int64_t> outside;  // the level outside the sample, if any
    bool chosen = false;                  // the phase was chosen by the user
    std::optional<std::pair<std::int64_t, std::int64_t>> range;  // the phase chosen as a range
    bool more = false;       // found holds the lowest levels only: the image has more
    std::int64_t total = 0;  // distinct levels of the image (at least, when more)
    // The 8-bit value each found level becomes.
    std::vector<unsigned char> code;
};

// The most levels a refusal lists.
constexpr std::size_t kListedLevels = 8;

// The levels an image holds as a refusal lists them: "0 85 170", or the lowest of many
// and how many there are, "0 1 2 3 4 5 6 7 ... (256 LEVELS)". more: levels lies beyond
// the last one listed; total: how many there are, when known (0: levels.size()).
std::string HeldLevelsText(const std::vector<std::int64_t>& levels, bool more = false,
                           std::int64_t total = 0);

// The 8-bit value a level becomes, by the program's convention: without a chosen phase
// (two levels, 0 and the phase) 0 stays 0 and the phase is 255; with a phase alone, the
// phase 255 and the rest 0; with an outside level, outside 0, the phase 128 and the rest
// of the sample 255.
constexpr unsigned char CodeOf(std::int64_t level, const OwnLevelChoice& choice) {
    if (choice.range)
        return level >= choice.range->first && level <= choice.range->second ? 255 : 0;
    if (!choice.phase) return level == 0 ? 0 : 255;
    if (!choice.outside) return level == *choice.phase ? 255 : 0;
    return level == *choice.outside ? 0 : level == *choice.phase ? 128 : 255;
}

// How the distinct levels of an image (increasing; more: the image holds levels beyond
// the last listed) are read. Refused: LevelsAboveByte without a choice for anything but
// {0, v} (subject: how many levels and the lowest of them, "40000 LEVELS (0 1 2 ... 7
// ...)"); LevelAbsent (subject: the level, or the range LO..HI) for a chosen level or
// range the image holds no voxel of.
// total (optional): how many distinct levels the image holds, when they were all counted.
Checked<OwnLevels> ReadOwnLevels(const std::vector<std::int64_t>& levels, bool more,
                                 const OwnLevelChoice& choice, std::int64_t total = 0);

}  // namespace tort
