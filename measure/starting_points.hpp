// The starting points of a measurement, as linear voxel indices into the cropped
// volume, in the order they are measured.
#pragma once

#include <cstdint>
#include <vector>

namespace tort {

struct StartingPoints {
    std::vector<std::int64_t> voxels;  // voxel of point k at voxels[k - 1]
    std::int32_t count = 0;
    // Given coordinates that look written the other way round (LooksTurnedRound).
    bool lookTurnedRound = false;
    // Whether point k lies in the phase, at k - 1: set by the measurement once it has the
    // points (MarkInPhase), for those who do not hold the whole phase.
    std::vector<std::uint8_t> inPhase;
};

// The steps of the particle path that a front door may want to announce.
enum class ParticleStep { Centres, Projection };

struct ParticleOptions {
    bool centres = false;  // each particle reduced to its rounded centre of mass
    bool project = false;  // points outside the phase moved onto the nearest phase voxel
};

}  // namespace tort
