// What the grey levels of an input image are taken to mean, and the user's choice of
// the phase when the image does not follow the program's convention (phase: the
// non-zero level, or with three or four levels: 0 outside the sample, 255 the other
// phase, any other level the phase).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "image/own_levels.hpp"
#include "image/volume_view.hpp"

namespace tort {

// Voxels per grey level of an 8-bit image.
struct LevelCounts {
    std::array<std::int64_t, 256> voxels{};
    std::int64_t total = 0;
};

// The level that is the phase (every other level is solid), and optionally the level
// that lies outside the sample: whole numbers as the user named them, so that a level an
// 8-bit image cannot hold is refused as one it does not hold.
struct PhaseChoice {
    std::optional<std::int64_t> phase;
    std::optional<std::int64_t> outside;  // only with a phase
    // Instead of a phase level: the levels from first to second (inclusive) are the phase.
    std::optional<std::pair<std::int64_t, std::int64_t>> range = std::nullopt;
};

// Levels in the image's own values: 0..255 for an 8-bit image, any whole numbers for an
// image read by its own levels (image/own_levels.hpp).
struct LevelInterpretation {
    std::vector<std::int64_t> found;         // the levels present, increasing
    std::vector<std::int64_t> phase;         // the levels taken as the phase
    std::optional<std::int64_t> outside;     // the level outside the sample, if any
    std::optional<std::int64_t> otherPhase;  // the other phase inside the sample, if any
    bool sampleMask = false;                 // the reference distance is measured inside the sample
    bool chosen = false;                     // the phase was chosen by the user
    double phaseFraction = 0.0;              // phase voxels over all voxels of the image as loaded
    // The phase chosen as a range of levels (inclusive), when it was.
    std::optional<std::pair<std::int64_t, std::int64_t>> phaseRange;
    bool moreLevels = false;      // found lists the lowest levels only: the image holds more
    std::int64_t levelCount = 0;  // distinct levels of the image (at least, with moreLevels)
    bool minIsWhite = false;      // the file says a viewer shows its level 0 white (a TIFF)
};

}  // namespace tort
